#include "RasterCodecTestSupport.h"

#include "imaging/ByteIO.h"

using namespace imaging;
using namespace rastertest;
using testsupport::TempDir;

namespace {

// One classic bitmap entry: header, palette, colour rows bottom-up, mask rows bottom-up.
QByteArray bmpEntry(int width, int height, int bits, const QVector<QRgb>& palette, const QByteArray& colourRows,
                    const QByteArray& maskRows)
{
    QByteArray out;
    ByteWriter w(out);
    w.u32le(40);
    w.u32le(std::uint32_t(width));
    // The height field counts colour and mask rows together, so a picture of 2 rows states 4.
    w.u32le(std::uint32_t(2 * height));
    w.u16le(1);
    w.u16le(unsigned(bits));
    // The zeros fill the header up to its 40 bytes. Compression 0 means plain rows, and a colour
    // count of 0 means a full palette: 2 colours for 1 bit, 16 for 4 bits.
    w.zeros(24);
    for (QRgb c : palette) {
        w.u8(unsigned(qBlue(c)));
        w.u8(unsigned(qGreen(c)));
        w.u8(unsigned(qRed(c)));
        w.u8(0);
    }
    // Rows are copied as given, so the caller has to pad each one to a multiple of 4 bytes, mask
    // rows included.
    w.bytes(colourRows);
    w.bytes(maskRows);
    return out;
}

// A directory of the given type (1 icon, 2 cursor) around the entries.
QByteArray iconFile(int type, const QList<QByteArray>& entries, const QList<QSize>& sizes)
{
    QByteArray out;
    ByteWriter w(out);
    w.u16le(0);
    w.u16le(unsigned(type));
    w.u16le(unsigned(entries.size()));
    // Picture data starts behind the 6-byte header and one 16-byte record per entry. With three
    // entries the first lies at 6 + 48 = 54; if it is 64 bytes long, the second lies at 118. The
    // sizes list must run parallel to the entries.
    std::uint32_t offset = 6 + 16 * std::uint32_t(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        w.u8(unsigned(sizes[i].width() & 0xFF));
        w.u8(unsigned(sizes[i].height() & 0xFF));
        w.u8(0);
        w.u8(0);
        w.u16le(type == 2 ? 3 : 1); // hot spot x for cursors
        w.u16le(type == 2 ? 5 : 0); // hot spot y, or bit count left 0 as many writers do
        w.u32le(std::uint32_t(entries[i].size()));
        w.u32le(offset);
        offset += std::uint32_t(entries[i].size());
    }
    for (const QByteArray& e : entries)
        w.bytes(e);
    return out;
}

} // namespace

