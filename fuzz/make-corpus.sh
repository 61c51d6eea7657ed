#!/usr/bin/env bash
# Makes the seed corpus of every fuzz harness: small pictures in the variants
# each reader has a path for (depths, palettes, compressions, layouts, several
# pages), written by ImageMagick, plus the damaged files our tests keep.
#   fuzz/make-corpus.sh            rewrites fuzz/corpus/<format>/
# Inputs a fuzz run found are kept apart in corpus/<format>/ under names that
# start with "finding-"; this script leaves those alone.
set -euo pipefail
cd "$(dirname "$0")"
out=corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

IM=(convert -define png:exclude-chunk=date,time)
# Base pictures: odd sizes so rows need padding, colours everywhere, a soft alpha.
"${IM[@]}" -size 13x7 xc: -sparse-color bilinear '0,0 red 12,0 yellow 0,6 blue 12,6 white' "$tmp/rgb.png"
"${IM[@]}" "$tmp/rgb.png" -alpha set -channel A -fx 'i/w' +channel "$tmp/rgba.png"
"${IM[@]}" "$tmp/rgb.png" -colorspace Gray "$tmp/grey.png"
"${IM[@]}" -size 17x9 pattern:gray50 "$tmp/bw.png"
"${IM[@]}" "$tmp/rgb.png" -colors 12 "$tmp/pal.png"
"${IM[@]}" -size 32x24 xc: -sparse-color bilinear '0,0 #204060 31,0 #e0c080 0,23 #108010 31,23 #f0f0f0' "$tmp/big.png"

# seed <format> <name> <convert arguments...> [CODER:-]: one seed, metadata
# stripped; a last argument like BMP3:- names the coder that writes it.
seed() {
  local fmt=$1 name=$2 coder=""
  shift 2
  if [[ "${*: -1}" =~ ^[A-Za-z0-9]+:-$ ]]; then
    coder="${*: -1}"
    coder="${coder%-}"
    set -- "${@:1:$#-1}"
  fi
  "${IM[@]}" "$@" -strip "$coder$out/$fmt/$name"
}

for fmt in bmp dcx dds emf gif ico jpeg jpeg2000 pcx png pnm psd tga tiff wbmp wmf heif webp jxl raw; do
  mkdir -p "$out/$fmt"
  find "$out/$fmt" -type f ! -name 'finding-*' -delete
done

# BMP: every header version, depth and the run-length codings.
seed bmp rgb24.bmp "$tmp/rgb.png" -type TrueColor BMP3:-
for v in BMP2 BMP3 BMP; do seed bmp pal-$v.bmp "$tmp/pal.png" -type Palette "$v:-"; done
seed bmp rgba32.bmp "$tmp/rgba.png" BMP:-
seed bmp grey8.bmp "$tmp/grey.png" -type Grayscale BMP3:-
seed bmp bw1.bmp "$tmp/bw.png" -type Bilevel BMP3:-
seed bmp pal4.bmp "$tmp/rgb.png" -colors 9 -type Palette -define bmp:format=bmp3 BMP3:-
seed bmp rle8.bmp "$tmp/pal.png" -type Palette -compress RLE BMP3:-
seed bmp rle8-big.bmp "$tmp/big.png" -colors 30 -type Palette -compress RLE BMP3:-
seed bmp rgb565.bmp "$tmp/rgb.png" -define bmp:subtype=RGB565 BMP:-
seed bmp argb4444.bmp "$tmp/rgba.png" -define bmp:subtype=ARGB4444 BMP:-
seed bmp rgb555.bmp "$tmp/rgb.png" -define bmp:subtype=RGB555 BMP:-

# GIF: both versions, interlace, transparency, local colour tables, frames.
seed gif pal.gif "$tmp/pal.png"
seed gif 87a.gif "$tmp/pal.png" GIF87:-
seed gif interlaced.gif "$tmp/big.png" -colors 64 -interlace GIF
seed gif transparent.gif "$tmp/rgba.png" -channel A -threshold 50% +channel
seed gif bw.gif "$tmp/bw.png"
seed gif grey.gif "$tmp/grey.png"
seed gif frames.gif -delay 10 "$tmp/pal.png" "$tmp/grey.png" \( "$tmp/bw.png" -page +3+2 \) -loop 0
seed gif frames-disposal.gif -dispose Background -delay 5 "$tmp/big.png" \( "$tmp/rgba.png" -page +4+4 \)

