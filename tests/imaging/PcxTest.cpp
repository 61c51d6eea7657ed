/*
 * Checks PCX and DCX reading and writing from several sides: pictures encoded and decoded again,
 * files put together byte by byte for other layouts and for damage, and files exchanged with
 * ImageMagick. For the hand-made files pcxHeader supplies the header, a test appends stored or
 * run-length coded pixel bytes, and decodeBytes reads the result. Expected pixels come from the
 * source picture, from expectedFromIndices or from ImageMagick's own decoding. The tests share no
 * state, and those that need files on disk make their own TempDir.
 */
#include "RasterCodecTestSupport.h"

#include "imaging/ByteIO.h"

using namespace imaging;
using namespace rastertest;
using testsupport::TempDir;

namespace {

// A PCX header of our own making for the depths our writer never produces.
QByteArray pcxHeader(int bpp, int planes, int width, int height, int bytesPerLine, bool rle, int version = 5,
                     const QVector<QRgb>& palette16 = {})
{
    // The writer appends to this array, so the order of the calls is the file layout and
    // out.size() is the number of header bytes written so far.
    QByteArray out;
    ByteWriter w(out);
    w.u8(0x0A);
    w.u8(unsigned(version));
    w.u8(rle ? 1 : 0);
    w.u8(unsigned(bpp));
    w.u16le(0);
    w.u16le(0);
    // PCX stores the last column and row, not the size: a width of 10 goes in as 9. Width and
    // height must be at least 1, or the subtraction goes below zero.
    w.u16le(unsigned(width - 1));
    w.u16le(unsigned(height - 1));
    // The two resolutions differ so that a reader that swaps them is caught by the dpiX and dpiY
    // checks on the planar file.
    w.u16le(150);
    w.u16le(75);
    // All sixteen entries are written whatever the size of palette16, with black for the absent
    // ones, because the fields after the palette sit at fixed offsets.
    for (int i = 0; i < 16; ++i) {
        const QRgb c = i < palette16.size() ? palette16[i] : 0;
        w.u8(unsigned(qRed(c)));
        w.u8(unsigned(qGreen(c)));
        w.u8(unsigned(qBlue(c)));
    }
    w.u8(0);
    w.u8(unsigned(planes));
    w.u16le(unsigned(bytesPerLine));
    // The fields above come to 68 bytes, so 60 zeros complete the fixed 128-byte header. Pixel
    // data starts right after it.
    w.zeros(128 - out.size());
    return out;
}

QVector<QRgb> sixteenColours()
{
    // Red rises by 16 for each entry, so no two colours are equal and a wrong index shows up as a
    // wrong pixel. Entry 4, for example, is (64, 191, 52), its blue being 308 cut to eight bits.
    QVector<QRgb> pal;
    for (int i = 0; i < 16; ++i)
        pal << qRgb(i * 16, 255 - i * 16, (i * 77) & 0xFF);
    return pal;
}

QImage expectedFromIndices(const std::vector<int>& idx, int width, int height, const QVector<QRgb>& pal)
{
    // The indexes run row by row without padding, so pixel (x, y) is entry y * width + x. Each
    // index must be below the size of pal.
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixelColor(x, y, QColor(pal[idx[std::size_t(y * width + x)]]));
    return img;
}

} // namespace

TEST(Pcx, RoundTripKeepsPixelsAtEveryWrittenDepth)
{
    struct Case {
        const char* name;
        QImage picture;
        EncodingParams params;
        int bitsPerSample, samplesPerPixel;
        QImage::Format decodedFormat;
    };
    QImage indexed = fewColours(33, 9, 20).convertToFormat(QImage::Format_Indexed8);
    // The expected depth is what the file holds, not always what was asked for. A request for 4
    // bits is written as 8, and a picture that is already indexed stays a palette picture even
    // when 8 bits and 3 samples are asked for.
    const Case cases[] = {
        {"true colour, odd width", testsupport::makePhotoLike(37, 23), depth(8, 3, 300), 8, 3, QImage::Format_RGB888},
        {"256 colours", fewColours(40, 17, 200), depth(8, 1), 8, 1, QImage::Format_RGB888},
        {"16 colours as 8-bit", fewColours(21, 5, 16), depth(4, 1), 8, 1, QImage::Format_RGB888},
        {"indexed keeps its table", indexed, depth(8, 3), 8, 1, QImage::Format_RGB888},
        {"black and white", blackWhite(29, 11), depth(1, 1, 96), 1, 1, QImage::Format_Mono},
        {"black and white as true colour", blackWhite(29, 11), depth(8, 3), 8, 3, QImage::Format_RGB888},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = encodePicture(c.picture, c.params, FileType::PCX);
        const DecodedPicture d = decodeBytes(file, "x.pcx");
        EXPECT_EQ(d.params.fileType, FileType::PCX);
        EXPECT_EQ(d.params.bitsPerSample, c.bitsPerSample);
        EXPECT_EQ(d.params.samplesPerPixel, c.samplesPerPixel);
        EXPECT_EQ(d.params.dpiX, c.params.dpiX);
        EXPECT_EQ(d.params.dpiY, c.params.dpiY);
        // An empty detail stands for the usual run-length coding; stored files report
        // "Uncompressed" instead, as the planar test below expects.
        EXPECT_EQ(d.params.typeDetail, QString());
        EXPECT_EQ(d.image.format(), c.decodedFormat);
        expectPixels(d.image, c.picture);
    }
}

