/*
 * Checks JPEG 2000 reading and writing by round trips, by comparison with ImageMagick and
 * opj_decompress, and with files that are damaged or put together by hand. Small formulas paint
 * the test pictures, which go out through writePicture or encodePicture, come back through
 * readPicture or decodePicture, and are compared channel by channel. The hand-made JP2 files begin
 * as bare code streams from our own encoder, and jp2Around wraps them in boxes built from box,
 * be32 and be16. Tests that need an outside program skip themselves when it is absent. The last
 * test sets the memory budget through an environment variable, which is state of the whole
 * process.
 */
#include "imaging/PictureIO.h"
#include "imaging/codecs/jpeg2000/Jpeg2000Codec.h"
#include "support/MetadataFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace imaging;
using namespace testsupport;

namespace {

// Equal red, green and blue in an RGB888 image, so that the encoder has to find out from the
// pixels that one component is enough. The values wrap at 256: pixel (39, 30) gives 273 + 390 =
// 663, stored as 151.
QImage greyPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uchar v = uchar((x * 7 + y * 13) % 256);
            uchar* p = img.scanLine(y) + 3 * x;
            p[0] = p[1] = p[2] = v;
        }
    return img;
}

// Index 0 is black and index 1 white. The pattern has steps of 3 columns and 2 rows, so its edges
// do not fall on byte borders: pixel (0, 0) is black, pixel (4, 2) gives 1 + 1 = 2 and is white.
QImage monoPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_Mono);
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, ((x / 3 + y / 2) % 3 == 0) ? 0 : 1);
    return img;
}

// Alpha climbs from 0 in the first column to 255 in the last; with w = 33, column 16 gets 4080 /
// 32 = 127. The width must be at least 2, or the division is by zero. Colours are set under zero
// alpha too.
QImage alphaPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    const QImage photo = makePhotoLike(w, h, 5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uchar* p = photo.constScanLine(y) + 3 * x;
            reinterpret_cast<QRgb*>(img.scanLine(y))[x] = qRgba(p[0], p[1], p[2], (x * 255) / (w - 1));
        }
    return img;
}

// The span points into the array's own bytes, so the array must outlive its use. A temporary such
// as jp2.left(11) is fine as an argument, because it lives until the full expression ends.
Span spanOf(const QByteArray& b)
{
    return Span{reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size())};
}

} // namespace

TEST(Jpeg2000, LosslessRoundTripThroughTheRegistry)
{
    struct Case {
        const char* name;
        QImage picture;
        QImage::Format readFormat;
        int bits, samples;
    };
    // The last two fields are what the reader must report, not what the writer is told. The odd
    // sizes, 67 x 45 or 37 x 19, leave partial tiles of the wavelet at the right and bottom edges,
    // and one pixel is the smallest picture there is.
    const Case cases[] = {
        {"photo", makePhotoLike(67, 45), QImage::Format_RGB888, 8, 3},
        {"grey", greyPicture(40, 31), QImage::Format_RGB888, 8, 1},
        {"mono", monoPicture(37, 19), QImage::Format_Mono, 1, 1},
        {"alpha", alphaPicture(33, 20), QImage::Format_ARGB32, 8, 4},
        {"one pixel", makePhotoLike(1, 1), QImage::Format_RGB888, 8, 3},
    };
    TempDir dir;
    for (const char* ext : {"jp2", "j2k", "jpc", "j2c"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + "." + ext);
            // The extension picks the container: "jp2" gives the boxed file, the other three the
            // bare code stream.
            const QString path = dir.file(QStringLiteral("%1.%2").arg(QLatin1String(c.name), QLatin1String(ext)));
            EncodingParams params;
            // The grey and alpha pictures also go in with three samples, yet come back with one
            // and four: the writer goes by the pixels here, not by the requested count.
            params.bitsPerSample = c.picture.format() == QImage::Format_Mono ? 1 : 8;
            params.samplesPerPixel = c.picture.format() == QImage::Format_Mono ? 1 : 3;
            ASSERT_TRUE(writePicture(c.picture, params, path));
            const DecodedPicture back = readPicture(path);
            EXPECT_EQ(back.params.fileType, QLatin1String(ext) == QLatin1String("jp2") ? FileType::JP2 : FileType::J2K);
            EXPECT_EQ(back.image.format(), c.readFormat);
            EXPECT_EQ(back.params.bitsPerSample, c.bits);
            EXPECT_EQ(back.params.samplesPerPixel, c.samples);
            EXPECT_EQ(back.params.typeDetail, QStringLiteral("Lossless"));
            EXPECT_EQ(maxChannelDiff(back.image, c.picture), 0);
        }
    }
}