# JPEG: subsamplings, progressive, grey, CMYK, restart markers, arithmetic coding.
for s in 4:2:0 4:2:2 4:4:4 4:1:1; do seed jpeg "rgb-${s//:/}.jpg" "$tmp/big.png" -quality 75 -sampling-factor "$s"; done
seed jpeg odd.jpg "$tmp/rgb.png" -quality 90
seed jpeg progressive.jpg "$tmp/big.png" -interlace JPEG -quality 60
seed jpeg progressive-grey.jpg "$tmp/grey.png" -interlace JPEG
seed jpeg grey.jpg "$tmp/grey.png" -quality 50
seed jpeg cmyk.jpg "$tmp/big.png" -colorspace CMYK -quality 70
seed jpeg restart.jpg "$tmp/big.png" -define jpeg:restart-interval=1 -quality 70
seed jpeg arithmetic.jpg "$tmp/big.png" -define jpeg:arithmetic-coding=true
seed jpeg optimized.jpg "$tmp/big.png" -define jpeg:optimize-coding=true -quality 30
# An EXIF block that turns the picture (orientation 6), after the start marker.
exif='\xff\xe1\x00\x22Exif\x00\x00II*\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00'
{ printf '\xff\xd8'; printf "$exif"; tail -c +3 "$out/jpeg/odd.jpg"; } > "$out/jpeg/exif-orientation.jpg"

