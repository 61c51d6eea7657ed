/*
 * Entry points for recognising and reading icons and cursors, and for writing icons.
 */
#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::ico {

bool probeIco(Span file);
bool probeCur(Span file);
void decode(Span file, DecodedPicture& out, bool headerOnly);
QByteArray encodeIco(const QImage& picture, const EncodingParams& params);

} // namespace imaging::ico
