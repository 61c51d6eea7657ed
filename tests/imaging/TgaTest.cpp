#include "RasterCodecTestSupport.h"

#include "imaging/ByteIO.h"

using namespace imaging;
using namespace rastertest;
using testsupport::TempDir;

namespace {

QByteArray tgaHeader(int mapType, int type, int mapFirst, int mapLength, int mapBits, int width, int height, int depth,
                     int descriptor)
{
    QByteArray out;
    ByteWriter w(out);
    w.u8(0);
    w.u8(unsigned(mapType));
    w.u8(unsigned(type));
    w.u16le(unsigned(mapFirst));
    w.u16le(unsigned(mapLength));
    w.u8(unsigned(mapBits));
    w.u16le(0);
    w.u16le(0);
    w.u16le(unsigned(width));
    w.u16le(unsigned(height));
    w.u8(unsigned(depth));
    w.u8(unsigned(descriptor));
    return out;
}

} // namespace

TEST(Tga, RoundTripKeepsPixelsAtEveryWrittenDepth)
{
    struct Case {
        const char* name;
        QImage picture;
        EncodingParams params;
        int bitsPerPixel;
        QImage::Format decodedFormat;
    };
    const Case cases[] = {
        {"24-bit", testsupport::makePhotoLike(45, 31), depth(8, 3), 24, QImage::Format_RGB888},
        {"32-bit with alpha", withAlpha(33, 20), depth(8, 3), 32, QImage::Format_ARGB32},
        {"256 colours", fewColours(40, 25, 230), depth(8, 1), 8, QImage::Format_RGB888},
        {"indexed", fewColours(19, 7, 12).convertToFormat(QImage::Format_Indexed8), depth(8, 3), 8,
         QImage::Format_RGB888},
        {"black and white", blackWhite(30, 9), depth(1, 1), 8, QImage::Format_RGB888},
        {"flat colour (long runs)", fewColours(300, 4, 1), depth(8, 3), 24, QImage::Format_RGB888},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = encodePicture(c.picture, c.params, FileType::TGA);
        // The TGA 2.0 footer closes every file.
        EXPECT_TRUE(file.endsWith(QByteArray("TRUEVISION-XFILE.\0", 18)));
        const DecodedPicture d = decodeBytes(file, "x.tga");
        EXPECT_EQ(d.params.fileType, FileType::TGA);
        EXPECT_EQ(d.params.bitsPerPixel(), c.bitsPerPixel);
        EXPECT_EQ(d.params.typeDetail, QStringLiteral("RLE"));
        EXPECT_EQ(d.image.format(), c.decodedFormat);
        expectPixels(d.image, c.picture);
    }
    // A flat picture compresses to a small fraction of its raw size.
    EXPECT_LT(encodePicture(fewColours(300, 40, 1), depth(8, 3), FileType::TGA).size(), 300 * 40 * 3 / 20);
}

