#!/usr/bin/env bash
# The one list of Debian packages the project needs to build, test and run.
# Installs only what is missing; quiet and quick when everything is there.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache
  # Qt
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins qt6-svg-dev libgl-dev
  # codecs and metadata
  libjpeg62-turbo-dev libturbojpeg0-dev libpng-dev zlib1g-dev libtiff-dev libgif-dev
  libopenjp2-7-dev libexiv2-dev
  # formats of today (HEIC/HEIF/AVIF, WebP, JPEG XL, camera RAW) and colour management
  libheif-dev libwebp-dev libjxl-dev libraw-dev liblcms2-dev
  # fonts the watermark and the windows rely on
  fonts-liberation fonts-dejavu-core fontconfig
  # tests: frameworks, a virtual display, and independent tools to check our files with
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  imagemagick poppler-utils qpdf ghostscript libtiff-tools libopenjp2-tools netpbm libjpeg-turbo-progs
  libheif-examples libavif-bin webp libjxl-tools libraw-bin
  # fault tests on a FUSE folder, the many-machines examples run locally and checked
  bindfs parallel yamllint shellcheck
)

# Groups for more than the Release build; several may be given.
for group in "$@"; do
  case "$group" in
    --fuzz)
      # clang with its sanitizer and fuzzer run-times: scripts/build.sh --sanitize and --fuzz
      PACKAGES+=(clang libclang-rt-dev) ;;
    --bench)
      # only for the comparisons under bench/
      PACKAGES+=(libvips-dev libvips-tools hyperfine exiv2 graphicsmagick linux-perf valgrind) ;;
    *) echo "unknown group: $group (--fuzz, --bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
APT=(apt-get -o DPkg::Lock::Timeout=600 -y -q)

echo "Installing missing packages: ${missing[*]}"
# An empty or stale package index makes installs fail; refresh it once when needed.
if ! $SUDO "${APT[@]}" install --no-install-recommends --dry-run "${missing[@]}" >/dev/null 2>&1; then
  $SUDO "${APT[@]}" update
fi
$SUDO "${APT[@]}" install --no-install-recommends "${missing[@]}"