TEST(Jpeg2000, Jp2KeepsResolutionAndMetadata)
{
    EncodingParams params;
    // Two different values show up a swap of the axes. JP2 counts resolution per metre, so 300 dpi
    // becomes about 11811 and has to come back as exactly 300 after rounding.
    params.dpiX = 300;
    params.dpiY = 1200;
    params.metadata.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>test</x:xmpmeta>";
    // Lengths are given outright because the blocks hold zero bytes, at which a plain C string
    // would end. This one is a little-endian TIFF header pointing to offset 8, where the entry
    // count is zero.
    params.metadata.exif = QByteArray("II*\0\x08\0\0\0\0\0\0\0", 12);
    // Record 2, dataset 120 (0x78), length 5: five bytes of header and five of text make the 10.
    params.metadata.iptc = QByteArray("\x1c\x02\x78\x00\x05hello", 10);
    const QByteArray icc = testsupport::displayP3Profile();
    params.metadata.icc = icc;
    const QImage picture = makePhotoLike(20, 16);
    const QByteArray jp2 = encodePicture(picture, params, FileType::JP2);
    // The parameters must be the same whether or not the pixels are decoded; the image alone tells
    // the two modes apart, being null for the header.
    for (bool headerOnly : {true, false}) {
        const DecodedPicture back = decodePicture(spanOf(jp2), "x.jp2", ReadScope::Orvane, headerOnly);
        EXPECT_EQ(back.params.dpiX, 300);
        EXPECT_EQ(back.params.dpiY, 1200);
        EXPECT_EQ(back.params.metadata.xmp, params.metadata.xmp);
        EXPECT_EQ(back.params.metadata.exif, params.metadata.exif);
        EXPECT_EQ(back.params.metadata.iptc, params.metadata.iptc);
        EXPECT_EQ(back.params.metadata.icc, icc);
        EXPECT_EQ(back.params.width, 20);
        EXPECT_EQ(back.image.isNull(), headerOnly);
    }
    // Without a resolution the file says none.
    const QByteArray plain = encodePicture(picture, EncodingParams(), FileType::JP2);
    const DecodedPicture back = decodePicture(spanOf(plain), "x.jp2", ReadScope::Orvane, false);
    // Zero stands for "no resolution stated", so the writer must not put a default into the file.
    EXPECT_EQ(back.params.dpiX, 0);
    EXPECT_TRUE(back.params.metadata.isEmpty());
}

TEST(Jpeg2000, ImageMagickReadsOurFiles)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    const QImage picture = makePhotoLike(50, 30, 3);
    for (const char* name : {"a.jp2", "a.j2k"}) {
        const QString path = dir.file(name);
        ASSERT_TRUE(writePicture(picture, EncodingParams(), path));
        const QImage theirs = magickDecode(path);
        ASSERT_FALSE(theirs.isNull()) << name;
        // A difference of 0 holds because default parameters write losslessly, in the boxed file
        // and in the bare stream alike.
        EXPECT_EQ(maxChannelDiff(theirs, picture), 0) << name;
    }
}

