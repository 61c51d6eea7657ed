#pragma once
// What the codecs share: the one route from a picture to what a writer
// stores (palette, black and white, true colour), the checked allocation of
// a decoded picture, and PackBits.
#include "imaging/Quantize.h"

#include <QByteArray>
#include <QImage>
#include <QVector>
#include <cstdint>

namespace imaging::raster {

// What a palette writer stores for a depth of `colors` entries (2..256). A
// palette picture (Indexed8, Mono) keeps its own colour table, indices beyond
// it clamped to its last entry; one without a table means what Qt shows for
// it and is reduced like a true-colour picture. Any other picture gets
// toIndexed(picture, colors): exact when it has that few colours, quantised
// without dithering otherwise, except that with 2 colours a picture of more
// than two colours is made black and white by ditherToMono rather than
// reduced to two averages. Alpha is ignored.
IndexedPicture indexedForWriting(const QImage& picture, int colors);

// Black and white as Format_Mono with bit 0 = black and bit 1 = white, the
// colour table set to match. A Mono picture keeps its pixels (inverted when
// its table is the other way round); anything else is dithered.
QImage blackAndWhite(const QImage& picture);

// True colour rows: RGB888, or ARGB32 when the picture has alpha and
// keepAlpha is set.
QImage trueColor(const QImage& picture, bool keepAlpha);

// A new picture for a reader or writer of `codec` ("BMP", "TIFF", ...): the
// size is checked against the pixel limit and the memory budget first, and a
// failed allocation is an ImagingError rather than a null picture.
QImage newImage(int width, int height, QImage::Format format, const char* codec);

// True when some pixel of an ARGB32 picture is not fully opaque.
bool hasTransparency(const QImage& picture);

// PackBits (the run-length scheme of Macintosh, TIFF and Photoshop) of one row.
void packBits(const std::uint8_t* data, std::size_t n, QByteArray& out);

// Decodes PackBits until `size` bytes are out; throws ImagingError when the
// input ends first or a run goes past the row. Returns the bytes consumed.
std::size_t unpackBits(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t size,
                       const char* format);

} // namespace imaging::raster