TEST(Tga, ReadsEveryOriginAndPixelLayout)
{
    struct Case {
        const char* name;
        QByteArray file;
        QImage expected;
    };
    std::vector<Case> cases;
    const QRgb a = qRgb(255, 0, 0), b = qRgb(0, 255, 0), c = qRgb(0, 0, 255), d = qRgb(255, 255, 255);
    // Pixels in file order for each origin; the picture is always  a b / c d.
    const struct Origin {
        const char* name;
        int descriptor;
        QRgb order[4];
    } origins[] = {
        {"bottom-left", 0x00, {c, d, a, b}},
        {"top-left", 0x20, {a, b, c, d}},
        {"bottom-right", 0x10, {d, c, b, a}},
        {"top-right", 0x30, {b, a, d, c}},
    };
    for (const auto& o : origins) {
        QByteArray f = tgaHeader(0, 2, 0, 0, 0, 2, 2, 24, o.descriptor);
        for (QRgb px : o.order) {
            f.append(char(qBlue(px)));
            f.append(char(qGreen(px)));
            f.append(char(qRed(px)));
        }
        cases.push_back({o.name, f, argbFrom({a, b, c, d}, 2)});
    }
    // 16-bit with the attribute bit as alpha: 0x7C00 red opaque, 0x03E0 green transparent.
    {
        QByteArray f = tgaHeader(0, 2, 0, 0, 0, 2, 1, 16, 0x21);
        f.append(QByteArray("\x00\xFC\xE0\x03", 4));
        cases.push_back({"16-bit with alpha bit", f, argbFrom({qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 0)}, 2)});
    }
    // 15-bit: the top bit means nothing.
    {
        QByteArray f = tgaHeader(0, 2, 0, 0, 0, 2, 1, 15, 0x20);
        f.append(QByteArray("\x1F\x80\x10\x42", 4)); // blue (top bit set), mid grey 0x4210
        cases.push_back({"15-bit", f, argbFrom({qRgb(0, 0, 255), qRgb(132, 132, 132)}, 2)});
    }
    // Colour map starting at index 5 with 16-bit entries, looked up by 16-bit indices, run-length coded.
    {
        QByteArray f = tgaHeader(1, 9, 5, 2, 16, 3, 1, 16, 0x20);
        f.append(QByteArray("\x1F\x00\xE0\x7F", 4)); // entry 5 blue, entry 6 yellow
        f.append(char(0x81));                        // run of 2 of index 6
        f.append(QByteArray("\x06\x00", 2));
        f.append(char(0x00));                        // 1 literal: index 5
        f.append(QByteArray("\x05\x00", 2));
        cases.push_back({"mapped, 16-bit indices", f, argbFrom({qRgb(255, 255, 0), qRgb(255, 255, 0), qRgb(0, 0, 255)}, 3)});
    }
    // Grey with alpha, a run crossing from the first row into the second.
    {
        QByteArray f = tgaHeader(0, 11, 0, 0, 0, 2, 2, 16, 0x28);
        f.append(char(0x82));
        f.append(QByteArray("\x40\x80", 2)); // three pixels grey 64, alpha 128
        f.append(char(0x00));
        f.append(QByteArray("\xFF\xFF", 2));
        cases.push_back({"grey with alpha, run across rows", f,
                         argbFrom({qRgba(64, 64, 64, 128), qRgba(64, 64, 64, 128), qRgba(64, 64, 64, 128), qRgba(255, 255, 255, 255)}, 2)});
    }
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        expectPixels(decodeBytes(t.file, "x.tga").image, t.expected);
    }
}

TEST(Tga, AlphaThatMeansNothingIsIgnored)
{
    // 32-bit pixels whose alpha bytes are all zero: a writer that did not fill them.
    QByteArray zero = tgaHeader(0, 2, 0, 0, 0, 2, 1, 32, 0x28);
    zero.append(QByteArray("\x10\x20\x30\x00\x40\x50\x60\x00", 8));
    DecodedPicture d = decodeBytes(zero, "x.tga");
    EXPECT_EQ(d.image.format(), QImage::Format_RGB888);
    expectPixels(d.image, argbFrom({qRgb(0x30, 0x20, 0x10), qRgb(0x60, 0x50, 0x40)}, 2));
}

