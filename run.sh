#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds in Release and starts a program.
#   ./run.sh [orvane|lumifix|orvane-batch] [args...]
# Paths in the arguments are taken relative to the folder you call it from.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh" >&2
prog=orvane
case "${1:-}" in
  orvane|lumifix|orvane-batch) prog=$1; shift ;;
esac
exec "$here/build/bin/$prog" "$@"