// The requested depth selects the bitmap's bit count, but alpha or a side above 255 moves the
// picture into a PNG entry whatever depth was asked for.
TEST(Ico, RoundTripChoosesTheEntryKindAndKeepsPixels)
{
    struct Case {
        const char* name;
        QImage picture;
        EncodingParams params;
        bool pngEntry;
        int bitsPerPixel;
    };
    const Case cases[] = {
        {"true colour", testsupport::makePhotoLike(48, 48), depth(8, 3), false, 24},
        {"256 colours", fewColours(32, 32, 200), depth(8, 1), false, 8},
        {"16 colours", fewColours(16, 16, 16), depth(4, 1), false, 4},
        {"black and white", blackWhite(32, 32), depth(1, 1), false, 1},
        {"alpha", withAlpha(40, 24), depth(8, 3), true, 32},
        {"larger than 255", testsupport::makePhotoLike(300, 260), depth(8, 3), true, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = encodePicture(c.picture, c.params, FileType::ICO);
        // With a single entry the directory ends at 6 + 16 = 22, so the entry's first bytes tell a
        // PNG from a bitmap header.
        EXPECT_EQ(file.mid(22, 4) == QByteArray("\x89PNG", 4), c.pngEntry);
        if (c.picture.width() > 255) {
            EXPECT_EQ(file.mid(6, 2), QByteArray(2, '\0')); // 0 stands for 256 and more
        }
        const DecodedPicture d = decodeBytes(file, "x.ico");
        EXPECT_EQ(d.params.fileType, FileType::ICO);
        EXPECT_EQ(d.params.bitsPerPixel(), c.bitsPerPixel);
        // A bitmap entry carries a mask even when nothing is transparent; that alone must not give
        // an opaque picture an alpha channel.
        EXPECT_EQ(d.image.hasAlphaChannel(), c.picture.hasAlphaChannel());
        expectPixels(d.image, c.picture);
    }
}

TEST(Ico, TakesTheLargestAndDeepestEntryAndAppliesTheMask)
{
    // A 2x2 1-bit entry and two 4x2 entries: 4-bit and 24-bit. The 24-bit one wins.
    const QByteArray small = bmpEntry(2, 2, 1, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, QByteArray(8, '\0'), QByteArray(8, '\0'));
    // Every palette colour is the same dark grey, so a wrong choice of this entry would show at
    // once. Both 4x2 entries have bit count 0 in the directory, which therefore does not say which
    // one is deeper.
    const QByteArray fourBit = bmpEntry(4, 2, 4, QVector<QRgb>(16, qRgb(9, 9, 9)), QByteArray(8, '\0'), QByteArray(8, '\0'));
    QByteArray rows;
    // Bottom row: red, green, blue, white; top row: all grey. 12 bytes each, already a multiple of 4.
    rows += bytes("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00\xFF\xFF\xFF");
    rows += QByteArray(12, char(0x80));
    // Mask: in the top row, the second pixel is transparent.
    QByteArray mask(8, '\0');
    // Mask rows are 4 bytes each, bottom row first, so byte 4 opens the top row. 0x40 is binary
    // 01000000: the highest bit is x = 0, the next one x = 1.
    mask[4] = char(0x40);
    const QByteArray deep = bmpEntry(4, 2, 24, {}, rows, mask);
    const QByteArray file = iconFile(1, {small, fourBit, deep}, {{2, 2}, {4, 2}, {4, 2}});
    const DecodedPicture d = decodeBytes(file, "x.ico");
    EXPECT_EQ(d.params.bitsPerPixel(), 24);
    QImage expected(4, 2, QImage::Format_ARGB32);
    const QRgb g = qRgb(128, 128, 128);
    // Top row first, so the grey row stored last leads here. The masked pixel keeps its colour and
    // loses only its alpha. File bytes are blue, green, red: 00 00 FF is red.
    const QRgb px[8] = {g, qRgba(128, 128, 128, 0), g, g, qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    for (int i = 0; i < 8; ++i)
        reinterpret_cast<QRgb*>(expected.scanLine(i / 4))[i % 4] = px[i];
    ASSERT_TRUE(d.image.hasAlphaChannel());
    expectPixels(d.image, expected);
}

TEST(Ico, AnImpossibleEntryIsSkippedAndTheLargestValidOneRead)
{
    QByteArray rows;
    rows += bytes("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00\xFF\xFF\xFF");
    rows += QByteArray(12, char(0x80));
    const QByteArray good = bmpEntry(4, 2, 24, {}, rows, QByteArray(8, '\0'));
    // A bitmap entry beyond the pixel limit, one whose colour bits are cut
    // short, and a PNG entry whose header claims 100000 x 100000.
    const QByteArray huge = bmpEntry(70000, 70000, 32, {}, QByteArray(64, '\1'), {});
    const QByteArray cut = bmpEntry(64, 64, 24, {}, QByteArray(100, '\1'), {});
    QByteArray png = encodePicture(withAlpha(20, 20), depth(8, 4), FileType::PNG);
    png[16] = 0; // width and height 100000 (0x000186A0)
    png[17] = char(0x01);
    png[18] = char(0x86);
    png[19] = char(0xA0);
    png[20] = 0;
    png[21] = char(0x01);
    png[22] = char(0x86);
    png[23] = char(0xA0);
    const QByteArray file = iconFile(1, {huge, good, cut, png}, {{0, 0}, {4, 2}, {64, 64}, {0, 0}});
    const DecodedPicture d = decodeBytes(file, "x.ico");
    EXPECT_EQ(d.image.size(), QSize(4, 2));
    EXPECT_EQ(d.image.pixel(0, 1) | 0xFF000000u, qRgb(255, 0, 0));
    // With nothing else to read, the file is refused with a reason.
    EXPECT_THROW(decodeBytes(iconFile(1, {huge}, {{0, 0}}), "x.ico"), ImagingError);
}

TEST(Ico, CursorReadsWithAlpha)
{
    // A 32-bit cursor entry whose own alpha says what is transparent; its mask is empty.
    QByteArray rows;
    rows += bytes("\x10\x20\x30\xFF\x00\x00\x00\x00"); // bottom row: opaque, fully transparent
    rows += bytes("\x40\x50\x60\x80\x70\x80\x90\x40"); // top row: half, quarter
    const QByteArray entry = bmpEntry(2, 2, 32, {}, rows, QByteArray(8, '\0'));
    const QByteArray file = iconFile(2, {entry}, {{2, 2}});
    const DecodedPicture d = decodeBytes(file, "pointer.cur");
    EXPECT_EQ(d.params.fileType, FileType::CUR);
    EXPECT_EQ(d.params.bitsPerPixel(), 32);
    QImage expected(2, 2, QImage::Format_ARGB32);
    // File bytes run blue, green, red, alpha, so 40 50 60 80 becomes red 0x60, green 0x50, blue
    // 0x40 at alpha 0x80, without premultiplying.
    reinterpret_cast<QRgb*>(expected.scanLine(0))[0] = qRgba(0x60, 0x50, 0x40, 0x80);
    reinterpret_cast<QRgb*>(expected.scanLine(0))[1] = qRgba(0x90, 0x80, 0x70, 0x40);
    reinterpret_cast<QRgb*>(expected.scanLine(1))[0] = qRgba(0x30, 0x20, 0x10, 0xFF);
    reinterpret_cast<QRgb*>(expected.scanLine(1))[1] = qRgba(0, 0, 0, 0);
    ASSERT_TRUE(d.image.hasAlphaChannel());
    expectPixels(d.image, expected);
}

TEST(Ico, TheMaskOfA32BitEntryCountsOnlyWhenItsAlphaIsEmpty)
{
    // Four pixels of a 32-bit entry, and a mask that hides the first and
    // the third. With an alpha channel the mask is ignored, as ImageMagick
    // and Qt read it; alpha bytes that are all zero (an entry written before
    // icons had alpha) leave the mask to say what is transparent, as Windows
    // draws it, where ImageMagick and Qt would show nothing at all.
    const auto entryWith = [](const std::array<int, 4>& alpha, bool masked) {
        QByteArray rows;
        for (int x = 0; x < 4; ++x)
            rows += char(50 + 40 * x) + QByteArray("\x64\xC8", 2) + char(alpha[std::size_t(x)]);
        const QByteArray maskRow = masked ? bytes("\xA0\x00\x00\x00") : QByteArray(4, '\0');
        return iconFile(1, {bmpEntry(4, 1, 32, {}, rows, maskRow)}, {{4, 1}});
    };
    const std::array<int, 4> realAlpha{255, 128, 0, 64}, noAlpha{0, 0, 0, 0};
    const auto rgb = [](int x) { return qRgb(200, 100, 50 + 40 * x); };
    const struct {
        const char* name;
        QByteArray file;
        std::array<int, 4> shownAlpha;
        bool magickAgrees;
    } cases[] = {
        {"alpha, no mask", entryWith(realAlpha, false), realAlpha, true},
        {"alpha and a mask that disagrees", entryWith(realAlpha, true), realAlpha, true},
        {"empty alpha and a mask", entryWith(noAlpha, true), {0, 255, 0, 255}, false},
        {"empty alpha, empty mask", entryWith(noAlpha, false), {255, 255, 255, 255}, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPicture d = decodeBytes(c.file, "x.ico");
        for (int x = 0; x < 4; ++x) {
            const int a = c.shownAlpha[std::size_t(x)];
            EXPECT_EQ(qAlpha(d.image.pixel(x, 0)), a) << x;
            if (a != 0) {
                EXPECT_EQ(d.image.pixel(x, 0) & 0x00FFFFFFu, rgb(x) & 0x00FFFFFFu) << x;
            }
        }
        if (!c.magickAgrees)
            continue;
        const QString path = dir.file("x.ico");
        ASSERT_TRUE(testsupport::writeBytes(path, c.file));
        const QImage reference = testsupport::magickDecode(path);
        ASSERT_FALSE(reference.isNull());
        EXPECT_EQ(testsupport::maxChannelDiff(d.image.convertToFormat(QImage::Format_ARGB32), reference), 0);
    }
}

TEST(Ico, DamagedFilesGiveAClearError)
{
    const QByteArray good = encodePicture(testsupport::makePhotoLike(48, 48), depth(8, 3), FileType::ICO);
    expectTruncationFails(good, "x.ico", {0.01, 0.1, 0.5});
    QByteArray outside = good;
    // The offset is the little-endian field at bytes 18 to 21 (6 + 12). It held 22, so two FF
    // bytes turn it into 65535, beyond this icon of roughly 7 KB.
    outside[18] = char(0xFF); // the entry's offset points past the end
    outside[19] = char(0xFF);
    EXPECT_THROW(decodeBytes(outside, "x.ico"), ImagingError);
    QByteArray noEntries = good.left(6);
    noEntries[4] = 0;
    EXPECT_THROW(decodeBytes(noEntries, "x.ico"), ImagingError);
    // A PNG entry whose header size disagrees with the picture inside.
    QByteArray png = encodePicture(withAlpha(20, 20), depth(8, 3), FileType::ICO);
    // Inside the PNG, 8 signature bytes, 4 length bytes and 4 type bytes precede the big-endian
    // width. Its lowest byte goes from 20 to 30 while the directory still says 20.
    png[22 + 16 + 3] = 30;
    EXPECT_THROW(decodeBytes(png, "x.ico"), ImagingError);
}

TEST(Ico, ImageMagickReadsWhatWeWrite)
{
    TempDir dir;
    const struct {
        const char* name;
        QImage picture;
        EncodingParams params;
    } cases[] = {
        {"24.ico", testsupport::makePhotoLike(48, 48), depth(8, 3)},
        {"8.ico", fewColours(32, 32, 200), depth(8, 1)},
        {"1.ico", blackWhite(32, 32), depth(1, 1)},
        {"alpha.ico", withAlpha(40, 24), depth(8, 3)},
        {"big.ico", testsupport::makePhotoLike(300, 260), depth(8, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(c.name);
        ASSERT_TRUE(writePicture(c.picture, c.params, path));
        expectPixels(testsupport::magickDecode(path), c.picture);
    }
}

TEST(Ico, ReadsTheLargestImageOfAnImageMagickIcon)
{
    TempDir dir;
    const QString photo = savePng(dir, "photo.png", testsupport::makePhotoLike(64, 64));
    const QString alpha = savePng(dir, "alpha.png", withAlpha(64, 64));
    for (const QString& source : {photo, alpha}) {
        SCOPED_TRACE(source.toStdString());
        const QString ico = dir.file("several.ico");
        // 48 stands between the smaller sizes, so a reader that takes simply the first or the last
        // size of this list would be caught.
        ASSERT_TRUE(magick({source, "-define", "icon:auto-resize=16,48,32", ico}));
        QByteArray sizes;
        ASSERT_EQ(testsupport::runTool("identify", {"-format", "%w\\n", ico}, &sizes), 0);
        const QList<QByteArray> widths = sizes.trimmed().split('\n');
        ASSERT_EQ(widths.size(), 3);
        // ImageMagick picks one picture of an icon by its index, so the place of the 48 is looked
        // up instead of assumed. Trimming before the split keeps the final newline from counting
        // as a fourth width.
        const qsizetype largest = widths.indexOf("48");
        ASSERT_GE(largest, 0);
        ASSERT_TRUE(magick({ico + QStringLiteral("[%1]").arg(largest), dir.file("largest.png")}));
        const DecodedPicture d = readPicture(ico);
        EXPECT_EQ(d.image.width(), 48);
        expectPixels(d.image, testsupport::magickDecode(dir.file("largest.png")));
    }
}