TEST(Jpeg2000, ReadsFilesImageMagickWrites)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    // The source: a photo-like PPM that ImageMagick turns into each variant.
    QImage photo = makePhotoLike(64, 48, 9);
    ASSERT_TRUE(photo.save(dir.file("src.ppm"), "PPM"));
    struct Case {
        const char* out;
        QStringList options;
        // Comparing two decodings of one file leaves the loss of the encoder out of the count, so
        // even the lossy case can demand 0.
        int tolerance;  // against ImageMagick's own decoding of the same file
        QImage::Format format;
        bool colour;    // still the colours of the source
    };
    // A 16-bit file still comes back with 8 bits per channel. The grey case has lost the source's
    // colours and so skips the comparison with the photo.
    const Case cases[] = {
        {"rgb.jp2", {}, 0, QImage::Format_RGB888, true},
        {"rgb16.jp2", {"-depth", "16"}, 0, QImage::Format_RGB888, true},
        {"grey.j2k", {"-colorspace", "Gray"}, 0, QImage::Format_RGB888, false},
        {"lossy.jp2", {"-quality", "40"}, 0, QImage::Format_RGB888, true},
        {"alpha.jp2", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel"}, 1,
         QImage::Format_ARGB32, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const QString out = dir.file(c.out);
        QStringList args{dir.file("src.ppm")};
        // ImageMagick applies its options in the order given, so they must stand between the
        // source it reads and the file it writes.
        args << c.options << out;
        ASSERT_EQ(runTool("convert", args), 0);
        const DecodedPicture ours = readPicture(out);
        const QImage theirs = magickDecode(out);
        ASSERT_FALSE(theirs.isNull());
        EXPECT_EQ(ours.image.format(), c.format);
        EXPECT_LE(maxChannelDiff(ours.image, theirs), c.tolerance);
        EXPECT_EQ(ours.image.size(), photo.size());
        if (c.colour) {
            EXPECT_LT(meanChannelDiff(ours.image, photo), 12.0); // still the same picture
        }
    }
}

TEST(Jpeg2000, DamagedFilesRaiseErrors)
{
    const QImage picture = makePhotoLike(64, 64);
    const QByteArray jp2 = encodePicture(picture, EncodingParams(), FileType::JP2);
    const QByteArray j2k = encodePicture(picture, EncodingParams(), FileType::J2K);

    // A code stream whose size field claims 2^31 x 2^31 pixels: refused before decoding.
    QByteArray huge = j2k;
    // FF 51 marks the size segment. Marker, length and capabilities take two bytes each, so width
    // and height, four bytes apiece, start at offset 6. Bytes 0 and 4 become 7F and the rest FF,
    // which makes both 0x7FFFFFFF.
    const qsizetype siz = huge.indexOf(QByteArray("\xFF\x51", 2));
    ASSERT_GE(siz, 0);
    for (int i = 0; i < 8; ++i)
        huge[siz + 6 + i] = char(i % 4 == 0 ? 0x7F : 0xFF);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The cuts fall at telling places: 12 bytes of a code stream end just after the width in the
    // size segment, and 12 bytes of a JP2 file are exactly its signature box.
    const Case cases[] = {
        {"jp2 cut in half", jp2.left(jp2.size() / 2)},
        {"j2k cut in half", j2k.left(j2k.size() / 2)},
        {"j2k header only", j2k.left(12)},
        {"jp2 signature only", jp2.left(12)},
        {"huge size", huge},
        {"garbage after the signature", QByteArray("\xFF\x4F\xFF\x51", 4) + QByteArray(200, '\x5A')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedPicture out;
        // The codec is called directly, so no choice by signature or extension comes between the
        // damaged bytes and its own checks.
        EXPECT_THROW(jpeg2000::decode(spanOf(c.bytes), out, false), ImagingError);
    }
}

TEST(Jpeg2000, ProbesLookAtTheSignatureOnly)
{
    const QByteArray jp2 = encodePicture(makePhotoLike(8, 8), EncodingParams(), FileType::JP2);
    const QByteArray j2k = encodePicture(makePhotoLike(8, 8), EncodingParams(), FileType::J2K);
    EXPECT_TRUE(jpeg2000::probeJp2(spanOf(jp2)));
    EXPECT_FALSE(jpeg2000::probeJ2k(spanOf(jp2)));
    EXPECT_TRUE(jpeg2000::probeJ2k(spanOf(j2k)));
    EXPECT_FALSE(jpeg2000::probeJp2(spanOf(j2k)));
    // One byte less than the 12-byte signature box, and below that one less than the two markers
    // FF 4F FF 51: a probe must answer no to input too short to tell.
    EXPECT_FALSE(jpeg2000::probeJp2(spanOf(jp2.left(11))));
    EXPECT_FALSE(jpeg2000::probeJ2k(spanOf(j2k.left(3))));
    // Content wins over a wrong extension.
    TempDir dir;
    ASSERT_TRUE(writeBytes(dir.file("really.png"), j2k));
    EXPECT_EQ(readPicture(dir.file("really.png")).params.fileType, FileType::J2K);
}

TEST(Jpeg2000, SubsampledComponentsAreUpsampled)
{
    // Made by make_subsampled.c beside it: full-resolution red, green and blue
    // at one sample per 2 x 2 pixels, lossless.
    const DecodedPicture pic = readPicture(fixturePath("jpeg2000/subsampled.j2k"));
    ASSERT_EQ(pic.image.size(), QSize(8, 6));
    ASSERT_EQ(pic.image.format(), QImage::Format_RGB888);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // A 2 x 2 block shares one green and one blue sample, repeated without blending. Pixel
            // (5, 3) has i = 2 and j = 1, so red is 150 + 21 = 171, green 40 + 100 + 20 = 160 and
            // blue 200 - 60 - 10 = 130.
            const int i = x / 2, j = y / 2;
            EXPECT_EQ(pic.image.pixel(x, y), qRgb(30 * x + 7 * y, 40 + 50 * i + 20 * j, 200 - 30 * i - 10 * j))
                << x << "," << y;
        }
}

