/*
 * Tests the BMP reader and writer from both sides: pictures are encoded and decoded again, files
 * written by ImageMagick are read, and ImageMagick reads the files written here. For other forms,
 * such as delta codes or unusual masks, handMade and put32 build or patch the bytes directly.
 * Expected pictures come from palette indices or known pixels, and maxChannelDiff measures the
 * deviation from them. The last tests feed cut and damaged files, where ImagingError is the one
 * exception allowed, and ask for the header alone.
 */
#include "BmpGifTiffSupport.h"

#include "imaging/Quantize.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace imaging;
using testsupport::maxChannelDiff;

namespace {

QByteArray encodeBmp(const QImage& picture, const EncodingParams& params)
{
    return encodePicture(picture, params, FileType::BMP);
}

// BMP numbers have the low byte first. Going through uchar keeps bytes of 0x80 and above from
// being sign-extended into the higher ones. All four bytes from at on must exist.
std::uint32_t u32At(const QByteArray& b, int at)
{
    return std::uint32_t(uchar(b[at])) | (std::uint32_t(uchar(b[at + 1])) << 8) | (std::uint32_t(uchar(b[at + 2])) << 16)
        | (std::uint32_t(uchar(b[at + 3])) << 24);
}

// Overwrites four bytes in place without changing the length. A negative height goes in as its
// two's complement, so -3 is stored as FD FF FF FF.
void put32(QByteArray& b, int at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A Windows bitmap by hand: file header, 40-byte info header, palette, data.
QByteArray handMade(int width, int height, int bits, std::uint32_t compression, const QVector<QRgb>& palette,
                    const QByteArray& data, const QList<std::uint32_t>& masks = {})
{
    QByteArray out;
    ByteWriter w(out);
    // Masks lie between the info header and the palette, and each takes four bytes, as does a
    // palette entry. Sixteen colours without masks put the pixels at 14 + 40 + 64 = 118.
    const std::uint32_t offBits = 14 + 40 + std::uint32_t(masks.size()) * 4 + std::uint32_t(palette.size()) * 4;
    w.u8('B');
    w.u8('M');
    w.u32le(offBits + std::uint32_t(data.size()));
    w.u32le(0);
    w.u32le(offBits);
    w.u32le(40);
    w.u32le(std::uint32_t(width));
    w.u32le(std::uint32_t(height));
    w.u16le(1);
    w.u16le(unsigned(bits));
    w.u32le(compression);
    w.u32le(std::uint32_t(data.size()));
    w.u32le(3780); // 96 dpi
    w.u32le(3780);
    w.u32le(std::uint32_t(palette.size()));
    w.u32le(0);
    for (std::uint32_t m : masks)
        w.u32le(m);
    for (QRgb c : palette) {
        w.u8(unsigned(qBlue(c)));
        w.u8(unsigned(qGreen(c)));
        w.u8(unsigned(qRed(c)));
        w.u8(0);
    }
    w.bytes(data);
    return out;
}

QVector<QRgb> sixteenColours()
{
    QVector<QRgb> p;
    // Red rises by 16 per entry, so the sixteen colours are all different and a wrong index shows.
    // Entry 0 is pure green, which tells pixels left at index 0 from pixels left black.
    for (int i = 0; i < 16; ++i)
        p.append(qRgb(i * 16, 255 - i * 9, (i * 77) & 0xFF));
    return p;
}

// The expected picture of a grid of palette indices (rows top to bottom).
QImage fromIndices(const QVector<QRgb>& palette, const QList<QList<int>>& rows)
{
    QImage img(int(rows[0].size()), int(rows.size()), QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, palette[rows[y][x]]);
    return img;
}

} // namespace

TEST(BmpCodec, RoundTripKeepsPixelsAndDepth)
{
    QImage indexed(23, 11, QImage::Format_Indexed8);
    QVector<QRgb> table;
    // Forty entries fill neither 4 nor 8 bits, so a padded or rebuilt table would change the count
    // checked at the end.
    for (int i = 0; i < 40; ++i)
        table.append(qRgb(i * 6, 100, 255 - i * 5));
    indexed.setColorTable(table);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 23; ++x)
            indexed.setPixel(x, y, uint((x * 3 + y) % 40));
    const QImage photo = testsupport::makePhotoLike(61, 37, 5);
    const QImage argb = bgt::withAlpha(30, 20);

