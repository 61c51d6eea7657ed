#!/usr/bin/env bash
# What safe replacement costs per file: orvane-batch converting 100 small
# JPEGs (160 x 120) to PNG without resizing, so that writing and flushing the
# files dominate, with and without Log.dat. Every output is flushed to the disk
# and its folder too; give another orvane-batch (an older build) as the first
# argument to compare.
#   bench/small-writes.sh [other-orvane-batch] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
other="${1:-}"
runs="${2:-10}"
[ -f "$root/build/build.ninja" ] || cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target orvane-batch >/dev/null

work="$root/bench/data/small-writes"
mkdir -p "$work/src" "$work/home"
if [ "$(ls "$work"/src/*.jpg 2>/dev/null | wc -l)" -lt 100 ]; then
  for i in $(seq -w 1 100); do
    convert -seed "$((10#$i))" -size 160x120 plasma:fractal "$work/src/p$i.jpg"
  done
fi

args=(-q --set ResizeChecked=0 --set OutputFormat=2 -o "$work/out" "$work/src")
commands=(-n "this build" "ORVANE_HOME=$work/home $root/build/bin/orvane-batch --no-log ${args[*]}"
          -n "this build, Log.dat" "ORVANE_HOME=$work/home $root/build/bin/orvane-batch ${args[*]}")
if [ -n "$other" ]; then
  commands+=(-n "other" "ORVANE_HOME=$work/home $other --no-log ${args[*]}"
             -n "other, Log.dat" "ORVANE_HOME=$work/home $other ${args[*]}")
fi
hyperfine -w 2 -r "$runs" --prepare "rm -rf '$work/out' '$work/home/Log.dat' && mkdir '$work/out'" "${commands[@]}"