namespace {

// High byte first, as JP2 stores its numbers. The sum starts from a QByteArray because two chars
// added together would make an int instead of two bytes.
QByteArray be16(int v)
{
    return QByteArray(1, char((v >> 8) & 0xFF)) + char(v & 0xFF);
}

QByteArray be32(quint32 v)
{
    return be16(int(v >> 16)) + be16(int(v & 0xFFFF));
}

// The length counts its own four bytes and the four of the type: the 14-byte payload of "ihdr"
// gives 22. The type must have at least four characters, as four are read from it.
QByteArray box(const char* type, const QByteArray& payload)
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// Type 0 is a colour and 1 is opacity; association 0 means the whole picture, and 1, 2 and 3 mean
// red, green and blue. So {0, 0, 3} says that component 0 holds blue.
struct Channel {
    int component, type, association; // a channel definition's three numbers
};

// Each row needs as many values as columnBits has items, because jp2Around looks up the width of a
// value by its column.
struct Palette {
    QList<QList<int>> entries; // each a row of one value per column
    QList<int> columnBits;
};

// A JP2 file around a code stream of ours: its components as they are, or
// through a palette, with channel definitions if any.
QByteArray jp2Around(const QByteArray& codestream, int width, int height, int components, int colourSpace,
                     const QList<Channel>& channels, const Palette* palette = nullptr)
{
    // Height comes before width in this box, and it must be the first one inside "jp2h".
    QByteArray ihdr = be32(quint32(height)) + be32(quint32(width)) + be16(components);
    ihdr += char(7);            // 8-bit samples, unsigned
    ihdr += char(7) + QByteArray(1, '\0') + QByteArray(1, '\0'); // wavelet compression, colour known, no IPR
    QByteArray header = box("ihdr", ihdr);
    // Method 1 says that a numbered colour space follows, not an ICC profile; the two zeros are
    // precedence and approximation.
    header += box("colr", QByteArray("\x01\x00\x00", 3) + be32(quint32(colourSpace)));
    if (palette) {
        // The number of entries takes two bytes, the number of columns one. Depths follow as bits
        // less one, then the rows, with two bytes per value in columns deeper than 8 bits.
        QByteArray pclr = be16(int(palette->entries.size())) + char(palette->columnBits.size());
        for (int bits : palette->columnBits)
            pclr += char(bits - 1);
        for (const QList<int>& entry : palette->entries)
            for (qsizetype c = 0; c < entry.size(); ++c)
                pclr += palette->columnBits[c] > 8 ? be16(entry[c]) : QByteArray(1, char(entry[c]));
        header += box("pclr", pclr);
        QByteArray cmap;
        // Each output channel c is made by sending component 0 through the palette (mapping type
        // 1) and taking column c.
        for (qsizetype c = 0; c < palette->columnBits.size(); ++c)
            cmap += be16(0) + char(1) + char(c);
        header += box("cmap", cmap);
    }
    if (!channels.isEmpty()) {
        QByteArray cdef = be16(int(channels.size()));
        for (const Channel& ch : channels)
            cdef += be16(ch.component) + be16(ch.type) + be16(ch.association);
        header += box("cdef", cdef);
    }
    // The signature must open the file and "ftyp" must follow it; the header box comes before the
    // code stream it describes.
    return box("jP  ", QByteArray("\x0D\x0A\x87\x0A", 4)) + box("ftyp", QByteArray("jp2 \0\0\0\0jp2 ", 12))
        + box("jp2h", header) + box("jp2c", codestream);
}

} // namespace

