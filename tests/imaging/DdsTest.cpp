#include "RasterCodecTestSupport.h"

#include "imaging/ByteIO.h"

using namespace imaging;
using namespace rastertest;
using testsupport::TempDir;

namespace {

// The 128-byte header: magic, DDS_HEADER with its pixel format.
QByteArray ddsHeader(int width, int height, std::uint32_t pfFlags, const char* fourCC, int bitCount,
                     std::uint32_t r = 0, std::uint32_t g = 0, std::uint32_t b = 0, std::uint32_t a = 0)
{
    QByteArray out;
    ByteWriter w(out);
    w.bytes("DDS ", 4);
    w.u32le(124);
    w.u32le(0x1007);
    w.u32le(std::uint32_t(height));
    w.u32le(std::uint32_t(width));
    w.zeros(4 * 3 + 4 * 11);
    w.u32le(32);
    w.u32le(pfFlags);
    w.bytes(fourCC ? fourCC : "\0\0\0\0", 4);
    w.u32le(std::uint32_t(bitCount));
    w.u32le(r);
    w.u32le(g);
    w.u32le(b);
    w.u32le(a);
    w.zeros(20);
    return out;
}

} // namespace

TEST(Dds, DecodesCompressedBlocks)
{
    // One DXT1 block in three-colour mode (c0 <= c1): index 3 is transparent black.
    // c0 = pure red (0xF800), c1 = white (0xFFFF); indices per row: 0 1 2 3.
    const QByteArray dxt1Block = bytes("\x00\xF8\xFF\xFF\xE4\xE4\xE4\xE4");
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255), mid = qRgb(255, 128, 128);
    // A 3x2 picture cuts the block: only its top-left part is used.
    const QByteArray dxt1 = ddsHeader(3, 2, 0x4, "DXT1", 0) + dxt1Block;

    // DXT5: alpha endpoints 255 and 0 with 3-bit indices 0,1,2,...; colour block in four-colour mode.
    // Colour c0 = white, c1 = black, all indices 0 -> white. Alpha indices for the first row: 0 1 2 3.
    QByteArray dxt5Block = bytes("\xFF\x00");
    // 3-bit indices 0,1,2,3 (first row), then zeros: bits 000 001 010 011 -> 0b011010001000 = 0x688.
    dxt5Block += bytes("\x88\x06\x00\x00\x00\x00");
    dxt5Block += bytes("\xFF\xFF\x00\x00\x00\x00\x00\x00");
    const QByteArray dxt5 = ddsHeader(4, 1, 0x4, "DXT5", 0) + dxt5Block;

    // DXT3: explicit 4-bit alpha 0, 5, 10, 15 in the first row.
    QByteArray dxt3Block = bytes("\x50\xFA");
    dxt3Block += QByteArray(6, '\0');
    dxt3Block += bytes("\x00\x00\x00\x00\x00\x00\x00\x00"); // black
    const QByteArray dxt3 = ddsHeader(4, 1, 0x4, "DXT3", 0) + dxt3Block;

    struct Case {
        const char* name;
        QByteArray file;
        QImage expected;
        const char* detail;
    };
    const Case cases[] = {
        {"DXT1 with transparent black", dxt1, argbFrom({red, white, mid, red, white, mid}, 3), "DXT1"},
        {"DXT1, transparent index", ddsHeader(4, 1, 0x4, "DXT1", 0) + bytes("\x00\xF8\xFF\xFF\xFF\x00\x00\x00"),
         argbFrom({qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 0)}, 4), "DXT1"},
        // Alpha codes with a0 > a1: 255, 0, then (6*255 + 0)/7 = 219, (5*255)/7 = 182.
        {"DXT5", dxt5, argbFrom({qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 0), qRgba(255, 255, 255, 219), qRgba(255, 255, 255, 182)}, 4), "DXT5"},
        {"DXT3", dxt3, argbFrom({qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 85), qRgba(0, 0, 0, 170), qRgba(0, 0, 0, 255)}, 4), "DXT3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPicture d = decodeBytes(c.file, "x.dds", ReadScope::Editor);
        EXPECT_EQ(d.params.fileType, FileType::DDS);
        EXPECT_EQ(d.params.typeDetail, QString::fromLatin1(c.detail));
        expectPixels(d.image, c.expected);
    }
    // The transparent entry of three-colour mode never shows in a block of four colours.
    EXPECT_FALSE(decodeBytes(ddsHeader(4, 4, 0x4, "DXT1", 0) + bytes("\xFF\xFF\x00\xF8\xE4\xE4\xE4\xE4"), "x.dds",
                             ReadScope::Editor).image.hasAlphaChannel());
}

