#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::jpeg {

bool probe(Span file);
void decode(Span file, DecodedPicture& out, bool headerOnly);
// Decodes with DCT scaling at the smallest of the scales 1/8 .. 7/8 that is
// at least as large as the hint asks on both axes, or at full size.
void decodeReduced(Span file, DecodedPicture& out, const SizeHint& hint);
QByteArray encode(const QImage& picture, const EncodingParams& params);

} // namespace imaging::jpeg