TEST(Jpeg2000, ChannelDefinitionsAndPalettesAreAppliedAsOpjDecompressDoes)
{
    if (!haveTool("opj_decompress"))
        GTEST_SKIP() << "opj_decompress is not installed";
    constexpr int w = 23, h = 11;
    // The code streams come from our lossless writer: an RGBA picture gives
    // four components in that order, an RGB one three, a grey one a single
    // component whose levels serve as palette indices.
    const QImage rgba = alphaPicture(w, h);
    const QImage rgb = makePhotoLike(w, h, 8);
    QImage indices(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Indices stay within 0 to 39, the rows the palettes have. Writing them as equal red,
            // green and blue makes the encoder store a single component.
            const int i = (x * 3 + y * 5) % 40;
            indices.setPixel(x, y, qRgb(i, i, i));
        }
    const EncodingParams params;
    const QByteArray four = encodePicture(rgba, params, FileType::J2K);
    const QByteArray three = encodePicture(rgb, params, FileType::J2K);
    const QByteArray one = encodePicture(indices, params, FileType::J2K);
    Palette colours, coloursWithAlpha, deepColours;
    colours.columnBits = {8, 8, 8};
    coloursWithAlpha.columnBits = {8, 8, 8, 8};
    deepColours.columnBits = {16, 16, 16};
    // The factors keep values inside their columns without wrapping below zero: at i = 39, 255 -
    // 234 = 21 and 65535 - 58500 = 7035. Alpha is 255 up to row 19, then runs from 100 to 195.
    for (int i = 0; i < 40; ++i) {
        colours.entries.append({(i * 37) % 256, 255 - i * 6, (i * 91) % 256});
        coloursWithAlpha.entries.append({(i * 53) % 256, i * 6, 100, i < 20 ? 255 : i * 5});
        deepColours.entries.append({(i * 1637) % 65536, 65535 - i * 1500, i * 127 + 128});
    }
    // What each file shows, from the samples and what the boxes say of them.
    auto expected = [&](auto pixel) {
        QImage img(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, pixel(x, y));
        return img;
    };
    auto entry = [&](const Palette& p, int x, int y) { return p.entries[qRed(indices.pixel(x, y))]; };
    constexpr int sRGB = 16;
    constexpr int anyChannel = 65535; // the type and association "unspecified"
    const struct {
        const char* name;
        QByteArray file;
        QImage::Format format;
        QImage shows;
    } cases[] = {
        {"blue, green and red stored in that order",
         jp2Around(three, w, h, 3, sRGB, {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}}), QImage::Format_RGB888,
         expected([&](int x, int y) { const QRgb c = rgb.pixel(x, y); return qRgb(qBlue(c), qGreen(c), qRed(c)); })},
        {"every channel in reverse order, alpha first",
         jp2Around(four, w, h, 4, sRGB, {{0, 1, 0}, {1, 0, 3}, {2, 0, 2}, {3, 0, 1}}), QImage::Format_ARGB32,
         expected([&](int x, int y) {
             // Component 0, the source's red, is declared as alpha, 1 as blue, 2 as green and 3 as
             // red. The shown red is therefore the source's alpha, and the shown alpha its red.
             const QRgb c = rgba.pixel(x, y);
             return qRgba(qAlpha(c), qBlue(c), qGreen(c), qRed(c));
         })},
        {"a fourth channel of no stated kind", jp2Around(four, w, h, 4, sRGB, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, anyChannel, anyChannel}}),
         QImage::Format_ARGB32, expected([&](int x, int y) { return rgba.pixel(x, y); })},
        {"a palette of colours", jp2Around(one, w, h, 3, sRGB, {}, &colours), QImage::Format_RGB888,
         expected([&](int x, int y) {
             const QList<int> e = entry(colours, x, y);
             return qRgb(e[0], e[1], e[2]);
         })},
        {"a palette of 16-bit colours", jp2Around(one, w, h, 3, sRGB, {}, &deepColours), QImage::Format_RGB888,
         expected([&](int x, int y) {
             const QList<int> e = entry(deepColours, x, y);
             // Rounds to the nearest 8-bit value. Row 1 has blue 255, which gives 97792 / 65535 =
             // 1, while dropping the low byte would give 0, so the palette tells the two ways
             // apart.
             const auto to8 = [](int v) { return (v * 255 + 32767) / 65535; };
             return qRgb(to8(e[0]), to8(e[1]), to8(e[2]));
         })},
        {"a palette with alpha", jp2Around(one, w, h, 4, sRGB, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}}, &coloursWithAlpha),
         QImage::Format_ARGB32, expected([&](int x, int y) {
             const QList<int> e = entry(coloursWithAlpha, x, y);
             return qRgba(e[0], e[1], e[2], e[3]);
         })},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("case.jp2"), reference = dir.file("case.png");
        ASSERT_TRUE(writeBytes(path, c.file));
        // The name is used again for each case; without the removal, a picture left from the case
        // before could pass for this one.
        QFile::remove(reference);
        ASSERT_EQ(runTool("opj_decompress", {"-i", path, "-o", reference}), 0);
        const QImage theirs = QImage(reference).convertToFormat(QImage::Format_ARGB32);
        DecodedPicture ours;
        ASSERT_NO_THROW(ours = readPicture(path));
        EXPECT_EQ(ours.image.format(), c.format);
        const QImage mine = ours.image.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(mine.size(), theirs.size());
        EXPECT_EQ(maxChannelDiff(mine, theirs), 0) << "against opj_decompress";
        EXPECT_EQ(maxChannelDiff(mine, c.shows), 0) << "against the boxes";
    }
}

