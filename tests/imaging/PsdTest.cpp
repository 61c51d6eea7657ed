/*
 * Tests reading and writing of Photoshop files from three sides: our writer against our reader,
 * small files built byte by byte against known pixels, and both directions against ImageMagick.
 * The hand-built files come from psdFile, which lays out the sections in their fixed order, with
 * resource making the blocks for its resource section. They reach colour modes, depths and kinds
 * of damage that our own writer is not asked for here. Damaged input has to end in an
 * ImagingError, not in a picture.
 */
#include "RasterCodecTestSupport.h"
#include "support/MetadataFixtures.h"

#include "imaging/ByteIO.h"
#include <QtEndian>

using namespace imaging;
using namespace rastertest;
using testsupport::TempDir;

namespace {

// A layer-less Photoshop file of our own making around the given image data.
QByteArray psdFile(int channels, int width, int height, int depthBits, int mode, const QByteArray& modeData,
                   const QByteArray& resources, std::int16_t layerCount, const QByteArray& imageData)
{
    // The numbers are big-endian and each variable section is preceded by its length. The lengths
    // are taken from the data given, so a caller can damage a section's content while the frame
    // around it stays consistent.
    QByteArray out;
    ByteWriter w(out);
    w.bytes("8BPS", 4);
    w.u16be(1);
    w.zeros(6);
    w.u16be(unsigned(channels));
    // The height comes before the width in this header.
    w.u32be(std::uint32_t(height));
    w.u32be(std::uint32_t(width));
    w.u16be(unsigned(depthBits));
    w.u16be(unsigned(mode));
    w.u32be(std::uint32_t(modeData.size()));
    w.bytes(modeData);
    w.u32be(std::uint32_t(resources.size()));
    w.bytes(resources);
    if (layerCount == 0) {
        w.u32be(0);
    } else {
        // The section holds six bytes: a four-byte length of 2 for the layer information, then the
        // two-byte layer count itself. A count of -1 is written as FF FF; the minus sign marks the
        // first extra channel as the transparency of the merged picture.
        w.u32be(6);
        w.u32be(2);
        w.u16be(std::uint16_t(layerCount));
    }
    // The caller's data begins with the two-byte compression code, 0 for raw and 1 for run-length,
    // so a test can also give a code that is not supported.
    w.bytes(imageData);
    return out;
}

// Builds one resource block with an empty name, written as two zero bytes. The size field counts
// the data without the padding byte: three bytes of data give a size of 3 but a block of 12 + 3 +
// 1 = 16 bytes.
QByteArray resource(std::uint16_t id, const QByteArray& data)
{
    QByteArray out;
    ByteWriter w(out);
    w.bytes("8BIM", 4);
    w.u16be(id);
    w.u16be(0);
    w.u32be(std::uint32_t(data.size()));
    w.bytes(data);
    // Blocks start at even offsets; without the extra zero the reader would look for the next
    // signature one byte too early.
    if (data.size() & 1)
        w.u8(0);
    return out;
}

} // namespace

