#pragma once
#include <QImage>
#include <QVector>
#include <cstdint>
#include <vector>

namespace imaging {

// A picture as palette indices, one byte per pixel, rows without padding.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    QVector<QRgb> palette;
};

// The picture's palette of at most maxColors entries and its indices. When the
// picture has no more distinct colours than that, the palette is exact;
// otherwise it is quantised and pixels are mapped to the nearest entry
// without dithering. Works on RGB888, Mono and ARGB32 (alpha ignored).
IndexedPicture toIndexed(const QImage& picture, int maxColors);

// Reduces the picture to at most n colours, without dithering; the result
// stays true colour (Format_RGB888). Black-and-white pictures are returned as
// they are.
QImage reduceColors(const QImage& picture, int n);

// Black and white by ordered dithering (8 x 8 threshold matrix on the
// luminance), as Format_Mono with the palette black (0), white (1).
QImage ditherToMono(const QImage& picture);

} // namespace imaging