    struct Case {
        const char* name;
        QImage picture;
        EncodingParams params;
        QImage expected;
        int bits;          // as read back
        QImage::Format format;
    };
    // BMP has no depth of three bits, so the 5 colours requested at depth 3 must come back as 4
    // bits. An indexed picture stays at 8 bits although three samples of 8 were asked for, while
    // the photo becomes 24.
    const Case cases[] = {
        {"mono", bgt::blackWhite(37, 13), bgt::depth(1, 1, 300), bgt::blackWhite(37, 13), 1, QImage::Format_Mono},
        {"mono, white first", bgt::blackWhite(9, 9, true), bgt::depth(1, 1), bgt::blackWhite(9, 9, true), 1,
         QImage::Format_Mono},
        {"16 colours", bgt::fewColours(33, 17, 16), bgt::depth(4, 1), bgt::fewColours(33, 17, 16), 4,
         QImage::Format_RGB888},
        {"5 colours as 8", bgt::fewColours(20, 6, 5), bgt::depth(3, 1), bgt::fewColours(20, 6, 5), 4,
         QImage::Format_RGB888},
        {"200 colours", bgt::fewColours(64, 40, 200), bgt::depth(8, 1), bgt::fewColours(64, 40, 200), 8,
         QImage::Format_RGB888},
        {"true colour", photo, bgt::depth(8, 3, 72), photo, 24, QImage::Format_RGB888},
        {"photo in 16 colours", photo, bgt::depth(4, 1), reduceColors(photo, 16), 4, QImage::Format_RGB888},
        {"photo in black and white", photo, bgt::depth(1, 1), ditherToMono(photo), 1, QImage::Format_Mono},
        {"indexed keeps its table", indexed, bgt::depth(8, 3), indexed, 8, QImage::Format_RGB888},
        {"alpha left out", argb, bgt::depth(8, 3), argb.convertToFormat(QImage::Format_RGB888), 24,
         QImage::Format_RGB888},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = encodeBmp(c.picture, c.params);
        const DecodedPicture d = bgt::decodeBytes(bytes, "x.bmp");
        EXPECT_EQ(d.params.fileType, FileType::BMP);
        EXPECT_EQ(d.params.bitsPerPixel(), c.bits);
        EXPECT_EQ(d.params.typeDetail, QStringLiteral("Version 3"));
        // The file stores pixels per metre as whole numbers, so the resolution has to survive
        // rounding both ways: 300 dpi becomes 11811, and 11811 * 0.0254 is 299.9994.
        EXPECT_EQ(d.params.dpiX, c.params.dpiX);
        EXPECT_EQ(d.params.dpiY, c.params.dpiY);
        EXPECT_EQ(d.image.format(), c.format);
        // Swapped table entries with inverted bits would show the same picture, so the order of
        // black and white is checked apart from the pixels.
        if (c.format == QImage::Format_Mono) {
            EXPECT_EQ(d.image.colorTable(), c.expected.convertToFormat(QImage::Format_Mono).colorTable());
        }
        EXPECT_EQ(maxChannelDiff(d.image, c.expected), 0);
        // Another reader agrees.
        const QString path = dir.file(QStringLiteral("%1.bmp").arg(c.name));
        ASSERT_TRUE(testsupport::writeBytes(path, bytes));
        EXPECT_EQ(maxChannelDiff(testsupport::magickDecode(path), c.expected), 0);
    }
    // An indexed picture's own table is written, not a re-quantised one.
    const QByteArray bytes = encodeBmp(indexed, bgt::depth(8, 3));
    // Byte 46 is the number of colours used, 32 bytes into the info header that starts at 14.
    EXPECT_EQ(u32At(bytes, 46), 40u);
}