TEST(Psd, RoundTripKeepsPixelsResolutionAndMetadata)
{
    EncodingParams params = depth(8, 3, 300);
    // Different values for the two directions show up a swap of them.
    params.dpiY = 150;
    // A real profile of odd length: one byte more, and its header says so.
    QByteArray icc = testsupport::adobeRgbProfile() + 'x';
    qToBigEndian<quint32>(quint32(icc.size()), icc.data());
    params.metadata.icc = icc;
    params.metadata.xmp = QByteArray("<x:xmpmeta/>");
    params.metadata.iptc = bytes("\x1C\x02\x00\x00\x02\x00\x04");
    // The length is given because the text contains zero bytes, at which the plain constructor
    // would stop.
    params.metadata.exif = QByteArray("MM\0*\0\0\0\x08", 8);
    struct Case {
        const char* name;
        QImage picture;
    };
    // The second picture is 400 pixels wide, while a run-length packet covers at most 128 of them,
    // so each of its rows needs at least four packets per channel.
    const Case cases[] = {
        {"photo", testsupport::makePhotoLike(61, 37)},
        {"flat colour, long runs", fewColours(400, 3, 1)},
        {"black and white becomes RGB", blackWhite(30, 10)},
        {"alpha is dropped", withAlpha(20, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = encodePicture(c.picture, params, FileType::PSD);
        const DecodedPicture d = decodeBytes(file, "x.psd");
        EXPECT_EQ(d.params.fileType, FileType::PSD);
        EXPECT_EQ(d.params.bitsPerPixel(), 24);
        EXPECT_EQ(d.params.typeDetail, QStringLiteral("RLE"));
        EXPECT_EQ(d.params.dpiX, 300);
        EXPECT_EQ(d.params.dpiY, 150);
        // The profile has an odd length, so its block is padded. If the padding byte came back as
        // part of the profile, this comparison would fail.
        EXPECT_EQ(d.params.metadata, params.metadata);
        EXPECT_FALSE(d.image.hasAlphaChannel());
        expectPixels(d.image, c.picture);
    }
}

TEST(Psd, ReadsEveryColourModeOfTheComposite)
{
    struct Case {
        const char* name;
        QByteArray file;
        QImage expected;
        int bitsPerSample, samplesPerPixel;
    };
    // The table is stored by channel: 256 reds, then 256 greens, then 256 blues. Entry 2 therefore
    // has its green at 256 + 2.
    QByteArray palette(768, '\0');
    palette[1] = char(200);       // entry 1 red
    palette[256 + 2] = char(100); // entry 2 green
    palette[512 + 3] = char(50);  // entry 3 blue
    // Names entry 3 as the transparent one, which is why the third pixel of the indexed case is
    // expected with alpha 0.
    const QByteArray transparentIndex = resource(0x0417, bytes("\x00\x03"));
    // Bitmap rows fill whole bytes: the ten pixels take 80 40, whose set bits are pixels 0 and 9.
    // In the merged-transparency case the white has to be taken out again: the last pixel has
    // alpha 128, so white added 127, and red 192 becomes (192 - 127) * 255 / 128 = 129. In the
    // same way green 255 stays 255 and blue 127 becomes 0.
    const std::vector<Case> cases = {
        {"grey, raw", psdFile(1, 2, 1, 8, 1, {}, {}, 0, bytes("\x00\x00\x10\xF0")),
         argbFrom({qRgb(16, 16, 16), qRgb(240, 240, 240)}, 2), 8, 1},
        {"bitmap (1 is black)", psdFile(1, 10, 1, 1, 0, {}, {}, 0, bytes("\x00\x00\x80\x40")),
         argbFrom({qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255),
                 qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)}, 10),
         1, 1},
        {"indexed with a transparent entry", psdFile(1, 3, 1, 8, 2, palette, transparentIndex, 0, bytes("\x00\x00\x01\x02\x03")),
         argbFrom({qRgba(200, 0, 0, 255), qRgba(0, 100, 0, 255), qRgba(0, 0, 50, 0)}, 3), 8, 1},
        // CMYK stores 255 for no ink: C=0, M=255 (full), Y=255 (full), K=0 -> red; all 255 -> white.
        {"CMYK", psdFile(4, 2, 1, 8, 4, {}, {}, 0, bytes("\x00\x00\xFF\xFF\x00\xFF\x00\xFF\xFF\xFF")),
         argbFrom({qRgb(255, 0, 0), qRgb(255, 255, 255)}, 2), 8, 4},
        {"RGB, 16 bits", psdFile(3, 1, 1, 16, 3, {}, {}, 0, bytes("\x00\x00\xFF\xFF\x80\x80\x00\x00")),
         argbFrom({qRgb(255, 128, 0)}, 1), 16, 3},
        // L=100 a=0 b=0 is white; L=0 is black.
        {"Lab", psdFile(3, 2, 1, 8, 9, {}, {}, 0, bytes("\x00\x00\xFF\x00\x80\x80\x80\x80")),
         argbFrom({qRgb(255, 255, 255), qRgb(0, 0, 0)}, 2), 8, 3},
        // Colours of partly transparent pixels are stored blended over white.
        {"RGB with merged transparency, run-length",
         psdFile(4, 3, 1, 8, 3, {}, {}, -1,
                 bytes("\x00\x01\x00\x04\x00\x04\x00\x04\x00\x04" // compression, four row lengths
                       "\x02\x11\x11\xC0"                          // red
                       "\x02\x22\x22\xFF"                          // green
                       "\x02\x33\x33\x7F"                          // blue: below the white matte
                       "\x02\xFF\x00\x80")),                       // alpha
         argbFrom({qRgba(0x11, 0x22, 0x33, 255), qRgba(0x11, 0x22, 0x33, 0), qRgba(129, 255, 0, 128)}, 3), 8, 4},
        // Multichannel: the first three channels as RGB (as ImageMagick shows
        // them), a picture of fewer channels as grey.
        {"multichannel of four", psdFile(4, 2, 1, 8, 7, {}, {}, 0, bytes("\x00\x00\x0A\x14\x1E\x28\x32\x3C\x46\x50")),
         argbFrom({qRgb(10, 30, 50), qRgb(20, 40, 60)}, 2), 8, 3},
        {"multichannel of two", psdFile(2, 2, 1, 8, 7, {}, {}, 0, bytes("\x00\x00\x0A\x14\x01\x02")),
         argbFrom({qRgb(10, 10, 10), qRgb(20, 20, 20)}, 2), 8, 1},
        // Floats -0.5, 0.5 and 1.5, clamped to 0..1.
        {"grey, 32-bit float", psdFile(1, 3, 1, 32, 1, {}, {}, 0, bytes("\x00\x00\xBF\x00\x00\x00\x3F\x00\x00\x00\x3F\xC0\x00\x00")),
         argbFrom({qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(255, 255, 255)}, 3), 32, 1},
        {"extra channel without the merged-transparency mark is ignored",
         psdFile(4, 1, 1, 8, 3, {}, {}, 0, bytes("\x00\x00\x01\x02\x03\x00")), argbFrom({qRgb(1, 2, 3)}, 1), 8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPicture d = decodeBytes(c.file, "x.psd");
        EXPECT_EQ(d.params.bitsPerSample, c.bitsPerSample);
        EXPECT_EQ(d.params.samplesPerPixel, c.samplesPerPixel);
        // Looks at the last pixel of the first row alone, so a case with transparency must end
        // that row in a pixel that is not opaque, as the two here do.
        EXPECT_EQ(d.image.hasAlphaChannel(), c.expected.pixelColor(c.expected.width() - 1, 0).alpha() != 255);
        // Lab goes through a colour conversion with rounding, so one step of difference is
        // allowed. The name is compared as std::string because comparing two char pointers would
        // compare addresses.
        expectPixels(d.image, c.expected, c.name == std::string("Lab") ? 1 : 0);
    }
}

TEST(Psd, ResolutionComesFromTheFixedPointResource)
{
    // 72.5 dpi rounds to 73; 96 stays 96.
    const QByteArray res = resource(0x03ED, bytes("\x00\x48\x80\x00\x00\x01\x00\x01\x00\x60\x00\x00\x00\x01\x00\x01"));
    // Each resolution is a 16.16 fixed-point number followed by two unit fields of two bytes. 00
    // 48 80 00 is 72 + 32768 / 65536 = 72.5; the vertical value begins eight bytes later.
    const DecodedPicture d = decodeBytes(psdFile(1, 1, 1, 8, 1, {}, res, 0, bytes("\x00\x00\x00")), "x.psd", ReadScope::Orvane, true);
    EXPECT_EQ(d.params.dpiX, 73);
    EXPECT_EQ(d.params.dpiY, 96);
    // Only the header was asked for, so the resolution must be known without any pixels being
    // decoded.
    EXPECT_TRUE(d.image.isNull());
}

TEST(Psd, DamagedOrUnsupportedFilesGiveAClearError)
{
    const QByteArray good = encodePicture(testsupport::makePhotoLike(64, 48), depth(8, 3), FileType::PSD);
    expectTruncationFails(good, "x.psd", {0.01, 0.1, 0.5, 0.99});
    struct Case {
        const char* name;
        QByteArray file;
    };
    QByteArray large = good;
    // The version is the big-endian number in bytes 4 and 5, right after the signature, so this
    // turns version 1 into 2.
    large[5] = 2;
    // Each file breaks one rule. The two with unsupported depths carry the full amount of data, 2
    // + 4 * 4 = 18 and 2 + 3 = 5 bytes, so they are not merely short. In the overlong run FD means
    // four copies, but the row has two pixels. The row length 7F FF claims 32767 bytes where two
    // follow, and the resource claims 4096 bytes in a section of 12. The huge picture would need
    // 2.7 GB of pixels.
    const Case cases[] = {
        {"large document format", large},
        {"ZIP data", psdFile(1, 1, 1, 8, 1, {}, {}, 0, bytes("\x00\x02\x00"))},
        {"32-bit CMYK", psdFile(4, 1, 1, 32, 4, {}, {}, 0, QByteArray(18, '\0'))},
        {"24 bits a channel", psdFile(1, 1, 1, 24, 1, {}, {}, 0, QByteArray(5, '\0'))},
        {"too few channels for RGB", psdFile(2, 1, 1, 8, 3, {}, {}, 0, bytes("\x00\x00\x00\x00"))},
        {"indexed without its table", psdFile(1, 1, 1, 8, 2, {}, {}, 0, bytes("\x00\x00\x00"))},
        {"run longer than the row", psdFile(1, 2, 1, 8, 1, {}, {}, 0, bytes("\x00\x01\x00\x02\xFD\x00"))},
        {"row lengths past the end", psdFile(1, 2, 1, 8, 1, {}, {}, 0, bytes("\x00\x01\x7F\xFF\xFF\x00"))},
        {"resource past its section", psdFile(1, 1, 1, 8, 1, {}, bytes("8BIM\x04\x04\x00\x00\x00\x00\x10\x00"), 0, bytes("\x00\x00\x00"))},
        {"huge picture, little data", psdFile(3, 30000, 30000, 8, 3, {}, {}, 0, bytes("\x00\x01\x00\x02"))},
    };
    // The type matters: a failed allocation or another exception in place of ImagingError fails
    // the test as well.
    for (const auto& c : cases)
        EXPECT_THROW(decodeBytes(c.file, "x.psd"), ImagingError) << c.name;
}

TEST(Psd, ImageMagickReadsWhatWeWrite)
{
    TempDir dir;
    const QImage photo = testsupport::makePhotoLike(61, 37);
    EncodingParams params = depth(8, 3, 200);
    ASSERT_TRUE(writePicture(photo, params, dir.file("ours.psd")));
    expectPixels(testsupport::magickDecode(dir.file("ours.psd")), photo);
    QByteArray resolution;
    ASSERT_EQ(testsupport::runTool("identify", {"-format", "%x", dir.file("ours.psd")}, &resolution), 0);
    EXPECT_EQ(resolution.trimmed().toDouble(), 200.0);
}

TEST(Psd, ReadsWhatImageMagickWrites)
{
    TempDir dir;
    const QString photo = savePng(dir, "photo.png", testsupport::makePhotoLike(37, 23));
    // ImageMagick stores transparent colours as they are but reads them as blended
    // over white; colours at or above that white matte read back the same either way.
    QImage light(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < light.height(); ++y)
        for (int x = 0; x < light.width(); ++x) {
            // Alpha climbs from 40 in the first column to 255 at x = 36, the last one, so no pixel
            // is fully transparent.
            const int a = 40 + (x * 215) / 36;
            // This is the share that white adds when blending. The remainders below stay within 0
            // to a, which keeps each channel between base and 255: in the first column between 215
            // and 255.
            const int base = 255 - a;
            reinterpret_cast<QRgb*>(light.scanLine(y))[x] =
                qRgba(base + (x * 37 + y) % (a + 1), base + (y * 53) % (a + 1), base + (x * y) % (a + 1), a);
        }
    const QString alpha = savePng(dir, "alpha.png", light);
    const struct {
        const char* name;
        QStringList args;
        int bitsPerPixel;
        int tolerance;
    } cases[] = {
        {"rgb.psd", {photo, "-depth", "8"}, 24, 0},
        {"raw.psd", {photo, "-depth", "8", "-compress", "None"}, 24, 0},
        {"grey.psd", {photo, "-depth", "8", "-colorspace", "Gray"}, 8, 0},
        {"cmyk.psd", {photo, "-depth", "8", "-colorspace", "CMYK"}, 32, 1},
        {"wide.psd", {photo, "-depth", "16"}, 48, 0},
        {"alpha.psd", {alpha, "-depth", "8"}, 32, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(c.name);
        // The cases are const, so the output path is appended to a copy of the arguments.
        ASSERT_TRUE(magick(QStringList(c.args) << path));
        const DecodedPicture d = readPicture(path);
        EXPECT_EQ(d.params.bitsPerPixel(), c.bitsPerPixel);
        // The reference is ImageMagick's reading of the same file, not the source picture, so what
        // its writer changed does not count against our reader.
        expectPixels(d.image, testsupport::magickDecode(path), c.tolerance);
    }
}

TEST(Psd, ReadsAnIndexedPictureOfImageMagick)
{
    // ImageMagick 6 cannot read its own indexed files back; the source has few
    // enough colours to pass through the palette unchanged.
    TempDir dir;
    const QImage source = fewColours(37, 23, 100);
    ASSERT_TRUE(magick({savePng(dir, "few.png", source), "-type", "Palette", dir.file("indexed.psd")}));
    const DecodedPicture d = readPicture(dir.file("indexed.psd"));
    // Only the first word is fixed here; what follows it in the description is left open.
    EXPECT_EQ(d.params.typeDetail.split(' ').first(), QStringLiteral("Indexed"));
    expectPixels(d.image, source);
}
