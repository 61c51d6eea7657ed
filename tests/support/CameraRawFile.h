#pragma once
// A real colour-filter-array DNG, written with libtiff, for the tests of the
// camera RAW reader and of what the run does with such files.
#include <QString>

#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace testsupport {

// What the camera records of a neutral surface (the as-shot neutral): a
// sensor much less sensitive to red and blue than to green.
inline constexpr float kNeutral[3] = {0.5f, 1.0f, 0.75f};
inline constexpr int kWhite = 4095;

// The scene, in white-balanced camera colours: grey top left, red top right,
// green bottom left, blue bottom right.
inline void sceneAt(int x, int y, int w, int h, float rgb[3])
{
    const bool right = x >= w / 2, bottom = y >= h / 2;
    static const float kColours[4][3] = {{0.45f, 0.45f, 0.45f}, {0.8f, 0.12f, 0.1f}, {0.1f, 0.7f, 0.12f}, {0.1f, 0.12f, 0.8f}};
    const float* c = kColours[(bottom ? 2 : 0) + (right ? 1 : 0)];
    for (int i = 0; i < 3; ++i)
        rgb[i] = c[i];
}

struct DngOptions {
    int width = 128;
    int height = 96;
    int orientation = 1;
};

// An RGGB mosaic of the scene, 12 bits in 16-bit samples, with the camera
// matrix that makes camera colours linear sRGB.
inline bool writeDng(const QString& path, const DngOptions& o)
{
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!t)
        return false;
    static const std::uint8_t version[4] = {1, 4, 0, 0};
    static const std::uint16_t patternDim[2] = {2, 2};
    static const std::uint8_t pattern[4] = {0, 1, 1, 2};
    // XYZ (D65) to linear sRGB.
    static const float matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};
    const std::uint32_t white = kWhite;
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, o.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, o.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 32803);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, o.orientation);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, o.height);
    TIFFSetField(t, TIFFTAG_MAKE, "Orvane");
    TIFFSetField(t, TIFFTAG_MODEL, "Test Sensor");
    TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, patternDim);
    TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern);
    TIFFSetField(t, TIFFTAG_DNGVERSION, version);
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Orvane Test Sensor");
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, kNeutral);
    TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<std::uint16_t> row(std::size_t(o.width));
    bool ok = true;
    for (int y = 0; y < o.height && ok; ++y) {
        for (int x = 0; x < o.width; ++x) {
            const int channel = (y % 2) + (x % 2);  // R at even/even, G, B at odd/odd
            float rgb[3];
            sceneAt(x, y, o.width, o.height, rgb);
            row[std::size_t(x)] = std::uint16_t(rgb[channel] * kNeutral[channel] * kWhite + 0.5f);
        }
        ok = TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

} // namespace testsupport
