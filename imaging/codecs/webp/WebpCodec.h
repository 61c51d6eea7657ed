#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::webp {

bool probe(Span file);
// Lossy, lossless, with or without alpha; of an animation the first frame.
void decode(Span file, DecodedPicture& out, bool headerOnly);
// Lossy at the params' WebP quality, or lossless; EXIF, XMP and the ICC
// profile of the params go into their chunks.
QByteArray encode(const QImage& picture, const EncodingParams& params);

} // namespace imaging::webp
