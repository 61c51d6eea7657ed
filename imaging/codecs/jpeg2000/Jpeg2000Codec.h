#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::jpeg2000 {

bool probeJp2(Span file);
bool probeJ2k(Span file);
void decode(Span file, DecodedPicture& out, bool headerOnly);
// Decodes a lower resolution level when the hint allows it.
void decodeReduced(Span file, DecodedPicture& out, const SizeHint& hint);
QByteArray encodeJp2(const QImage& picture, const EncodingParams& params);
QByteArray encodeJ2k(const QImage& picture, const EncodingParams& params);

} // namespace imaging::jpeg2000
