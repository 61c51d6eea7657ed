#pragma once
// Small helpers shared by the hand-written raster codecs (PCX, TGA, PNM,
// WBMP, ICO, PSD): choosing what a writer stores, and PackBits.
#include <QByteArray>
#include <QImage>
#include <QVector>
#include <cstdint>
#include <vector>

namespace imaging::raster {

// Palette indices of a picture, one byte per pixel, rows without padding.
struct Indexed {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    QVector<QRgb> palette;
    const std::uint8_t* row(int y) const { return indices.data() + std::size_t(y) * std::size_t(width); }
};

// An Indexed8 or Mono picture keeps its own colour table; any other picture
// gets a palette of at most maxColors entries (exact when it has that few
// colours, quantised without dithering otherwise).
Indexed indexedFor(const QImage& picture, int maxColors);

// Black and white as Format_Mono with bit 0 = black and bit 1 = white, the
// colour table set to match. A Mono picture keeps its pixels (inverted when
// its table is the other way round); anything else is dithered.
QImage blackAndWhite(const QImage& picture);

// True colour rows: RGB888, or ARGB32 when the picture has alpha and
// keepAlpha is set.
QImage trueColor(const QImage& picture, bool keepAlpha);

// A new picture, or ImagingError when there is not enough memory for it
// (callers have checked the size against the limits already).
QImage newImage(int width, int height, QImage::Format format);

// True when some pixel of an ARGB32 picture is not fully opaque.
bool hasTransparency(const QImage& picture);

// PackBits (the run-length scheme of Macintosh, TIFF and Photoshop) of one row.
void packBits(const std::uint8_t* data, std::size_t n, QByteArray& out);

// Decodes PackBits until `size` bytes are out; throws ImagingError when the
// input ends first or a run goes past the row. Returns the bytes consumed.
std::size_t unpackBits(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t size,
                       const char* format);

} // namespace imaging::raster
