#pragma once
#include <QImage>

namespace imaging::codecs {

// The picture in one of the four layouts the library-backed writers take
// rows from directly (RGB888, ARGB32, Mono, Indexed8). Anything else is
// converted into `holder`, keeping its alpha; the result refers to either.
inline const QImage& inEncoderLayout(const QImage& input, QImage& holder)
{
    switch (input.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_ARGB32:
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
        return input;
    default:
        holder = input.convertToFormat(input.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB888);
        return holder;
    }
}

} // namespace imaging::codecs
