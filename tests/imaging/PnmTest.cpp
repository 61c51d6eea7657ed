/*
 * Checks reading and writing of the Netpbm formats from both sides. Pictures built in memory are
 * encoded and decoded again, hand-written byte strings pin down how headers and samples are read,
 * and ImageMagick serves as an independent reader and writer. The tests share no state: each one
 * builds its own inputs, most of them in a table that a loop runs through, with the case name or
 * the input itself attached to a failure. PAM, PFM and malformed headers are decoded with
 * ReadScope::Editor, as are the files ImageMagick writes.
 */
#include "RasterCodecTestSupport.h"

#include <cstring>

using namespace imaging;
using namespace rastertest;
using testsupport::TempDir;

namespace {

// Packs each float as four bytes in the requested order. Shifting the bit pattern makes the result
// independent of the host: 1.0f is 0x3F800000, which gives 00 00 80 3F for little-endian and 3F 80
// 00 00 for big-endian.
QByteArray floats(std::initializer_list<float> values, bool littleEndian)
{
    QByteArray out;
    for (float f : values) {
        std::uint32_t bits;
        // Copies the bit pattern; converting the value to an integer would turn 0.5 into 0.
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i)
            out.append(char(littleEndian ? (bits >> (8 * i)) & 0xFF : (bits >> (8 * (3 - i))) & 0xFF));
    }
    return out;
}

} // namespace

