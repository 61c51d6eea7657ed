#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and runs every test:
#   1. the suite on the Release build (build/),
#   2. the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/),
#   3. a smoke run of every fuzz harness over its seed corpus (build-fuzz/).
# Arguments go to each ctest (./test.sh -R Png runs the matching tests of every stage).
# A failing stage does not stop the next one; the exit status is non-zero if any failed.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh --fuzz
export QT_QPA_PLATFORM=offscreen

failed=()
stage() {
  local name=$1 tree=$2
  shift 2
  echo "=== $name"
  if ! (cd "$tree" && ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"); then
    failed+=("$name")
  fi
}

./scripts/build.sh
stage "Release suite" build "$@"
./scripts/build.sh --sanitize
stage "Sanitizer suite" build-asan "$@"
./scripts/build.sh --fuzz
stage "Fuzz smoke" build-fuzz "$@"

if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
