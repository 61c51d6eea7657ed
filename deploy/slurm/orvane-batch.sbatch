#!/bin/bash
# A Slurm array job: every task processes one share of the pictures listed
# in $LIST, all writing into the one shared output folder $OUT. Together the
# tasks write exactly the files one orvane-batch run of the whole list would.
#
#   find /shared/photos -type f -print0 > /shared/photos.list    # once
#   sbatch deploy/slurm/orvane-batch.sbatch
#
# The list is made once, so that every task sees the same pictures in the
# same order even while new ones arrive. A task that is run again (requeue)
# writes its files again: --on-exists replace.
#
#SBATCH --job-name=orvane-batch
#SBATCH --array=0-7
#SBATCH --cpus-per-task=4
#SBATCH --mem-per-cpu=1G
#SBATCH --output=orvane-batch-%A_%a.json
set -euo pipefail

ORVANE_BATCH=${ORVANE_BATCH:-orvane-batch}
PHOTOS=${PHOTOS:-/shared/photos}      # the folder the list was made in
LIST=${LIST:-/shared/photos.list}     # NUL-separated, as find -print0 writes it
PRESET=${PRESET:-/shared/web.set}     # the options, saved from Orvane's window
OUT=${OUT:-/shared/web}

# The share: the task's place in the array, from 0, however the array is
# numbered (--array=1-8 works as well as 0-7).
SHARE_INDEX=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
SHARES=${SLURM_ARRAY_TASK_COUNT:?run as an array job: sbatch --array=0-7}
export SHARE_INDEX

# One seed for the whole array: a random watermark lands where one run
# would put it.
SEED=${SEED:-$SLURM_ARRAY_JOB_ID}

# One JSON line per picture goes to the task's output file.
exec "$ORVANE_BATCH" --preset-file "$PRESET" --files-from "$LIST" --null \
    --base "$PHOTOS" --shard "$SHARES" --shard-index-env SHARE_INDEX \
    --seed "$SEED" --jobs "${SLURM_CPUS_PER_TASK:-1}" --on-exists replace \
    --no-log --json --output "$OUT"