TEST(Tga, TheExtensionAreaSaysWhetherTheFourthByteIsAlpha)
{
    // One 32-bit pixel whose fourth byte is 5, and an extension area of
    // every attribute type: "no alpha" is believed; alpha of the undefined
    // kinds is used as ImageMagick uses it, since the pixels carry it.
    const struct {
        int attributes;
        bool alpha;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        QByteArray ext = tgaHeader(0, 2, 0, 0, 0, 1, 1, 32, 0x28);
        ext.append(QByteArray("\x10\x20\x30\x05", 4));
        const int extOffset = int(ext.size());
        QByteArray area(495, '\0');
        area[0] = char(495 & 0xFF);
        area[1] = char(495 >> 8);
        area[494] = char(c.attributes);
        ext.append(area);
        QByteArray footer;
        ByteWriter fw(footer);
        fw.u32le(std::uint32_t(extOffset));
        fw.u32le(0);
        fw.bytes("TRUEVISION-XFILE.\0", 18);
        ext.append(footer);
        const DecodedPicture d = decodeBytes(ext, "x.tga");
        EXPECT_EQ(d.image.format(), c.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
        EXPECT_EQ(d.image.pixel(0, 0), c.alpha ? qRgba(0x30, 0x20, 0x10, 5) : qRgb(0x30, 0x20, 0x10));
    }
}

TEST(Tga, AlphaInThePixelsIsUsedWhateverTheAttributeBitsSay)
{
    // Descriptors with no attribute bits (top-left origin only), true colour
    // and a colour map of 32-bit entries.
    QByteArray truecolour = tgaHeader(0, 2, 0, 0, 0, 2, 1, 32, 0x20);
    truecolour.append(QByteArray("\x10\x20\x30\x80\x40\x50\x60\xFF", 8));
    QByteArray mapped = tgaHeader(1, 1, 0, 2, 32, 2, 1, 8, 0x20);
    mapped.append(QByteArray("\x10\x20\x30\x80\x40\x50\x60\xFF", 8));
    mapped.append(QByteArray("\x01\x00", 2));
    const QRgb half = qRgba(0x30, 0x20, 0x10, 0x80), opaque = qRgb(0x60, 0x50, 0x40);
    const std::pair<QByteArray, QImage> cases[] = {{truecolour, argbFrom({half, opaque}, 2)},
                                                   {mapped, argbFrom({opaque, half}, 2)}};
    for (const auto& [file, expected] : cases) {
        const DecodedPicture d = decodeBytes(file, "x.tga");
        EXPECT_EQ(d.image.format(), QImage::Format_ARGB32);
        expectPixels(d.image, expected);
    }
}

TEST(Tga, ProbeIsOnlyAPlausibilityCheck)
{
    const QByteArray tga = encodePicture(testsupport::makePhotoLike(8, 8), depth(8, 3), FileType::TGA);
    // Without an extension a plausible header is enough...
    EXPECT_EQ(decodeBytes(tga, "noname").params.fileType, FileType::TGA);
    // ...but text is no Targa file.
    EXPECT_THROW(decodeBytes(QByteArray("Hello, this is plain text and not a picture."), "noname"), ImagingError);
}

TEST(Tga, DamagedFilesGiveAClearError)
{
    const QByteArray good = encodePicture(testsupport::makePhotoLike(64, 48), depth(8, 3), FileType::TGA);
    expectTruncationFails(good, "x.tga", {0.005, 0.5, 0.9});
    QByteArray badIndex = tgaHeader(1, 1, 0, 2, 24, 2, 1, 8, 0);
    badIndex.append(QByteArray(6, '\x10'));
    badIndex.append(QByteArray("\x01\x07", 2)); // index 7 is not in the two-entry map
    EXPECT_THROW(decodeBytes(badIndex, "x.tga"), ImagingError);
    QByteArray huge = tgaHeader(0, 10, 0, 0, 0, 65535, 65535, 24, 0);
    huge.append(QByteArray(4000, char(0xFF)));
    EXPECT_THROW(decodeBytes(huge, "x.tga"), ImagingError);
}

TEST(Tga, ImageMagickReadsWhatWeWrite)
{
    TempDir dir;
    const struct {
        const char* name;
        QImage picture;
        EncodingParams params;
    } cases[] = {
        {"24.tga", testsupport::makePhotoLike(45, 31), depth(8, 3)},
        {"32.tga", withAlpha(33, 20), depth(8, 3)},
        {"8.tga", fewColours(40, 25, 230), depth(8, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(c.name);
        ASSERT_TRUE(writePicture(c.picture, c.params, path));
        expectPixels(magickDecodeOriented(path), c.picture);
    }
}

TEST(Tga, ReadsWhatImageMagickWrites)
{
    TempDir dir;
    const QString photo = savePng(dir, "photo.png", testsupport::makePhotoLike(37, 23));
    const QString alpha = savePng(dir, "alpha.png", withAlpha(37, 23));
    const struct {
        const char* name;
        QStringList args;
        int bitsPerPixel;
    } cases[] = {
        // ImageMagick 6 writes its rows as they are in memory and only sets the
        // origin bit from the orientation it records: flipping first gives a
        // true bottom-left file.
        {"rle.tga", {photo, "-flip", "-orient", "BottomLeft", "-compress", "RLE"}, 24},
        {"raw.tga", {photo, "-flip", "-orient", "BottomLeft", "-compress", "None"}, 24},
        {"mapped.tga", {photo, "-flip", "-orient", "BottomLeft", "-type", "Palette"}, 8},
        {"topleft.tga", {photo, "-orient", "TopLeft"}, 24},
        {"grey.tga", {photo, "-orient", "TopLeft", "-type", "Grayscale"}, 8},
        {"alpha.tga", {alpha, "-flip", "-orient", "BottomLeft"}, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(c.name);
        ASSERT_TRUE(magick(QStringList(c.args) << path));
        const DecodedPicture d = readPicture(path);
        EXPECT_EQ(d.params.bitsPerPixel(), c.bitsPerPixel);
        expectPixels(d.image, magickDecodeOriented(path));
    }
}