TEST(Dds, DecodesUncompressedMasks)
{
    struct Case {
        const char* name;
        QByteArray file;
        QImage expected;
    };
    const Case cases[] = {
        {"24-bit BGR", ddsHeader(2, 1, 0x40, nullptr, 24, 0xFF0000, 0xFF00, 0xFF) + bytes("\x01\x02\x03\x04\x05\x06"),
         argbFrom({qRgb(3, 2, 1), qRgb(6, 5, 4)}, 2)},
        {"32-bit with alpha", ddsHeader(1, 1, 0x41, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) + bytes("\x10\x20\x30\x40"),
         argbFrom({qRgba(0x30, 0x20, 0x10, 0x40)}, 1)},
        {"32-bit, alpha mask without the alpha flag", ddsHeader(1, 1, 0x40, nullptr, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000) + bytes("\x10\x20\x30\x40"),
         argbFrom({qRgb(0x10, 0x20, 0x30)}, 1)},
        {"16-bit 5-6-5", ddsHeader(2, 1, 0x40, nullptr, 16, 0xF800, 0x07E0, 0x001F) + bytes("\x00\xF8\x1F\x00"),
         argbFrom({qRgb(255, 0, 0), qRgb(0, 0, 255)}, 2)},
        {"8-bit luminance", ddsHeader(2, 1, 0x20000, nullptr, 8, 0xFF) + bytes("\x00\x80"),
         argbFrom({qRgb(0, 0, 0), qRgb(128, 128, 128)}, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPicture d = decodeBytes(c.file, "x.dds", ReadScope::Editor);
        EXPECT_EQ(d.params.typeDetail, QStringLiteral("Uncompressed"));
        EXPECT_EQ(d.image.hasAlphaChannel(), c.expected.pixelColor(0, 0).alpha() != 255);
        expectPixels(d.image, c.expected);
    }
}

TEST(Dds, OnlyTheEditorReadsIt)
{
    const QByteArray file = ddsHeader(1, 1, 0x40, nullptr, 24, 0xFF0000, 0xFF00, 0xFF) + bytes("\x01\x02\x03");
    EXPECT_THROW(decodeBytes(file, "x.dds", ReadScope::Orvane), ImagingError);
    EXPECT_EQ(decodeBytes(file, "x.dds", ReadScope::Editor).params.fileType, FileType::DDS);
}

TEST(Dds, DamagedOrUnsupportedFilesGiveAClearError)
{
    const QByteArray bad[] = {
        ddsHeader(8, 8, 0x4, "DXT1", 0) + QByteArray(31, '\0'),                  // one block short
        ddsHeader(8, 8, 0x4, "ATI2", 0) + QByteArray(64, '\0'),                  // unsupported compression
        ddsHeader(2, 2, 0x40, nullptr, 12, 0xF00, 0xF0, 0xF) + QByteArray(8, 0), // odd bit count
        ddsHeader(2, 2, 0x40, nullptr, 32) + QByteArray(16, '\0'),               // no masks
        ddsHeader(0, 2, 0x40, nullptr, 24, 0xFF0000, 0xFF00, 0xFF),               // empty picture
        ddsHeader(65536, 65536, 0x4, "DXT5", 0) + QByteArray(64, '\0'),          // far too large
        ddsHeader(2, 2, 0x40, nullptr, 24).left(100),                           // header cut off
    };
    for (const QByteArray& b : bad)
        EXPECT_THROW(decodeBytes(b, "x.dds", ReadScope::Editor), ImagingError);
}

TEST(Dds, ReadsWhatImageMagickWrites)
{
    TempDir dir;
    const QString photo = savePng(dir, "photo.png", testsupport::makePhotoLike(37, 23));
    const QString alpha = savePng(dir, "alpha.png", withAlpha(37, 23));
    const struct {
        const char* name;
        QStringList args;
        const char* detail;
        bool alpha;
        int tolerance; // block compression: interpolation rounding may differ by a step
    } cases[] = {
        {"dxt1.dds", {photo, "-define", "dds:compression=dxt1"}, "DXT1", false, 2},
        // ImageMagick writes DXT1 and DXT5 only (it turns a request for DXT3 into DXT5).
        {"dxt5.dds", {alpha, "-define", "dds:compression=dxt5"}, "DXT5", true, 2},
        {"rgb.dds", {photo, "-define", "dds:compression=none"}, "Uncompressed", false, 0},
        {"rgba.dds", {alpha, "-define", "dds:compression=none"}, "Uncompressed", true, 0},
        {"mipmaps.dds", {photo, "-define", "dds:compression=dxt1", "-define", "dds:mipmaps=3"}, "DXT1", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(c.name);
        ASSERT_TRUE(magick(QStringList(c.args) << path));
        const DecodedPicture d = readPicture(path, ReadScope::Editor);
        EXPECT_EQ(d.params.typeDetail, QString::fromLatin1(c.detail));
        EXPECT_EQ(d.image.hasAlphaChannel(), c.alpha);
        expectPixels(d.image, testsupport::magickDecode(path), c.tolerance);
    }
}
