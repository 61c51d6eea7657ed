#!/usr/bin/env bash
# Whole-program comparisons with hyperfine: orvane-batch side by side with the
# best set-ups of vipsthumbnail / vips, ImageMagick and GraphicsMagick, one
# hyperfine run per job:
#   J1  12 x 4000 x 3000 JPEG -> fit 640 x 480 JPEG q80, Lanczos3
#   J2  J1 plus the text watermark "Sample (c) 2024" bottom right, opacity 60
#   J3  6 x PNG 1920 x 1080 -> GIF 256 colours (with the PSNR of each tool's GIF)
#   J4  4 x 4000 x 3000 JPEG -> TIFF LZW
#   RSS peak memory of a 20- and a 200-photo run of J1
# For each command: ms per picture, CPU (user + system) per picture, peak RSS,
# and the ratio against the job's target.
#   bench/batch.sh [runs] [J1 J2 J3 J4 RSS ...]     (default: 5 runs, all jobs)
# Pin it to cores to compare like with like, e.g. taskset -c 0,1 bench/batch.sh;
# the one-process-per-core set-ups use as many processes as nproc says.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
shift || true
jobs_wanted=("$@")
[ ${#jobs_wanted[@]} -gt 0 ] || jobs_wanted=(J1 J2 J3 J4 RSS)
want() { local j; for j in "${jobs_wanted[@]}"; do [ "$j" = "$1" ] && return 0; done; return 1; }

"$root/scripts/deps.sh" --bench
[ -f "$root/build/build.ninja" ] || cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target orvane-batch >/dev/null

cores="$(nproc)"
data="$root/bench/data"
work="$data/work"
photos="$data/photos"
pngs="$data/png1080"
many="$data/many"
mkdir -p "$photos" "$pngs" "$many" "$work"

if [ ! -f "$work/base.jpg" ]; then
  # One plasma picture blurred like a lens would; every file below is a variant.
  convert -seed 7 -size 4000x3000 plasma:fractal -blur 0x1.2 -quality 92 "$work/base.jpg"
fi
if [ "$(ls "$photos"/*.jpg 2>/dev/null | wc -l)" -lt 12 ]; then
  echo "Making 12 photo-like 4000 x 3000 JPEGs with EXIF in $photos ..."
  for i in $(seq -w 1 12); do
    f="$photos/IMG_00$i.jpg"
    convert "$work/base.jpg" -roll "+$((10#$i * 311))+$((10#$i * 173))" -modulate 100,$((80 + 10#$i * 3)),$((90 + 10#$i)) \
      -quality 92 "$f"
    exiv2 -q -M"set Exif.Image.Make Orvane Bench" -M"set Exif.Image.Model Plasma 12" \
      -M"set Exif.Photo.DateTimeOriginal 2024:05:06 14:05:$i" -M"set Exif.Photo.ApertureValue 497/100" \
      -M"set Exif.Photo.ExposureTime 1/250" "$f"
  done
fi
if [ "$(ls "$pngs"/*.png 2>/dev/null | wc -l)" -lt 6 ]; then
  echo "Making 6 photo-like 1920 x 1080 PNGs in $pngs ..."
  for i in 1 2 3 4 5 6; do
    convert "$work/base.jpg" -roll "+$((i * 523))+$((i * 291))" -modulate 100,$((85 + i * 4)),$((95 + i)) \
      -resize 1920x1080^ -gravity center -extent 1920x1080 "$pngs/frame_$i.png"
  done
fi
if [ "$(ls "$many" | wc -l)" -lt 200 ]; then
  # 200 names for the 12 photos (hard links: no extra disk).
  for i in $(seq 1 200); do
    ln -f "$photos/IMG_00$(printf %02d $(( (i - 1) % 12 + 1 ))).jpg" "$many/P$(printf %04d "$i").jpg"
  done
fi
j1_files=("$photos"/*.jpg)
j4_files=("${j1_files[@]:0:4}")
j3_files=("$pngs"/*.png)

bin="$root/build/bin/orvane-batch"
home="$work/home"
mkdir -p "$home"
rm -f "$home/Setup.ini" "$home/Log.dat"
parallel_opt=""
if "$bin" --help | grep -q -- '--jobs'; then
  parallel_opt="-j $cores"
fi
out="$work/out"
ours="ORVANE_HOME='$home' '$bin' -q --no-log --on-exists replace $parallel_opt -o '$out'"
j1_set="--set Filter=5 --set RsWidth=640 --set RsHeight=480 --set JPEGQuality=14"
wm_set="--set WatermarkChecked=1 --set WmType=0 --set 'WmText=Sample (c) 2024' --set WmPosit=9 --set WmTrans=60"
prep="rm -rf '$out' && mkdir -p '$out'"
# gm mogrify puts its output at the input's path below -output-directory, so
# it runs in the pictures' folder on their bare names.
names() { local p; for p in "$@"; do printf "'%s' " "$(basename "$p")"; done; }
# One process per core, the files shared out in equal parts.
per_core() { # n files
  echo $(( ($1 + cores - 1) / cores ))
}

echo "cores: $cores; load: $(uptime | sed 's/.*load average: //')"
[ -n "$parallel_opt" ] && echo "orvane-batch runs with $parallel_opt" || echo "orvane-batch runs on one worker (no --jobs option)"

# hyperfine then the peak RSS of each command (one more run under GNU time;
# for the xargs set-ups that is the largest single process).
run_job() { # job-name picture-count target-kind target-factor target-ref -- name command ...
  local job="$1" count="$2" kind="$3" factor="$4" ref="$5"
  shift 5
  local names=() cmds=() args=()
  while [ $# -gt 0 ]; do names+=("$1"); cmds+=("$2"); args+=(-n "$1" "$2"); shift 2; done
  local json="$work/$job.json" rss="$work/$job.rss"
  echo
  echo "== $job =="
  hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$json" --prepare "$prep" "${args[@]}"
  : >"$rss"
  local i
  for i in "${!cmds[@]}"; do
    eval "$prep"
    /usr/bin/time -f '%M' -o "$work/time.out" bash -c "${cmds[$i]}" >/dev/null 2>&1 || true
    echo "${names[$i]}	$(tail -n 1 "$work/time.out")" >>"$rss"
  done
  python3 - "$json" "$rss" "$count" "$kind" "$factor" "$ref" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
rss = dict(line.rstrip("\n").split("\t") for line in open(sys.argv[2]) if "\t" in line)
n, kind, factor, ref = int(sys.argv[3]), sys.argv[4], float(sys.argv[5]), sys.argv[6]
ours = [r for r in results if r["command"].startswith("orvane-batch")]
peers = [r for r in results if not r["command"].startswith("orvane-batch")]
print(f"\n{'command':<26}{'ms/picture':>11}{'± ms':>8}{'CPU ms/pic':>12}{'peak RSS MB':>13}")
for r in results:
    cpu = (r["user"] + r["system"]) / n * 1000
    mb = int(rss.get(r["command"], "0") or 0) / 1024
    print(f"{r['command']:<26}{r['mean'] / n * 1000:>11.1f}{r['stddev'] / n * 1000:>8.1f}{cpu:>12.1f}{mb:>13.1f}")
mine = ours[-1]
if kind == "peer":
    best = min(peers, key=lambda r: r["mean"])
    ratio = mine["mean"] / best["mean"]
    verdict = "meets" if ratio <= factor else "MISSES"
    print(f"{mine['command']} / fastest peer ({best['command']}): {ratio:.3f} (target <= {factor}) {verdict}")
else:
    base = next(r for r in results if r["command"] == ref)
    ratio = mine["mean"] / base["mean"]
    verdict = "meets" if ratio <= factor else "MISSES"
    print(f"{mine['command']} / {ref}: {ratio:.3f} (target <= {factor}) {verdict}")
PY
}

if want J1; then
  f="${j1_files[*]@Q}"
  k=$(per_core ${#j1_files[@]})
  run_job J1 ${#j1_files[@]} peer 0.6 - \
    orvane-batch "$ours $j1_set $f" \
    vipsthumbnail "vipsthumbnail $f -s 640x480 -o '$out/%s.jpg[Q=80]'" \
    "vipsthumbnail -P$cores" "printf '%s\0' $f | xargs -0 -P $cores -n $k vipsthumbnail -s 640x480 -o '$out/%s.jpg[Q=80]'" \
    mogrify "mogrify -path '$out' -define jpeg:size=1280x960 -filter Lanczos -resize 640x480 -quality 80 $f" \
    "mogrify -P$cores" "printf '%s\0' $f | xargs -0 -P $cores -n $k mogrify -path '$out' -define jpeg:size=1280x960 -filter Lanczos -resize 640x480 -quality 80" \
    "gm mogrify" "cd '$photos' && gm mogrify -output-directory '$out' -size 1280x960 -filter Lanczos -resize 640x480 -quality 80 $(names "${j1_files[@]}")" \
    "gm mogrify -P$cores" "cd '$photos' && printf '%s\0' $(names "${j1_files[@]}") | xargs -0 -P $cores -n $k gm mogrify -output-directory '$out' -size 1280x960 -filter Lanczos -resize 640x480 -quality 80"
fi

if want J2; then
  f="${j1_files[*]@Q}"
  run_job J2 ${#j1_files[@]} self 1.3 orvane-batch \
    orvane-batch "$ours $j1_set $f" \
    "orvane-batch watermark" "$ours $j1_set $wm_set $f"
fi

# vips reads one picture a call: a loop over the files in $f, or one call
# per core at a time.
vips_each() { # operation input-extension output-extension options
  local op=$1 from=$2 to=$3 opts=$4
  vips_seq="for p in $f; do vips $op \"\$p\" '$out'/\"\$(basename \"\$p\" .$from)\".$to $opts; done"
  vips_par="printf '%s\0' $f | xargs -0 -P $cores -I{} sh -c 'vips $op \"\$1\" \"$out/\$(basename \"\$1\" .$from).$to\" $opts' _ {}"
}

if want J3; then
  f="${j3_files[*]@Q}"
  k=$(per_core ${#j3_files[@]})
  vips_each gifsave png gif ""
  mog="mogrify -path '$out' -format gif -colors 256"
  gm="cd '$pngs' && gm mogrify -output-directory '$out' -format gif -colors 256 $(names "${j3_files[@]}")"
  mine="$ours --set ResizeChecked=0 --set OutputFormat=4 --set GIFColor=8 $f"
  run_job J3 ${#j3_files[@]} peer 1.0 - \
    "vips gifsave" "$vips_seq" \
    "vips gifsave -P$cores" "$vips_par" \
    mogrify "$mog $f" \
    "mogrify -P$cores" "printf '%s\0' $f | xargs -0 -P $cores -n $k $mog" \
    "gm mogrify" "$gm" \
    orvane-batch "$mine"
  # The quality of each tool's GIF against its PNG source.
  echo
  echo "PSNR of the GIFs against their sources (dB; the floor for ours is 36):"
  psnr_of() { # command
    eval "$prep"; eval "$1" >/dev/null 2>&1
    local p worst=999 v
    for p in "${j3_files[@]}"; do
      v=$(compare -metric PSNR "$p" "$out/$(basename "$p" .png).gif" null: 2>&1 >/dev/null || true)
      worst=$(python3 -c "print(min($worst, float('$v')))")
    done
    echo "$worst"
  }
  printf '  %-14s lowest %s\n' vips "$(psnr_of "$vips_seq")" mogrify "$(psnr_of "$mog $f")" gm "$(psnr_of "$gm")" \
    orvane-batch "$(psnr_of "$mine")"
fi

if want J4; then
  f="${j4_files[*]@Q}"
  k=$(per_core ${#j4_files[@]})
  vips_each tiffsave jpg tif "--compression lzw --predictor horizontal"
  mog="mogrify -path '$out' -format tif -compress LZW"
  mine="$ours --set ResizeChecked=0 --set OutputFormat=3 --set TIFFComp=5 $f"
  run_job J4 ${#j4_files[@]} peer 0.7 - \
    "vips tiffsave" "$vips_seq" \
    "vips tiffsave -P$cores" "$vips_par" \
    mogrify "$mog $f" \
    "mogrify -P$cores" "printf '%s\0' $f | xargs -0 -P $cores -n $k $mog" \
    "gm mogrify" "cd '$photos' && gm mogrify -output-directory '$out' -format tif -compress LZW $(names "${j4_files[@]}")" \
    orvane-batch "$mine"
  size_by() { eval "$prep"; eval "$1" >/dev/null 2>&1; stat -c %s "$out"/*.tif | head -n 1; }
  echo "size of the first TIFF: $(size_by "$vips_seq") bytes by vips, $(size_by "$mine") bytes by orvane-batch"
fi

if want RSS; then
  echo
  echo "== peak RSS of J1 over 20 and 200 photos =="
  all=("$many"/*.jpg)
  for set in 20 200; do
    files=("${all[@]:0:$set}")
    eval "$prep"
    /usr/bin/time -f '%M %e' -o "$work/time.out" bash -c "$ours $j1_set ${files[*]@Q}" >/dev/null
    read -r kb secs <"$work/time.out"
    echo "  ${#files[@]} photos: peak RSS $((kb / 1024)) MB, $secs s"
    echo "$kb" >"$work/rss.$set"
  done
  workers="$cores"; [ -n "$parallel_opt" ] || workers=1
  python3 - "$(cat "$work/rss.20")" "$(cat "$work/rss.200")" "$workers" <<'PY'
import sys
small, large, n = int(sys.argv[1]) / 1024, int(sys.argv[2]) / 1024, int(sys.argv[3])
decoded = 4000 * 3000 * 3 / 2**20  # one decoded 12-megapixel picture, RGB
bound = (n + 1) * decoded + 60
print(f"  growth 20 -> 200 photos: {large - small:+.1f} MB; bound (N+1) x {decoded:.0f} MB + 60 MB = {bound:.0f} MB with N = {n}:",
      "meets" if large <= bound and large - small < 0.1 * small + 8 else "MISSES")
PY
fi
