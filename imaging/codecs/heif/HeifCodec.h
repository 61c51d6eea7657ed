#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::heif {

// HEIF (HEVC and other still-image brands) and AVIF, both through libheif.
bool probeHeif(Span file);
bool probeAvif(Span file);
// The primary image, upright, 8 bits per channel, with its EXIF, XMP and
// colour profile (or nclx colour description).
void decode(Span file, DecodedPicture& out, bool headerOnly);
// AVIF through libheif's AV1 encoder, at the quality and speed of the params.
QByteArray encodeAvif(const QImage& picture, const EncodingParams& params);
// True when this libheif has an AV1 encoder; without one AVIF cannot be written.
bool canEncodeAvif();

} // namespace imaging::heif