TEST(BmpCodec, ReadsWhatImageMagickWrites)
{
    testsupport::TempDir dir;
    const QString photo = bgt::savePng(dir, "photo.png", testsupport::makePhotoLike(67, 45, 2));
    const QString alpha = bgt::savePng(dir, "alpha.png", bgt::withAlpha(40, 30));
    struct Case {
        const char* name;
        QStringList args; // between the source and the target
        QString source;
        QString detail;
        int bits;
        QImage::Format format;
        int tolerance; // -1: ImageMagick shifts 4-bit fields up instead of scaling them
    };
    const Case cases[] = {
        {"v3 24-bit", {}, photo, "Version 3", 24, QImage::Format_RGB888, 0},
        {"v3 rle8", {"-type", "Palette", "-colors", "100", "-compress", "RLE"}, photo, "Version 3 RLE", 8,
         QImage::Format_RGB888, 0},
        {"v3 16 colours", {"-type", "Palette", "-colors", "16"}, photo, "Version 3", 4, QImage::Format_RGB888, 0},
        {"v3 black and white", {"-monochrome"}, photo, "Version 3", 1, QImage::Format_Mono, 0},
        {"os2 24-bit", {}, photo, "OS/2", 24, QImage::Format_RGB888, 0},
        {"os2 palette", {"-type", "Palette", "-colors", "50"}, photo, "OS/2", 8, QImage::Format_RGB888, 0},
        {"v5 alpha", {}, alpha, "Version 5", 32, QImage::Format_ARGB32, 0},
        {"v5 rgb565", {"-define", "bmp:subtype=RGB565"}, photo, "Version 5", 16, QImage::Format_RGB888, 1},
        {"v5 rgb555", {"-define", "bmp:subtype=RGB555"}, photo, "Version 5", 16, QImage::Format_RGB888, 1},
        {"v5 argb4444", {"-define", "bmp:subtype=ARGB4444"}, alpha, "Version 5", 16, QImage::Format_ARGB32, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The start of the case name picks the format ImageMagick writes, so renaming a case can
        // change what it tests.
        const QString prefix = QString::fromLatin1(c.name).startsWith("os2") ? "BMP2:"
            : QString::fromLatin1(c.name).startsWith("v3")                  ? "BMP3:"
                                                                            : "BMP:";
        const QString path = dir.file(QString::fromLatin1(c.name).replace(' ', '_') + ".bmp");
        ASSERT_TRUE(bgt::magick(QStringList{c.source} + c.args + QStringList{prefix + path}));
        const DecodedPicture d = readPicture(path);
        EXPECT_EQ(d.params.typeDetail, c.detail);
        EXPECT_EQ(d.params.bitsPerPixel(), c.bits);
        EXPECT_EQ(d.image.format(), c.format);
        QImage reference = testsupport::magickDecode(path);
        ASSERT_FALSE(reference.isNull());
        if (c.tolerance < 0) {
            // 15 is full scale (255), not 240.
            for (int y = 0; y < reference.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(reference.scanLine(y));
                for (int x = 0; x < reference.width(); ++x) {
                    // The upper four bits are the stored value, and times 17 spreads 0..15 evenly
                    // over 0..255: a field of 8 arrives as 128 and becomes 136.
                    const QRgb v = line[x];
                    line[x] = qRgba((qRed(v) >> 4) * 17, (qGreen(v) >> 4) * 17, (qBlue(v) >> 4) * 17, (qAlpha(v) >> 4) * 17);
                }
            }
        }
        // The marker -1 turns into 0, so the corrected 4-bit picture must match exactly. The 1 for
        // RGB565 and RGB555 leaves room for different rounding.
        EXPECT_LE(maxChannelDiff(d.image, reference), std::max(0, c.tolerance));
    }
}

TEST(BmpCodec, RunLengthStreamsWithDeltasAndAbsoluteRuns)
{
    const QVector<QRgb> palette = sixteenColours();
    // RLE4, 8 x 4, rows from the bottom: a run, an absolute run, end of line;
    // a delta of (2, 1) skips the second row; a run; a run; end of bitmap.
    const QByteArray rle4 = QByteArray::fromHex("0412" "000334500000" "00020201" "0277" "0000" "089a" "0001");
    // 04 12 gives four pixels of alternating 1 and 2, and 00 03 34 50 copies the indices 3, 4, 5,
    // leaving the eighth pixel at 0. The delta 00 02 02 01 moves from the start of the second row
    // two to the right and one up, so 02 77 lands on columns 2 and 3 of the third. Finally 08 9a
    // fills the top row.
    const QImage expected4 = fromIndices(palette, {{9, 10, 9, 10, 9, 10, 9, 10},
                                                   {0, 0, 7, 7, 0, 0, 0, 0},
                                                   {0, 0, 0, 0, 0, 0, 0, 0},
                                                   {1, 2, 1, 2, 3, 4, 5, 0}});
    DecodedPicture d = bgt::decodeBytes(handMade(8, 4, 4, 2, palette, rle4), "x.bmp");
    EXPECT_EQ(d.params.typeDetail, QStringLiteral("Version 3 RLE"));
    EXPECT_EQ(d.params.bitsPerPixel(), 4);
    EXPECT_EQ(maxChannelDiff(d.image, expected4), 0);

    // RLE8, 5 x 3: an odd absolute run (padded), a run past the right edge
    // (clipped), end of bitmap before the last row (left at index 0).
    const QByteArray rle8 = QByteArray::fromHex("000301020300" "0204" "0000" "0905" "0000" "0001");
    // 00 03 01 02 03 copies three indices and is followed by a zero that pads them to an even
    // length; 02 04 then adds two pixels of index 4. In the next row 09 05 asks for nine pixels
    // where five fit, and the surplus must not spill into the row above.
    const QImage expected8 = fromIndices(palette, {{0, 0, 0, 0, 0}, {5, 5, 5, 5, 5}, {1, 2, 3, 4, 4}});
    d = bgt::decodeBytes(handMade(5, 3, 8, 1, palette, rle8), "x.bmp");
    EXPECT_EQ(maxChannelDiff(d.image, expected8), 0);

    // A top-down RLE bitmap (negative height) fills from the top.
    QByteArray topDown = handMade(5, 3, 8, 1, palette, rle8);
    put32(topDown, 22, std::uint32_t(-3));
    d = bgt::decodeBytes(topDown, "x.bmp");
    EXPECT_EQ(maxChannelDiff(d.image, expected8.mirrored(false, true)), 0);

    // Streams that end early, or absolute runs past the data, are damage.
    for (const QByteArray& broken : {rle8.left(8), QByteArray::fromHex("00ff0102"), QByteArray::fromHex("0305")}) {
        SCOPED_TRACE(broken.toHex().constData());
        // The first eight bytes of rle8 draw the bottom row but lack an end code, and 00 ff
        // announces 255 indices with two bytes left. Closing early with 00 01 is accepted above,
        // so a missing end is what counts as damage.
        EXPECT_THROW(bgt::decodeBytes(handMade(5, 3, 8, 1, palette, broken), "x.bmp"), ImagingError);
    }
}

TEST(BmpCodec, TopDownAndBitFieldPixels)
{
    const QImage photo = testsupport::makePhotoLike(13, 7, 9);
    // Our own 24-bit file turned top-down: rows reversed, height negative.
    const QByteArray bottomUp = encodeBmp(photo, bgt::depth(8, 3));
    // Rows are padded to a multiple of four: 13 * 3 = 39 bytes, and (39 + 3) / 4 * 4 gives 40.
    const int stride = (13 * 3 + 3) / 4 * 4;
    // 24-bit pixels come without a palette here, so they start at 14 + 40 = 54. The top row is
    // stored last, hence the copy from row 6 down to 0.
    QByteArray topDown = bottomUp.left(54);
    for (int row = 6; row >= 0; --row)
        topDown += bottomUp.mid(54 + row * stride, stride);
    put32(topDown, 22, std::uint32_t(-7));
    EXPECT_EQ(maxChannelDiff(bgt::decodeBytes(topDown, "x.bmp").image, photo), 0);

    // 32 bits with unusual masks: red in the low byte, blue in bits 16..23,
    // green in 8..15 and alpha on top.
    QByteArray data;
    ByteWriter w(data);
    const QRgb pixels[] = {qRgba(10, 20, 30, 255), qRgba(200, 100, 50, 128), qRgba(1, 2, 3, 0), qRgba(255, 255, 255, 64)};
    for (QRgb c : pixels)
        w.u32le(std::uint32_t(qRed(c)) | (std::uint32_t(qGreen(c)) << 8) | (std::uint32_t(qBlue(c)) << 16)
                | (std::uint32_t(qAlpha(c)) << 24));
    // Compression 6 goes with four masks behind the 40-byte header, so the pixels start at 14 + 40
    // + 16 = 70. The masks are listed red, green, blue, alpha.
    const QByteArray file = handMade(2, 2, 32, 6, {}, data, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000});
    const DecodedPicture d = bgt::decodeBytes(file, "x.bmp");
    ASSERT_EQ(d.image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(d.image.pixel(0, 1), pixels[0]); // the first stored row is the bottom one
    EXPECT_EQ(d.image.pixel(1, 1), pixels[1]);
    EXPECT_EQ(d.image.pixel(0, 0), pixels[2]);
    EXPECT_EQ(d.image.pixel(1, 0), pixels[3]);
    EXPECT_EQ(d.params.dpiX, 96);

    // Alpha bytes that are all zero mean an opaque picture, not an invisible one.
    QByteArray zeroAlpha;
    ByteWriter z(zeroAlpha);
    for (int i = 0; i < 4; ++i)
        z.u32le(0x00336699u);
    const DecodedPicture opaque = bgt::decodeBytes(
        handMade(2, 2, 32, 3, {}, zeroAlpha, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}), "x.bmp");
    EXPECT_EQ(opaque.image.format(), QImage::Format_RGB888);
    EXPECT_EQ(opaque.image.pixel(1, 1), qRgb(0x33, 0x66, 0x99));
}

