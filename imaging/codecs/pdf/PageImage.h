#pragma once
#include "imaging/EncodingParams.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace imaging::pdf {

// A picture as the samples of a PDF or PostScript image: rows packed to whole
// bytes, one colour space and sample depth.
struct PageImage {
    enum class Space { Gray, Rgb, Indexed };
    int width = 0;
    int height = 0;
    Space space = Space::Rgb;
    int bitsPerComponent = 8;
    QByteArray palette;  // Indexed: RGB triples
    QByteArray samples;  // height rows of rowBytes()

    int components() const { return space == Space::Rgb ? 3 : 1; }
    qsizetype rowBytes() const { return (qsizetype(width) * components() * bitsPerComponent + 7) / 8; }
};

// The picture on a white background (these formats hold no transparency),
// as Format_RGB888 or, when it is black and white, Format_Mono.
QImage flattenOnWhite(const QImage& picture);

// Black and white as 1-bit grey (a set bit white). Colour pictures are
// ordered-dithered first.
PageImage monoImage(const QImage& picture);

// The picture at the depth the parameters ask for: black and white as 1-bit
// grey, a palette depth as indexed colour, true colour as RGB, and grey
// pictures as 8-bit grey.
PageImage pageImage(const QImage& picture, const EncodingParams& params);

// 1-bit grey samples with a set bit black, as the fax coders want them.
QByteArray blackIsOne(const PageImage& mono);

// The colour space of the samples in the syntax PDF and PostScript share
// ("/DeviceGray", "/DeviceRGB" or an indexed space with its palette).
QByteArray colourSpaceOf(const PageImage& page);

// A length in points as PDF and PostScript write it: up to six decimals,
// no trailing zeros.
QString pointsText(double v);

} // namespace imaging::pdf
