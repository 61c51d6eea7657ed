/*
 * Declares the encoder that writes a picture as a single-page PDF.
 */
#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::pdf {

QByteArray encode(const QImage& picture, const EncodingParams& params);

} // namespace imaging::pdf