TEST(Pcx, IndexedPictureIsWrittenWithItsOwnColourTable)
{
    QImage indexed(4, 1, QImage::Format_Indexed8);
    // The pixels use the entries in the order 2, 0, 1, so a writer that rebuilt the table by first
    // use would put (1, 2, 3) first and fail the check below.
    indexed.setColorTable({qRgb(9, 8, 7), qRgb(200, 100, 50), qRgb(1, 2, 3)});
    const uchar row[4] = {2, 0, 1, 2};
    std::memcpy(indexed.scanLine(0), row, 4);
    const QByteArray file = encodePicture(indexed, depth(8, 1), FileType::PCX);
    // The palette follows a 0x0C marker at the end, in the table's order.
    ASSERT_GE(file.size(), 769);
    // The trailer is one marker byte plus 256 entries of three bytes, 769 in all, even though this
    // table has only three colours.
    EXPECT_EQ(uchar(file[file.size() - 769]), 0x0C);
    const QByteArray pal = file.right(768);
    EXPECT_EQ(pal.left(9), QByteArray("\x09\x08\x07\xC8\x64\x32\x01\x02\x03", 9));
}

TEST(Pcx, ReadsPlanarAndPackedPaletteDepthsAndStoredLines)
{
    // 16 colours as four 1-bit planes, 4 colours packed 2 bits a pixel, both
    // stored and run-length coded, with a run that carries into the next line.
    const int w = 10, h = 3;
    const QVector<QRgb> pal = sixteenColours();
    std::vector<int> idx(std::size_t(w * h));
    for (int i = 0; i < w * h; ++i)
        idx[std::size_t(i)] = (i * 7 + i / w) % 16;

    for (bool rle : {false, true}) {
        SCOPED_TRACE(rle ? "run-length" : "stored");
        // Four planes of bytesPerLine 2 each.
        QByteArray planar = pcxHeader(1, 4, w, h, 2, rle, 5, pal);
        // Each line is stored plane by plane, and plane p carries bit p of every index, leftmost
        // pixel in the high bit. Pixel (1, 0) has index 7, so planes 0, 1 and 2 set 0x40 in their
        // first byte and plane 3 does not. Ten pixels leave six unused bits in the second byte.
        for (int y = 0; y < h; ++y)
            for (int plane = 0; plane < 4; ++plane) {
                uchar bytes[2] = {0, 0};
                for (int x = 0; x < w; ++x)
                    if ((idx[std::size_t(y * w + x)] >> plane) & 1)
                        bytes[x / 8] |= uchar(0x80 >> (x % 8));
                for (uchar b : bytes) {
                    // A run of one is put before every byte because a byte with both top bits set
                    // would otherwise be read as a run count.
                    if (rle)
                        planar.append(char(0xC1));
                    planar.append(char(b));
                }
            }
        const DecodedPicture d = decodeBytes(planar, "planar.pcx");
        // Four planes of one bit are reported as one 4-bit sample, that is, as a 16-colour palette
        // picture.
        EXPECT_EQ(d.params.bitsPerSample, 4);
        EXPECT_EQ(d.params.samplesPerPixel, 1);
        EXPECT_EQ(d.params.dpiX, 150);
        EXPECT_EQ(d.params.dpiY, 75);
        EXPECT_EQ(d.params.typeDetail, rle ? QString() : QStringLiteral("Uncompressed"));
        expectPixels(d.image, expectedFromIndices(idx, w, h, pal));
    }

    // 2 bits packed; one run of 0xAA covers the end of line 0 and all of line 1.
    QByteArray packed = pcxHeader(2, 1, 8, 2, 2, true, 5, sixteenColours());
    packed.append(char(0x1B));             // literal 00 01 10 11
    packed.append(char(0xC3));             // run of three...
    packed.append(char(0xAA));             // ...0xAA: 10 10 10 10
    const DecodedPicture d = decodeBytes(packed, "packed.pcx");
    EXPECT_EQ(d.params.bitsPerSample, 2);
    const std::vector<int> expect = {0, 1, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    expectPixels(d.image, expectedFromIndices(expect, 8, 2, sixteenColours()));
}

TEST(Pcx, EightBitWithoutTrailingPaletteReadsAsGrey)
{
    // The header palette is all black here and the data ends with the pixels, so neither place
    // offers usable colours and the byte values themselves must serve as grey levels.
    QByteArray file = pcxHeader(8, 1, 3, 1, 4, false);
    // The fourth byte only fills the line up to bytesPerLine and must not turn into a pixel. The
    // length is given because the data begins with a zero byte, which would end a plain C string.
    file.append(QByteArray("\x00\x80\xFF\x00", 4));
    const DecodedPicture d = decodeBytes(file, "grey.pcx");
    QImage expect(3, 1, QImage::Format_RGB888);
    expect.setPixelColor(0, 0, QColor(0, 0, 0));
    expect.setPixelColor(1, 0, QColor(128, 128, 128));
    expect.setPixelColor(2, 0, QColor(255, 255, 255));
    expectPixels(d.image, expect);
}

TEST(Pcx, HeaderOnlyReadLeavesThePixelsAlone)
{
    const QByteArray file = encodePicture(testsupport::makePhotoLike(50, 40), depth(8, 3, 72), FileType::PCX);
    // The header alone is enough for the facts, even when the pixels are cut off.
    const DecodedPicture d = decodeBytes(file.left(200), "x.pcx", ReadScope::Orvane, true);
    EXPECT_TRUE(d.image.isNull());
    EXPECT_EQ(d.params.width, 50);
    EXPECT_EQ(d.params.height, 40);
    EXPECT_EQ(d.params.bitsPerPixel(), 24);
}

TEST(Pcx, DamagedFilesGiveAClearError)
{
    const QByteArray good = encodePicture(testsupport::makePhotoLike(64, 48), depth(8, 3), FileType::PCX);
    expectTruncationFails(good, "x.pcx", {0.05, 0.5, 0.9});

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // A line of 100 pixels needs 100 bytes per plane and the header promises 50. The 600 zeros
    // would fill even full lines (100 x 3 x 2), so the error has to come from the header and not
    // from a lack of data.
    QByteArray shortLines = pcxHeader(8, 3, 100, 2, 50, true); // lines shorter than the width
    shortLines.append(QByteArray(600, '\0'));
    QByteArray planes = pcxHeader(4, 3, 10, 2, 6, true); // 3 planes of 4 bits: no such layout
    planes.append(QByteArray(600, '\0'));
    // The declared picture needs about 12.9 GB. Each pair of 0xFF bytes is a run of 63, so the
    // 1000 bytes unpack to just 31500.
    QByteArray huge = pcxHeader(8, 3, 65535, 65535, 65535, true); // far beyond what the data can fill
    huge.append(QByteArray(1000, char(0xFF)));
    const Case cases[] = {{"short lines", shortLines}, {"unknown layout", planes}, {"huge", huge}};
    for (const auto& c : cases)
        EXPECT_THROW(decodeBytes(c.bytes, "bad.pcx"), ImagingError) << c.name;
}

TEST(Pcx, ImageMagickReadsWhatWeWrite)
{
    TempDir dir;
    struct Case {
        const char* name;
        QImage picture;
        EncodingParams params;
    };
    // The name is also the file name. The DCX row asks for the same depth as the 24-bit row, and
    // only its extension tells them apart.
    const Case cases[] = {
        {"24bit.pcx", testsupport::makePhotoLike(37, 23), depth(8, 3)},
        {"8bit.pcx", fewColours(30, 20, 150), depth(8, 1)},
        {"1bit.pcx", blackWhite(45, 13), depth(1, 1)},
        {"page.dcx", testsupport::makePhotoLike(31, 17), depth(8, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(c.name);
        ASSERT_TRUE(writePicture(c.picture, c.params, path));
        // ImageMagick 6 takes bit 1 of a 1-bit PCX as black, where current
        // ImageMagick, GIMP and netpbm take it as white (as we write it).
        const bool oneBit = c.params.paletteColors() == 2;
        expectPixels(testsupport::magickDecode(path), oneBit ? inverted(c.picture) : c.picture);
    }
}

TEST(Pcx, ReadsWhatImageMagickWrites)
{
    TempDir dir;
    const QString photo = savePng(dir, "photo.png", testsupport::makePhotoLike(37, 23));
    const QString bw = savePng(dir, "bw.png", blackWhite(37, 23).convertToFormat(QImage::Format_RGB888));
    // Going through GIF gives the 1-bit case a palette picture as its source, since GIF has no
    // true-colour form.
    ASSERT_TRUE(magick({bw, dir.file("bw.gif")}));
    struct Case {
        const char* name;
        QStringList args;
        int bitsPerPixel;
    };
    const Case cases[] = {
        {"24.pcx", {photo, "-depth", "8"}, 24},
        {"8.pcx", {photo, "-colors", "200"}, 8},
        {"1.pcx", {dir.file("bw.gif")}, 1},
        {"page.dcx", {photo, "-depth", "8"}, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(c.name);
        ASSERT_TRUE(magick(QStringList(c.args) << path));
        const DecodedPicture d = readPicture(path);
        EXPECT_EQ(d.params.bitsPerPixel(), c.bitsPerPixel);
        // ImageMagick's own reading is the reference rather than the source picture, because the
        // 8-bit case has been reduced to 200 colours and no longer equals it.
        const QImage theirs = testsupport::magickDecode(path);
        expectPixels(d.image, c.bitsPerPixel == 1 ? inverted(theirs) : theirs);
        // A multipage PCX keeps its own type code, so PCX output counts as a conversion.
        EXPECT_EQ(d.params.fileType, QString(c.name).endsWith(".dcx") ? FileType::DCX : FileType::PCX);
    }
}
