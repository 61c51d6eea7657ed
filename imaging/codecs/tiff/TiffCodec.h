/*
 * Recognises TIFF data, decodes it into the caller's DecodedPicture, and encodes a QImage to
 * bytes.
 */
#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::tiff {

bool probe(Span file);
void decode(Span file, DecodedPicture& out, bool headerOnly);
QByteArray encode(const QImage& picture, const EncodingParams& params);

} // namespace imaging::tiff
