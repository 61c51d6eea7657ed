#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds in Release and starts a program.
#   ./run.sh [orvane|lumifix|orvane-batch] [args...]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
./scripts/build.sh >&2
prog=orvane
case "${1:-}" in
  orvane|lumifix|orvane-batch) prog=$1; shift ;;
esac
exec "build/bin/$prog" "$@"