# PNG: every colour type and depth, palette transparency, interlace, text.
for d in 1 2 4 8 16; do seed png "grey$d.png" "$tmp/grey.png" -define png:bit-depth=$d -define png:color-type=0 PNG:-; done
for d in 8 16; do seed png "rgb$d.png" "$tmp/rgb.png" -define png:bit-depth=$d -define png:color-type=2 PNG:-; done
for d in 8 16; do seed png "rgba$d.png" "$tmp/rgba.png" -define png:bit-depth=$d -define png:color-type=6 PNG:-; done
seed png greyalpha.png "$tmp/rgba.png" -colorspace Gray -define png:color-type=4 PNG:-
seed png pal.png "$tmp/pal.png" PNG8:-
seed png pal-trns.png "$tmp/rgba.png" -channel A -threshold 50% +channel PNG8:-
seed png interlaced.png "$tmp/big.png" -interlace PNG
"${IM[@]}" "$tmp/rgb.png" -set comment 'seed corpus' -set gamma 0.6 "$out/png/text-gamma.png"
cp ../tests/fixtures/png/*.png "$out/png/"

# TIFF: compressions, strips and tiles, planes, depths, byte orders, pages.
for c in None LZW Zip RLE JPEG; do seed tiff "rgb-$c.tif" "$tmp/big.png" -compress "$c" TIFF:-; done
seed tiff predictor.tif "$tmp/big.png" -compress LZW -define tiff:predictor=2 TIFF:-
seed tiff tiled.tif "$tmp/big.png" -define tiff:tile-geometry=16x16 TIFF:-
seed tiff planar.tif "$tmp/rgb.png" -interlace Plane TIFF:-
seed tiff rgba16.tif "$tmp/rgba.png" -depth 16 TIFF:-
seed tiff big-endian.tif "$tmp/rgba.png" -endian MSB TIFF:-
seed tiff grey.tif "$tmp/grey.png" -type Grayscale TIFF:-
seed tiff grey4.tif "$tmp/grey.png" -type Grayscale -depth 4 TIFF:-
seed tiff pal.tif "$tmp/pal.png" -type Palette TIFF:-
seed tiff cmyk.tif "$tmp/rgb.png" -colorspace CMYK TIFF:-
seed tiff float.tif "$tmp/rgb.png" -depth 32 -define quantum:format=floating-point TIFF:-
for c in Fax Group4 None; do seed tiff "bw-$c.tif" "$tmp/bw.png" -type Bilevel -compress "$c" TIFF:-; done
seed tiff pages.tif "$tmp/rgb.png" "$tmp/grey.png" "$tmp/bw.png" TIFF:-
seed tiff miniswhite.tif "$tmp/bw.png" -type Bilevel -define tiff:photometric=min-is-white TIFF:-

# PCX and DCX: 1, 8 and 24 bits; DCX holds several pages.
seed pcx rgb.pcx "$tmp/rgb.png" -type TrueColor
seed pcx pal.pcx "$tmp/pal.png" -type Palette
seed pcx grey.pcx "$tmp/grey.png" -type Grayscale
seed pcx bw.pcx "$tmp/bw.png" -type Bilevel
seed pcx big.pcx "$tmp/big.png"
seed dcx pages.dcx "$tmp/rgb.png" "$tmp/pal.png" "$tmp/bw.png"
seed dcx one.dcx "$tmp/big.png"
seed dcx pal.dcx "$tmp/pal.png" -type Palette "$tmp/grey.png"

# ICO: several sizes in one file, depths, a PNG-coded entry.
seed ico rgba.ico "$tmp/rgba.png"
seed ico sizes.ico "$tmp/big.png" -define icon:auto-resize=16,24,32
seed ico pal.ico "$tmp/pal.png" -type Palette
seed ico bw.ico "$tmp/bw.png" -type Bilevel
seed ico png-entry.ico "$tmp/pal.png" -filter point -resize 256x256\! -define icon:auto-resize=256

# TGA: raw and run-length, colour-mapped, grey, 16/24/32 bits, both origins.
for c in None RLE; do
  seed tga "rgb-$c.tga" "$tmp/rgb.png" -compress "$c"
  seed tga "rgba-$c.tga" "$tmp/rgba.png" -compress "$c"
  seed tga "pal-$c.tga" "$tmp/pal.png" -type Palette -compress "$c"
  seed tga "grey-$c.tga" "$tmp/grey.png" -type Grayscale -compress "$c"
done
seed tga top-left.tga "$tmp/rgb.png" -orient TopLeft
seed tga rgb16.tga "$tmp/rgb.png" -depth 5

# PNM: P1-P6 in text and binary, 16-bit samples, PAM with alpha.
for t in pbm pgm ppm; do
  seed pnm "bin.$t" "$tmp/rgb.png" "$t:-"
  seed pnm "text.$t" "$tmp/rgb.png" -compress None "$t:-"
done
seed pnm 16bit.ppm "$tmp/rgb.png" -depth 16 ppm:-
seed pnm 16bit.pgm "$tmp/grey.png" -depth 16 pgm:-
seed pnm rgba.pam "$tmp/rgba.png" pam:-
seed pnm grey.pam "$tmp/grey.png" -type Grayscale pam:-
seed pnm bw.pam "$tmp/bw.png" -type Bilevel pam:-

# PSD: grey, indexed, RGB(A), CMYK, 16 bits, raw and run-length, with layers.
for c in None RLE; do
  seed psd "rgb-$c.psd" "$tmp/rgb.png" -compress "$c"
  seed psd "rgba-$c.psd" "$tmp/rgba.png" -compress "$c"
done
seed psd grey.psd "$tmp/grey.png" -type Grayscale
seed psd pal.psd "$tmp/pal.png" -type Palette
seed psd bw.psd "$tmp/bw.png" -type Bilevel
seed psd cmyk.psd "$tmp/rgb.png" -colorspace CMYK
seed psd rgb16.psd "$tmp/rgb.png" -depth 16
seed psd layers.psd "$tmp/big.png" \( "$tmp/rgba.png" -page +5+3 \) \( "$tmp/pal.png" -page +1+9 \)

# WBMP: one-bit pictures of a few sizes.
seed wbmp bw.wbmp "$tmp/bw.png"
seed wbmp rgb.wbmp "$tmp/rgb.png"
seed wbmp big.wbmp "$tmp/big.png" -resize 200x3\!

# DDS: the block codings with and without mip levels, and raw pixels.
for c in dxt1 dxt5 none; do
  seed dds "$c.dds" "$tmp/big.png" -define dds:compression=$c
  seed dds "$c-nomip.dds" "$tmp/rgba.png" -define dds:compression=$c -define dds:mipmaps=0
done
seed dds dxt3.dds "$tmp/big.png" -define dds:compression=dxt3

# JPEG 2000: boxed and bare code streams, grey, alpha, 16 bits, subsampled.
seed jpeg2000 rgb.jp2 "$tmp/rgb.png"
seed jpeg2000 rgba.jp2 "$tmp/rgba.png"
seed jpeg2000 grey.jp2 "$tmp/grey.png"
seed jpeg2000 rgb.j2k "$tmp/big.png" -quality 40 J2K:-
seed jpeg2000 grey16.j2k "$tmp/grey.png" -depth 16 J2K:-
seed jpeg2000 layers.jp2 "$tmp/big.png" -define jp2:quality=20,40,60 -define jp2:number-resolutions=3
cp ../tests/fixtures/jpeg2000/*.j2k "$out/jpeg2000/"

# Metafiles: ImageMagick writes none; the test drawings and the damaged ones.
cp ../tests/fixtures/metafile/*.emf "$out/emf/"
cp ../tests/fixtures/metafile/*.wmf "$out/wmf/"

# HEIF and AVIF, by libheif's and libavif's own encoders: 8 to 12 bits,
# alpha, the chroma layouts, rotation and mirror properties, EXIF.
heif-enc -q 50 "$tmp/big.png" -o "$out/heif/rgb.heic" >/dev/null
heif-enc -q 50 "$tmp/rgba.png" -o "$out/heif/rgba.heic" >/dev/null
heif-enc -q 50 -p chroma=444 "$tmp/rgb.png" -o "$out/heif/444.heic" >/dev/null
for d in 8 10 12; do avifenc -s 10 -d $d "$tmp/big.png" "$out/heif/depth$d.avif" >/dev/null; done
avifenc -s 10 -y 400 "$tmp/grey.png" "$out/heif/grey.avif" >/dev/null
avifenc -s 10 -l "$tmp/rgba.png" "$out/heif/lossless-alpha.avif" >/dev/null
printf 'II*\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00' > "$tmp/exif6"
avifenc -s 10 --irot 1 --imir 0 --exif "$tmp/exif6" "$tmp/rgb.png" "$out/heif/turned.avif" >/dev/null
avifenc -s 10 --cicp 12/13/6 "$tmp/rgb.png" "$out/heif/p3.avif" >/dev/null

# WebP by libwebp's own tools: lossy, lossless, alpha, an animation, metadata chunks.
cwebp -quiet -q 50 "$tmp/big.png" -o "$out/webp/lossy.webp"
cwebp -quiet -lossless "$tmp/big.png" -o "$out/webp/lossless.webp"
cwebp -quiet -q 50 "$tmp/rgba.png" -o "$out/webp/lossy-alpha.webp"
cwebp -quiet -lossless -exact "$tmp/rgba.png" -o "$out/webp/lossless-alpha.webp"
img2webp -lossy "$tmp/rgb.png" -lossless "$tmp/pal.png" -o "$out/webp/anim.webp" >/dev/null
webpmux -set exif "$tmp/exif6" "$out/webp/lossy.webp" -o "$out/webp/exif.webp" >/dev/null

# JPEG XL by libjxl's own encoder: lossless and lossy, alpha, grey, 16 bits, frames.
cjxl "$tmp/big.png" "$out/jxl/lossy.jxl" -d 2 >/dev/null 2>&1
cjxl "$tmp/big.png" "$out/jxl/lossless.jxl" -d 0 >/dev/null 2>&1
cjxl "$tmp/rgba.png" "$out/jxl/alpha.jxl" -d 0 >/dev/null 2>&1
cjxl "$tmp/grey.png" "$out/jxl/grey.jxl" -d 0 >/dev/null 2>&1
"${IM[@]}" "$tmp/rgb.png" -depth 16 "$tmp/rgb16.png"
cjxl "$tmp/rgb16.png" "$out/jxl/deep.jxl" -d 0 >/dev/null 2>&1
"${IM[@]}" -delay 10 "$tmp/pal.png" "$tmp/grey.png" "$tmp/frames.gif"
cjxl "$tmp/frames.gif" "$out/jxl/frames.jxl" -d 0 >/dev/null 2>&1
cjxl "$tmp/rgb.png" "$out/jxl/p3.jxl" -d 0 -x color_space=RGB_D65_DCI_Rel_SRG >/dev/null 2>&1

# Camera RAW: colour-filter-array DNGs made from a 16-bit grey TIFF by
# setting the tags a raw developer needs (no tool here writes DNG).
dng() {
  local name=$1 orientation=$2
  "${IM[@]}" "$tmp/big.png" -colorspace Gray -depth 16 -compress None -strip "$tmp/$name.tif"
  tiffset -s 262 32803 "$tmp/$name.tif"
  tiffset -s 274 "$orientation" "$tmp/$name.tif"
  tiffset -s 33421 2 2 "$tmp/$name.tif"
  tiffset -s 33422 4 0 1 1 2 "$tmp/$name.tif"
  tiffset -s 50706 1 4 0 0 "$tmp/$name.tif"
  tiffset -s 271 Orvane "$tmp/$name.tif"
  tiffset -s 272 "Fuzz Seed" "$tmp/$name.tif"
  tiffset -s 50721 9 3.2406 -1.5372 -0.4986 -0.9689 1.8758 0.0415 0.0557 -0.2040 1.0570 "$tmp/$name.tif"
  tiffset -s 50728 3 0.5 1 0.75 "$tmp/$name.tif"
  tiffset -s 50778 21 "$tmp/$name.tif"
  cp "$tmp/$name.tif" "$out/raw/$name.dng"
}
dng upright 1
dng turned 6

du -sh "$out"
