#!/usr/bin/env bash
# Whole-program comparison: orvane-batch reducing a folder of 12-megapixel
# photos with EXIF to 640 x 480 JPEGs at quality 80 (its default options),
# side by side with vipsthumbnail and ImageMagick's mogrify, with hyperfine.
#   bench/batch.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
"$root/scripts/deps.sh" --bench
[ -f "$root/build/build.ninja" ] || cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target orvane-batch >/dev/null

data="$root/bench/data/photos"
work="$root/bench/data/work"
count=12
mkdir -p "$data" "$work"
if [ "$(ls "$data"/*.jpg 2>/dev/null | wc -l)" -lt "$count" ]; then
  echo "Making $count photo-like 4000 x 3000 JPEGs with EXIF in $data ..."
  # One plasma picture blurred like a lens would, then varied per file.
  convert -seed 7 -size 4000x3000 plasma:fractal -blur 0x1.2 -quality 92 "$work/base.jpg"
  for i in $(seq -w 1 "$count"); do
    f="$data/IMG_00$i.jpg"
    convert "$work/base.jpg" -roll "+$((10#$i * 311))+$((10#$i * 173))" -modulate 100,$((80 + 10#$i * 3)),$((90 + 10#$i)) \
      -quality 92 "$f"
    exiv2 -q -M"set Exif.Image.Make Orvane Bench" -M"set Exif.Image.Model Plasma 12" \
      -M"set Exif.Photo.DateTimeOriginal 2024:05:06 14:05:$i" -M"set Exif.Photo.ApertureValue 497/100" \
      -M"set Exif.Photo.ExposureTime 1/250" "$f"
  done
fi

bin="$root/build/bin/orvane-batch"
home="$work/home"
mkdir -p "$home"
rm -f "$home/Setup.ini" "$home/Log.dat"
json="$work/hyperfine.json"
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$json" \
  --prepare "rm -rf '$work/out' && mkdir -p '$work/out'" \
  -n orvane-batch "ORVANE_HOME='$home' '$bin' -q --no-log -o '$work/out' '$data'" \
  -n vipsthumbnail "vipsthumbnail '$data'/*.jpg -s 640x480 -o '$work/out/%s.jpg[Q=80]'" \
  -n mogrify "mogrify -path '$work/out' -define jpeg:size=1280x960 -resize 640x480 -quality 80 '$data'/*.jpg"

python3 - "$json" "$count" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
n = int(sys.argv[2])
ours = next(r for r in results if r["command"] == "orvane-batch")["mean"]
print(f"\n{'program':<15}{'ms/picture':>12}{'vs orvane-batch':>18}")
for r in results:
    print(f"{r['command']:<15}{r['mean'] / n * 1000:>12.1f}{r['mean'] / ours:>17.2f}x")
PY