TEST(BmpCodec, TheAlphaMaskCountsFromTheV3HeaderOn)
{
    // Four 32-bit pixels with bit fields in info headers of 52 (V2: red,
    // green and blue masks), 56 (V3: an alpha mask too) and 108 bytes (V4).
    const QRgb pixels[] = {qRgba(10, 20, 30, 255), qRgba(200, 100, 50, 128), qRgba(1, 2, 3, 0), qRgba(90, 80, 70, 64)};
    QByteArray data;
    ByteWriter pw(data);
    for (QRgb c : pixels)
        pw.u32le(std::uint32_t(c)); // 0xAARRGGBB, as the masks below say
    const struct {
        std::uint32_t headerSize;
        bool alpha;
    } cases[] = {{52, false}, {56, true}, {108, true}};
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headerSize);
        QByteArray file;
        ByteWriter w(file);
        const std::uint32_t offBits = 14 + c.headerSize;
        w.u8('B');
        w.u8('M');
        w.u32le(offBits + std::uint32_t(data.size()));
        w.u32le(0);
        w.u32le(offBits);
        w.u32le(c.headerSize);
        w.u32le(2);
        w.u32le(std::uint32_t(-2)); // top-down
        w.u16le(1);
        w.u16le(32);
        w.u32le(3); // bit fields
        w.u32le(std::uint32_t(data.size()));
        w.u32le(3780);
        w.u32le(3780);
        w.u32le(0);
        w.u32le(0);
        // The 54 bytes written so far are common to all three headers. With 52 the pixels start at
        // 66, which leaves room for three masks and drops alpha; with 56 they start at 70 and all
        // four fit.
        for (std::uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
            if (file.size() + 4 <= qsizetype(offBits))
                w.u32le(m);
        // For 108 this fills the rest of the V4 header, 122 - 70 = 52 bytes, with zeros; for the
        // smaller headers nothing is missing and the append is empty.
        file.append(QByteArray(qsizetype(offBits) - file.size(), '\0'));
        file.append(data);
        const DecodedPicture d = bgt::decodeBytes(file, "x.bmp");
        ASSERT_EQ(d.image.format(), c.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(d.image.pixel(i % 2, i / 2), c.alpha ? pixels[i] : (pixels[i] | 0xFF000000u)) << i;
        if (c.headerSize == 56) {
            const QString path = dir.file("v3.bmp");
            ASSERT_TRUE(testsupport::writeBytes(path, file));
            const QImage reference = testsupport::magickDecode(path);
            ASSERT_FALSE(reference.isNull());
            EXPECT_EQ(maxChannelDiff(d.image, reference), 0) << "against ImageMagick";
        }
    }
}

