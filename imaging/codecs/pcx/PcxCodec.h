/*
 * Declares a probe, a decoder and an encoder for both PCX and DCX; decoders fill the caller's
 * picture, encoders return the bytes.
 */
#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::pcx {

bool probePcx(Span file);
bool probeDcx(Span file);
void decodePcx(Span file, DecodedPicture& out, bool headerOnly);
void decodeDcx(Span file, DecodedPicture& out, bool headerOnly);
QByteArray encodePcx(const QImage& picture, const EncodingParams& params);
QByteArray encodeDcx(const QImage& picture, const EncodingParams& params);

} // namespace imaging::pcx
