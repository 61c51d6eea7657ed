#!/usr/bin/env bash
# Configures (once) and builds one tree:
#   scripts/build.sh              Release, in build/
#   scripts/build.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/:
#                                 the programs and the tests, nothing else
#   scripts/build.sh --fuzz       the libFuzzer harnesses under fuzz/, in build-fuzz/
# Further arguments go to the first cmake configure of that tree. The sanitizer
# and fuzz trees need clang (scripts/deps.sh --fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

tree=build
config=(-DCMAKE_BUILD_TYPE=Release)
target=()
case "${1:-}" in
  --sanitize)
    shift
    tree=build-asan
    # -O1 with line tables: the speed and reports the sanitizers are made for,
    # at about half the compile time of -O2 -g.
    config=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
            "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
            "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
            -DORVANE_SANITIZE=ON -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_FUZZ=OFF)
    ;;
  --fuzz)
    shift
    tree=build-fuzz
    config=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
            "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
            "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
            -DORVANE_BUILD_FUZZ=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF)
    target=(--target fuzz)
    ;;
esac

if command -v ccache >/dev/null; then
  # Relative paths in what ccache hashes, so another clone of the project
  # (CI's, a second worktree) reuses the objects already compiled here.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
  config+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

if [ ! -f "$tree/build.ninja" ]; then
  cmake -S . -B "$tree" -G Ninja "${config[@]}" "$@"
fi
# ORVANE_BUILD_JOBS caps the compile jobs on a machine shared with other builds.
cmake --build "$tree" -j "${ORVANE_BUILD_JOBS:-$(nproc)}" "${target[@]}"