TEST(BmpCodec, DamagedFilesGiveAClearError)
{
    const QByteArray good24 = encodeBmp(testsupport::makePhotoLike(40, 30, 1), bgt::depth(8, 3));
    const QByteArray good4 = encodeBmp(bgt::fewColours(40, 30, 16), bgt::depth(4, 1));
    for (const QByteArray& good : {good24, good4}) {
        // The cuts fall behind the two magic letters, inside the header size field, inside the
        // info header, and just past it, where the 4-bit file has its palette and the 24-bit one
        // its first pixels. The last two leave pixels missing.
        for (qsizetype cut : {qsizetype(2), qsizetype(17), qsizetype(40), qsizetype(60), good.size() / 2, good.size() - 50}) {
            SCOPED_TRACE(cut);
            EXPECT_THROW(bgt::decodeBytes(good.left(cut), "x.bmp"), ImagingError);
        }
        for (const QByteArray& bad : bgt::damagedVariants(good)) {
            // A damaged copy may still decode, so success is allowed; an exception other than
            // ImagingError fails the test.
            try {
                bgt::decodeBytes(bad, "x.bmp");
            } catch (const ImagingError&) {
            }
        }
    }
    struct Case {
        const char* name;
        int at;
        std::uint32_t value;
        const char* message;
    };
    // put32 writes four bytes, so the 3 at offset 28 covers the 16-bit depth and the lower half of
    // the compression, which is 0 before and after.
    const Case cases[] = {
        {"huge", 18, 200000, "too large"},          // 200000 x 30 is fine, then height:
        {"unknown header size", 14, 7, "header"},
        {"three bits a pixel", 28, 3, "bit depth"},
        {"rle8 on 24 bits", 30, 1, "compression"},
        {"unknown compression", 30, 9, "compression"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bad = good24;
        put32(bad, c.at, c.value);
        // The message must speak of the size although the data is much too short as well, so the
        // size has to be checked first.
        if (QByteArray(c.name) == "huge")
            put32(bad, 22, 200000); // 4e10 pixels, declared in a 3.6 KB file
        try {
            bgt::decodeBytes(bad, "x.bmp");
            ADD_FAILURE() << "no error";
        } catch (const ImagingError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.what();
        }
    }
}

TEST(BmpCodec, HeaderOnlyReadsNoPixels)
{
    // Sixteen colours give a palette of 64 bytes, so the cut below falls exactly in front of the
    // first pixel byte.
    const QByteArray bytes = encodeBmp(bgt::fewColours(300, 200, 16), bgt::depth(4, 1, 150));
    // Cut off the pixels: the header alone still answers.
    const DecodedPicture d = bgt::decodeBytes(bytes.left(14 + 40 + 64), "x.bmp", true);
    // In this mode the image stays null and the answer is in the parameters.
    EXPECT_TRUE(d.image.isNull());
    EXPECT_EQ(d.params.width, 300);
    EXPECT_EQ(d.params.height, 200);
    EXPECT_EQ(d.params.bitsPerPixel(), 4);
    EXPECT_EQ(d.params.dpiX, 150);
}