TEST(Pnm, WritesTheKindThatFitsTheDepth)
{
    // Ends up with equal channels in an RGB888 picture. The pixel format no longer says grey, so
    // the P5 case passes only if the encoder judges by the colours.
    QImage grey = fewColours(23, 9, 40);
    grey.convertTo(QImage::Format_Grayscale8);
    grey.convertTo(QImage::Format_RGB888);
    struct Case {
        const char* name;
        QImage picture;
        EncodingParams params;
        const char* magic;
        // Depth as read back, not as requested: the colour palette case asks for one 8-bit sample,
        // but PPM has no palette, so the file returns 24.
        int bitsPerPixel;
    };
    const Case cases[] = {
        {"black and white", blackWhite(37, 5), depth(1, 1), "P4", 1},
        {"grey palette", grey, depth(8, 1), "P5", 8},
        {"colour palette", fewColours(23, 9, 40), depth(8, 1), "P6", 24},
        {"true colour", testsupport::makePhotoLike(31, 17), depth(8, 3), "P6", 24},
        {"grey in true colour", grey, depth(8, 3), "P6", 24},
        {"alpha dropped", withAlpha(12, 6), depth(8, 3), "P6", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = encodePicture(c.picture, c.params, FileType::PXM);
        EXPECT_TRUE(file.startsWith(c.magic));
        const DecodedPicture d = decodeBytes(file, "x.pxm");
        EXPECT_EQ(d.params.fileType, FileType::PXM);
        EXPECT_EQ(d.params.bitsPerPixel(), c.bitsPerPixel);
        expectPixels(d.image, c.picture);
    }
}

TEST(Pnm, ReadsPlainAndRawHeadersWithCommentsAnywhere)
{
    const QRgb k = qRgb(0, 0, 0), w = qRgb(255, 255, 255);
    struct Case {
        const char* name;
        QByteArray file;
        QImage expected;
        // Bits per sample are those that maxval needs: 15 gives 4, 100 gives 7 and 1023 gives 10.
        int bitsPerSample, samplesPerPixel;
    };
    // In bitmaps 1 is black, and a raw row fills its bytes from the top bit: 0xA0 is 1010 0000, so
    // the three pixels are black, white, black. Other samples are scaled by 255/maxval and
    // rounded: 50 of 100 gives 127.5, hence 128, and 512 of 1023 gives 127.6, also 128. With a
    // maxval above 255 a raw sample takes two bytes, high byte first.
    const Case cases[] = {
        {"plain bitmap, digits run together", bytes("P1\n# made by hand\n3 2\n010\n1 1\n0"), argbFrom({w, k, w, k, k, w}, 3), 1, 1},
        {"raw bitmap", bytes("P4 #c\n3 1\n\xA0"), argbFrom({k, w, k}, 3), 1, 1},
        {"plain grey, maxval 15", QByteArray("P2\n2 #width\n1\n# maxval next\n15\n0 15"), argbFrom({k, w}, 2), 4, 1},
        {"plain colour, value above maxval clamps", QByteArray("P3 1 1 100 50 100 250"), argbFrom({qRgb(128, 255, 255)}, 1), 7, 3},
        {"raw grey", bytes("P5\n2 1\n255\n\x10\xF0"), argbFrom({qRgb(16, 16, 16), qRgb(240, 240, 240)}, 2), 8, 1},
        {"raw colour, 16 bits", bytes("P6 1 1 65535\n\xFF\xFF\x80\x00\x00\x00"), argbFrom({qRgb(255, 128, 0)}, 1), 16, 3},
        {"raw colour, maxval 1023", bytes("P6 1 1 1023\n\x03\xFF\x02\x00\x00\x01"), argbFrom({qRgb(255, 128, 0)}, 1), 10, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPicture d = decodeBytes(c.file, "x.ppm");
        EXPECT_EQ(d.params.bitsPerSample, c.bitsPerSample);
        EXPECT_EQ(d.params.samplesPerPixel, c.samplesPerPixel);
        expectPixels(d.image, c.expected);
    }
}

TEST(Pnm, ReadsArbitraryAndFloatMapsForTheEditor)
{
    struct Case {
        const char* name;
        QByteArray file;
        QImage expected;
        // Follows the tuple type, not the pixel values: the GRAYSCALE_ALPHA pixel is fully opaque
        // and still has to come with an alpha channel.
        bool alpha;
    };
    // In the colour PFM the first three floats are the bottom row, 0, 0.5 and 1, read as 0, 128
    // and 255. The next three are the top row: 2 clamps to 255, while -1 and NaN both become 0.
    // BLACKANDWHITE uses 1 for white, the reverse of P1 and P4.
    const Case cases[] = {
        {"PAM RGB_ALPHA",
         bytes("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\x10\x20\x30\x40\xFF\x00\x00\xFF"),
         argbFrom({qRgba(16, 32, 48, 64), qRgba(255, 0, 0, 255)}, 2), true},
        {"PAM GRAYSCALE_ALPHA, 16 bits",
         bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 65535\n# note\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x80\x00\xFF\xFF"),
         argbFrom({qRgba(128, 128, 128, 255)}, 1), true},
        {"PAM BLACKANDWHITE (1 is white)",
         bytes("P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x01\x00\x01"),
         argbFrom({qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)}, 3), false},
        // Rows from the bottom up; a negative scale means little-endian; values clamp to 0..1.
        {"PFM colour, little-endian",
         QByteArray("PF\n1 2\n-1.0\n") + floats({0.0f, 0.5f, 1.0f, 2.0f, -1.0f, std::nanf("")}, true),
         argbFrom({qRgb(255, 0, 0), qRgb(0, 128, 255)}, 1), false},
        {"PFM grey, big-endian", QByteArray("Pf\n2 1\n1.0\n") + floats({0.25f, 1.0f}, false),
         argbFrom({qRgb(64, 64, 64), qRgb(255, 255, 255)}, 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPicture d = decodeBytes(c.file, "x.pam", ReadScope::Editor);
        EXPECT_EQ(d.image.hasAlphaChannel(), c.alpha);
        expectPixels(d.image, c.expected);
    }
}

TEST(Pnm, DamagedFilesGiveAClearError)
{
    const QByteArray good = encodePicture(testsupport::makePhotoLike(40, 30), depth(8, 3), FileType::PXM);
    // The sample data alone is 40 * 30 * 3 = 3600 bytes, so the smallest fraction falls within the
    // header and the other two within the samples.
    expectTruncationFails(good, "x.ppm", {0.001, 0.5, 0.99});
    // The last entry announces 60000 * 60000 * 3 bytes, about 10.8 GB and more than 32 bits can
    // count, yet only two bytes follow; it has to end in an ImagingError like the others, not in a
    // failed allocation.
    const char* bad[] = {
        "P6\n",                          // no size
        "P6 0 5 255\n",                  // empty picture
        "P5 2 2 0\n\x00\x00\x00\x00",    // maxval 0
        "P5 2 2 70000\n",                // maxval too large
        "P3 1 1 255 1 2",                // a sample missing
        "P1 2 1 0 7",                    // not a bit
        "P6 99999999999 1 255\n",        // a number past any limit
        "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\n", // no ENDHDR
        "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\x01", // depth too small for RGB
        "PF\n1 1\nzero\n",               // no scale
        "P6 60000 60000 255\n\x01\x02",  // size far beyond the data
    };
    for (const char* b : bad)
        EXPECT_THROW(decodeBytes(QByteArray(b), "x.ppm", ReadScope::Editor), ImagingError) << b;
}

TEST(Pnm, ImageMagickReadsWhatWeWrite)
{
    TempDir dir;
    const struct {
        const char* name;
        QImage picture;
        EncodingParams params;
    } cases[] = {
        {"a.pbm", blackWhite(37, 5), depth(1, 1)},
        {"a.pgm", inverted(inverted(blackWhite(9, 9))).convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB888), depth(8, 1)},
        {"a.ppm", testsupport::makePhotoLike(31, 17), depth(8, 3)},
        {"a.pxm", testsupport::makePhotoLike(12, 7), depth(8, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(c.name);
        // A failed assertion leaves the whole test, so the remaining cases do not run either.
        ASSERT_TRUE(writePicture(c.picture, c.params, path));
        // ImageMagick knows no format by the extension .pxm, so the prefix tells it to read that
        // file as PPM.
        expectPixels(testsupport::magickDecode(path.endsWith(".pxm") ? "ppm:" + path : path), c.picture);
    }
}

TEST(Pnm, ReadsWhatImageMagickWrites)
{
    TempDir dir;
    const QString photo = savePng(dir, "photo.png", testsupport::makePhotoLike(37, 23));
    const QString alpha = savePng(dir, "alpha.png", withAlpha(37, 23));
    // The extension of the output path selects the format ImageMagick writes. "-compress none"
    // asks for the plain text variant, and without it the samples are raw. The expected depth
    // counts all samples: three of 16 bits make 48, four of 8 make 32 and three 32-bit floats make
    // 96.
    const struct {
        const char* name;
        QStringList args;
        int bitsPerPixel;
    } cases[] = {
        {"plain.pbm", {photo, "-threshold", "50%", "-compress", "none"}, 1},
        {"plain.pgm", {photo, "-colorspace", "Gray", "-compress", "none"}, 8},
        {"plain.ppm", {photo, "-compress", "none"}, 24},
        {"raw.pbm", {photo, "-threshold", "50%"}, 1},
        {"raw.pgm", {photo, "-colorspace", "Gray"}, 8},
        {"raw.ppm", {photo}, 24},
        {"wide.ppm", {photo, "-depth", "16"}, 48},
        {"alpha.pam", {alpha}, 32},
        {"float.pfm", {photo}, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(c.name);
        ASSERT_TRUE(magick(QStringList(c.args) << path));
        const DecodedPicture d = readPicture(path, ReadScope::Editor);
        EXPECT_EQ(d.params.bitsPerPixel(), c.bitsPerPixel);
        // Compares two readings of the same file. The source picture would not do, since
        // thresholding and grey conversion change its pixels.
        expectPixels(d.image, testsupport::magickDecode(path));
    }
}
