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
    // The palette entry that stands for "transparent", or -1 when there is none
    // (only toIndexedWithTransparency sets it).
    int transparentIndex = -1;
    // True when the palette holds the picture's own colours (no quantisation).
    bool exact = false;
    const std::uint8_t* row(int y) const { return indices.data() + std::size_t(y) * std::size_t(width); }
};

// The picture's palette of at most maxColors entries and its indices. When the
// picture has no more distinct colours than that, the palette is exact (in the
// order the colours first appear); otherwise it is built with Wu's quantiser
// and every pixel is mapped to its nearest entry (squared RGB distance)
// without dithering. Works on RGB888, Mono, Indexed8 and ARGB32 (alpha
// ignored); any other format is converted to RGB888 first.
IndexedPicture toIndexed(const QImage& picture, int maxColors);

// As toIndexed, but pixels whose alpha is below alphaThreshold get a palette
// entry of their own, the last one, named by transparentIndex; the other
// colours then share maxColors - 1 entries. Without such pixels the result is
// that of toIndexed.
IndexedPicture toIndexedWithTransparency(const QImage& picture, int maxColors, int alphaThreshold = 128);

// Reduces the picture to at most n colours with the palette and mapping of
// toIndexed, without dithering; so toIndexed(reduceColors(p, n), n) is exact.
// RGB888 and Indexed8 pictures give Format_RGB888; an ARGB32 picture keeps
// its format and its alpha (only the colours are reduced). Black-and-white
// pictures are returned as they are.
QImage reduceColors(const QImage& picture, int n);

// Black and white by ordered dithering: the luminance (0.299 R + 0.587 G +
// 0.114 B, as 77/150/29 in 256ths) against an 8 x 8 Bayer threshold matrix.
// Pure black stays black, pure white stays white and a flat 50 % grey gives
// exactly half the pixels white. Alpha is ignored. The result is Format_Mono
// with the palette black (0), white (1); a Mono picture comes back with its
// pixels unchanged in that palette.
QImage ditherToMono(const QImage& picture);

// A palette of at most maxColors entries built by octree quantisation with a
// full 8 bits of colour resolution (the tree is 8 levels deep; when it has
// more leaves than maxColors, the deepest, most recently grown node is folded
// into its parent). Alpha is ignored.
QVector<QRgb> octreePalette(const QImage& picture, int maxColors);

// Maps the picture to the palette with Floyd-Steinberg error diffusion,
// serpentine (left to right on even rows, right to left on odd rows, which
// avoids the diagonal drift of one-way scanning). The result is
// Format_Indexed8 whose colour table is the palette (at most 256 entries are
// used). Alpha is ignored.
QImage mapFloydSteinberg(const QImage& picture, const QVector<QRgb>& palette);

} // namespace imaging