TEST(Jpeg2000, KeepsToTheMemoryBudgetAndDecodesAtAResolutionLevelTheSizeHintAllows)
{
    // 1000 x 800 RGB: 2.4 MB of pixels, and OpenJPEG keeps 4 bytes for each
    // of the 2.4 million samples beside them, 12 MB in all. A size hint lets
    // it decode a lower resolution level of the wavelet, a quarter of the
    // size per level dropped on each axis.
    const QImage photo = makePhotoLike(1000, 800, 4);
    TempDir dir;
    const QString path = dir.file("photo.jp2");
    ASSERT_TRUE(writePicture(photo, EncodingParams(), path));
    // Halving gives 500 x 400, then 250 x 200. A hint of 300 x 200 rules out the second, which is
    // too narrow, so 500 x 400 is read, at about 3 MB. A hint above the true size does not enlarge
    // the picture.
    const struct {
        const char* budgetMb;
        QSize hint;
        QSize read; // empty: refused
    } cases[] = {
        {"8", {}, {}},
        {"8", {250, 200}, {250, 200}},
        {"8", {300, 200}, {500, 400}},
        {"16", {}, {1000, 800}},
        {"16", {2000, 2000}, {1000, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.budgetMb) + " MB, hint " + std::to_string(c.hint.width()));
        qputenv("ORVANE_MAX_MEMORY_MB", c.budgetMb);
        const SizeHint hint = [&c](const EncodingParams&) { return c.hint; };
        try {
            const DecodedPicture d = readPicture(path, ReadScope::Orvane, hint);
            // A case meant to be refused fails here if it decodes after all: its empty size is -1
            // x -1, which no image has.
            ASSERT_EQ(d.image.size(), c.read);
            EXPECT_EQ(d.trueSize(), QSize(1000, 800));
            // Still the photo, at its smaller size.
            const QImage reference = photo.scaled(c.read, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_LT(meanChannelDiff(d.image, reference), 6.0);
        } catch (const ImagingError& e) {
            EXPECT_TRUE(c.read.isEmpty()) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String("ORVANE_MAX_MEMORY_MB"))) << e.what();
        }
    }
    qunsetenv("ORVANE_MAX_MEMORY_MB");
}
