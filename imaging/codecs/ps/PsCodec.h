/*
 * Declares the PostScript writer, which returns the finished file as bytes.
 */
#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::ps {

QByteArray encode(const QImage& picture, const EncodingParams& params);

} // namespace imaging::ps
