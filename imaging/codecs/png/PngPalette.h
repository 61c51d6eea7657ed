#pragma once
#include <QImage>
#include <QList>
#include <cstdint>
#include <vector>

namespace imaging::png {

// A picture prepared for a palette PNG: one byte per pixel, rows without
// padding. When grey is set the bytes are grey levels and there is no palette.
struct PalettePicture {
    std::vector<std::uint8_t> pixels;
    QList<QRgb> palette; // translucent entries first, so the tRNS chunk stays short
    bool grey = false;
};

// An RGB888 or ARGB32 picture with at most maxColours colours (2..256). The
// palette is exact when the picture has few enough colours (alpha included);
// otherwise it is quantised without dithering, alpha reduced to on/off with
// one entry kept for transparency. Two colours means black and white: a
// picture with more than two colours is dithered as every palette writer
// does it, translucent pixels as they show over white. A picture of
// at most 256 opaque grey levels asked for 256 colours comes back as grey.
// Throws ImagingError when no palette can be built.
PalettePicture palettePicture(const QImage& picture, int maxColours);

// An Indexed8 picture with its own colour table (widened to cover every
// index that occurs).
PalettePicture palettePictureFromIndexed8(const QImage& picture);

// True when every pixel of an ARGB32 picture is fully opaque.
bool isOpaque(const QImage& picture);

} // namespace imaging::png
