#!/bin/bash
# GNU parallel runs the shares of one list, on this machine or over ssh on
# several that see the same shared folder under the same path. Together the
# shares write exactly the files one orvane-batch run of the whole list would.
#
#   find /shared/photos -type f -print0 > /shared/photos.list    # once
#   deploy/parallel/orvane-parallel.sh                            # here
#   HOSTS=node1,node2,node3 deploy/parallel/orvane-parallel.sh    # over ssh
#
# The command line it runs, for 8 shares on three machines:
#
#   parallel -S node1,node2,node3 -q -j 2 orvane-batch --preset-file web.set \
#       --files-from photos.list --null --base /shared/photos --shard {}/8 \
#       --seed 42 --jobs 1 --on-exists replace --no-log --json \
#       --output /shared/web ::: 1 2 3 4 5 6 7 8
set -euo pipefail

ORVANE_BATCH=${ORVANE_BATCH:-orvane-batch}
PHOTOS=${PHOTOS:-/shared/photos}      # the folder the list was made in
LIST=${LIST:-/shared/photos.list}     # NUL-separated, as find -print0 writes it
PRESET=${PRESET:-/shared/web.set}     # the options, saved from Orvane's window
OUT=${OUT:-/shared/web}
SHARES=${SHARES:-8}                   # shares of the list
JOBS=${JOBS:-$(nproc)}                # shares at once on each machine
SEED=${SEED:-$$}                      # one for all shares: a random watermark
                                      # lands where one run would put it

hosts=()
if [ -n "${HOSTS:-}" ]; then
    hosts=(-S "$HOSTS")
fi

# Each share works on one picture at a time; parallel runs JOBS of them.
# --quote passes every argument as it is, blanks in paths included, here
# and through ssh. The exit status is the number of shares that failed.
parallel "${hosts[@]}" --quote -j "$JOBS" --line-buffer \
    "$ORVANE_BATCH" --preset-file "$PRESET" --files-from "$LIST" --null \
    --base "$PHOTOS" --shard "{}/$SHARES" --seed "$SEED" --jobs 1 \
    --on-exists replace --no-log --json --output "$OUT" ::: $(seq 1 "$SHARES")
