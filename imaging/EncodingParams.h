#pragma once
#include "FileType.h"
#include "Metadata.h"

#include <QString>

namespace imaging {

// TIFF compression schemes. The first seven are the Output page's choices in
// their order; the others can be reported by the reader (and are written back
// when the source's own compression is kept).
enum class TiffCompression : int {
    None = 0,
    CcittRle = 1,    // modified Huffman, scheme 2
    G3Fax1D = 2,     // scheme 3
    G3Fax2D = 3,     // scheme 3 with the 2-D option
    G4Fax = 4,       // scheme 4
    Lzw = 5,         // scheme 5
    PackBits = 6,    // scheme 32773
    Deflate = 7,     // scheme 8 / 32946
    Jpeg = 8,        // scheme 7
};

// PDF page picture compression, in the order of the Output page's choices.
enum class PdfCompression : int {
    None = 0,
    RunLength = 1,
    G4Fax = 2,
    G3Fax2D = 3,
    Jpeg = 4,
    Lzw = 5,
};

// What travels with a picture from the reader to the writer. Reading replaces
// all of it; the stages and the Output page change some of it.
struct EncodingParams {
    FileType fileType = FileType::Unknown;
    int width = 0;
    int height = 0;
    int dpiX = 0;  // 0 when the file carries none
    int dpiY = 0;
    // The colour depth: as read, the file's own; as written, 1 x 1 black and
    // white, 2..8 x 1 a palette of 2^bits colours, otherwise true colour.
    int bitsPerSample = 8;
    int samplesPerPixel = 3;
    int jpegQuality = 80;      // 1..100; for a read JPEG, the estimate from its tables
    int pngCompression = -1;   // 0..9, -1 = zlib's default
    TiffCompression tiffCompression = TiffCompression::None;
    PdfCompression pdfCompression = PdfCompression::Jpeg;
    bool progressive = false;  // JPEG progressive, PNG/GIF interlaced
    int webpQuality = 75;      // 0..100 for lossy WebP (libwebp's own default)
    bool webpLossless = false; // for a read WebP: the file is lossless
    int avifQuality = 50;      // 0..100 (libheif's own default)
    int avifSpeed = 6;         // 0 slowest and smallest .. 9 fastest (libheif's own default)
    QString typeDetail;        // words of the type description: "YCbCr", "LZW", "Interlaced", ...
    Metadata metadata;

    int bitsPerPixel() const { return bitsPerSample * samplesPerPixel; }
    // The number of palette entries a writer should use, or 0 for true colour.
    int paletteColors() const
    {
        if (samplesPerPixel != 1)
            return 0;
        const int bits = bitsPerSample < 1 ? 1 : (bitsPerSample > 8 ? 8 : bitsPerSample);
        return 1 << bits;
    }
};

} // namespace imaging
