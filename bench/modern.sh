#!/usr/bin/env bash
# Whole-program comparison of reading a 12-megapixel HEIC and WebP photo:
# orvane-batch against libheif's heif-convert and libwebp's dwebp, doing the
# same work with hyperfine: HEIC to a full-size JPEG at quality 90 (the
# quality heif-convert writes), WebP to an uncompressed 24-bit BMP.
#   bench/modern.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-10}"
"$root/scripts/deps.sh" --bench
[ -f "$root/build/build.ninja" ] || cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target orvane-batch >/dev/null

data="$root/bench/data/modern"
work="$root/bench/data/modern-work"
mkdir -p "$data" "$work"
if [ ! -f "$data/photo.heic" ] || [ ! -f "$data/photo.webp" ]; then
  echo "Making a 4000 x 3000 photo-like HEIC and WebP in $data ..."
  convert -seed 7 -size 4000x3000 plasma:fractal -blur 0x1.2 -depth 8 "$work/base.png"
  heif-enc -q 80 "$work/base.png" -o "$data/photo.heic" >/dev/null
  cwebp -quiet -q 80 "$work/base.png" -o "$data/photo.webp"
fi

bin="$root/build/bin/orvane-batch"
home="$work/home"
mkdir -p "$home"
rm -f "$home/Setup.ini" "$home/Log.dat"
# No resize, JPEG quality index 16 (90) or BMP, nothing logged.
ours=(-q --no-log --on-exists replace --set ResizeChecked=0 -o "$work/out")
mkdir -p "$work/out"
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/heic.json" \
  -n "orvane-batch HEIC to JPEG" "ORVANE_HOME='$home' '$bin' ${ours[*]} --set OutputFormat=0 --set JPEGQuality=16 '$data/photo.heic'" \
  -n "heif-convert HEIC to JPEG" "heif-convert -q 90 '$data/photo.heic' '$work/out/theirs.jpg'"
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/webp.json" \
  -n "orvane-batch WebP to BMP" "ORVANE_HOME='$home' '$bin' ${ours[*]} --set OutputFormat=1 '$data/photo.webp'" \
  -n "dwebp WebP to BMP" "dwebp -quiet -bmp '$data/photo.webp' -o '$work/out/theirs.bmp'"
