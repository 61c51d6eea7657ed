/*
 * Checks PNG writing and reading against each other and against ImageMagick, Qt and Exiv2. Painted
 * pictures go out through writePicture or encodePicture, come back through the library's readers
 * and are compared by largest or mean channel difference. colourTypeAndDepth and hasChunk look at
 * the raw bytes, so the layout of a written file is judged without the library's own reader. The
 * later tests edit or cut encoded bytes and expect either an ImagingError or, when the pixels are
 * complete, a kept picture. Each test that needs files makes its own TempDir.
 */
#include "imaging/PictureIO.h"
#include "support/TestSupport.h"

#include <QColorSpace>
#include <QImageReader>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <set>
#include <zlib.h>

using namespace imaging;
using namespace testsupport;

namespace {

// The defaults ask for 8-bit true colour. A level of -1 leaves the compression to zlib's default,
// while 0 to 9 choose it outright.
EncodingParams pngParams(int bits = 8, int samples = 3, int level = -1)
{
    EncodingParams p;
    p.bitsPerSample = bits;
    p.samplesPerPixel = samples;
    p.pngCompression = level;
    return p;
}

// Colour type and bit depth from the IHDR chunk, which always comes first.
std::pair<int, int> colourTypeAndDepth(const QByteArray& png)
{
    // The 8-byte signature, the chunk's length and type, and the width and height take 24 bytes,
    // which puts the depth at 24 and the colour type at 25. Shorter input gives a pair that
    // matches no expected value.
    if (png.size() < 26)
        return {-1, -1};
    return {uchar(png[25]), uchar(png[24])};
}

bool hasChunk(const QByteArray& png, const char* type)
{
    // Walking from chunk to chunk, rather than searching for the name, avoids a false match inside
    // compressed data.
    qsizetype pos = 8;
    while (pos + 8 <= png.size()) {
        // The length is big-endian. Each byte is made unsigned first, since a char of 0x80 or more
        // may be negative and would spoil the upper bits.
        const quint32 length = (quint32(uchar(png[pos])) << 24) | (quint32(uchar(png[pos + 1])) << 16)
            | (quint32(uchar(png[pos + 2])) << 8) | quint32(uchar(png[pos + 3]));
        if (png.mid(pos + 4, 4) == type)
            return true;
        // Length, type and CRC add 12 bytes to the data. IHDR has 13 bytes of data, so the walk
        // goes from 8 to 33. A length beyond the end simply stops the loop.
        pos += 12 + qsizetype(length);
    }
    return false;
}

QImage fewColours(int w, int h, int colours, bool withAlpha)
{
    QImage img(w, h, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Blocks of 5 x 3 pixels share one index, and a step of three rows moves it by 7. With
            // 12 colours, pixel (12, 4) gets 2 + 7 = 9.
            const int i = (x / 5 + y / 3 * 7) % colours;
            const QRgb c = qRgba((i * 53) & 255, (i * 101 + 40) & 255, (i * 29 + 90) & 255,
                                 withAlpha ? (i % 3 == 0 ? 0 : (i % 3 == 1 ? 128 : 255)) : 255);
            // Clear pixels are stored as transparent black, so different colours hidden under zero
            // alpha do not count as separate palette entries. With 9 colours, indexes 0, 3 and 6
            // become one entry.
            img.setPixel(x, y, withAlpha && qAlpha(c) == 0 ? qRgba(0, 0, 0, 0) : c);
        }
    return img;
}

QImage greyLevels(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* p = img.scanLine(y);
        // The level wraps at 256 and takes far more than 16 values, so the grey round trip really
        // needs 8 bits.
        for (int x = 0; x < w; ++x, p += 3)
            p[0] = p[1] = p[2] = uchar((x * 7 + y * 3) & 255);
    }
    return img;
}

QImage translucentPhoto(int w, int h)
{
    QImage img = makePhotoLike(w, h, 21).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Alpha follows the diagonals, from 0 at the top left corner. At 90 x 70 it ends at 158
        // and at 120 x 90 at 208, so the larger picture has pixels well on both sides of 128.
        for (int x = 0; x < w; ++x)
            p[x] = qRgba(qRed(p[x]), qGreen(p[x]), qBlue(p[x]), (x + y) & 255);
    }
    return img;
}

QImage monoPicture(int w, int h, const QList<QRgb>& table)
{
    QImage img(w, h, QImage::Format_Mono);
    // The pattern below sets indexes only. The same bits with another table give another picture,
    // which is how the mono rows separate plain, inverted and coloured tables.
    img.setColorTable(table);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, (x * x + y) % 3 == 0 ? 1 : 0);
    return img;
}

QImage indexedPicture(int w, int h, int colours)
{
    QImage img(w, h, QImage::Format_Indexed8);
    QList<QRgb> table;
    // Entry 1 is the only translucent one, so the file needs a transparency table and reads back
    // as ARGB32. The number of colours must not exceed 256, as the indexes are single bytes.
    for (int i = 0; i < colours; ++i)
        table << qRgba((i * 37) & 255, (i * 91) & 255, 255 - i, i == 1 ? 60 : 255);
    img.setColorTable(table);
    for (int y = 0; y < h; ++y) {
        uchar* p = img.scanLine(y);
        for (int x = 0; x < w; ++x)
            p[x] = uchar((x + 3 * y) % colours);
    }
    return img;
}

std::set<QRgb> coloursOf(const QImage& img)
{
    std::set<QRgb> s;
    // One common format makes the pixel values comparable across formats. Alpha is part of the
    // value, so equal colours with different alpha count twice.
    const QImage a = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            s.insert(a.pixel(x, y));
    return s;
}

} // namespace

TEST(PngCodec, RoundTripPerDepthKeepsEveryPixel)
{
    TempDir dir;
    struct Case {
        const char* name;
        QImage picture;
        EncodingParams params;
        int colourType; // of the written file: 0 grey, 2 RGB, 3 palette, 6 RGBA
        int bitDepth;
        QImage::Format readFormat;
    };
    // Colour type and depth follow the content as well as the request. An ARGB picture without
    // transparency is written as RGB, a black and white table in either order becomes 1-bit grey,
    // and a coloured one becomes a palette. The row with 9 colours asks for 8 bits but is stored
    // in 4, the smallest depth that holds them.
    const Case cases[] = {
        {"rgb", makePhotoLike(90, 70, 1), pngParams(), 2, 8, QImage::Format_RGB888},
        {"rgba", translucentPhoto(90, 70), pngParams(), 6, 8, QImage::Format_ARGB32},
        {"opaque-argb-as-rgb", makePhotoLike(90, 70, 2).convertToFormat(QImage::Format_ARGB32), pngParams(), 2, 8,
         QImage::Format_RGB888},
        {"mono", monoPicture(77, 31, {qRgb(0, 0, 0), qRgb(255, 255, 255)}), pngParams(1, 1), 0, 1, QImage::Format_Mono},
        {"mono-inverted-table", monoPicture(77, 31, {qRgb(255, 255, 255), qRgb(0, 0, 0)}), pngParams(1, 1), 0, 1,
         QImage::Format_Mono},
        {"mono-coloured-table", monoPicture(77, 31, {qRgb(200, 0, 0), qRgb(0, 0, 90)}), pngParams(1, 1), 3, 1,
         QImage::Format_RGB888},
        {"indexed-16", indexedPicture(50, 40, 16), pngParams(4, 1), 3, 4, QImage::Format_ARGB32},
        {"indexed-3", indexedPicture(50, 40, 3), pngParams(2, 1), 3, 2, QImage::Format_ARGB32},
        {"palette-from-rgb", fewColours(60, 45, 12, false), pngParams(4, 1), 3, 4, QImage::Format_RGB888},
        {"palette-200-from-rgb", fewColours(60, 45, 200, false), pngParams(8, 1), 3, 8, QImage::Format_RGB888},
        {"palette-with-trns", fewColours(60, 45, 9, true), pngParams(8, 1), 3, 4, QImage::Format_ARGB32},
        {"two-colours", fewColours(60, 45, 2, false), pngParams(1, 1), 3, 1, QImage::Format_RGB888},
        {"grey-levels", greyLevels(64, 40), pngParams(8, 1), 0, 8, QImage::Format_RGB888},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name) + ".png");
        ASSERT_TRUE(writePicture(c.picture, c.params, path));
        const QByteArray bytes = readBytes(path);
        // The raw bytes are checked before reading back, because a writer and a reader with the
        // same mistake would still agree on the pixels.
        EXPECT_EQ(colourTypeAndDepth(bytes), std::make_pair(c.colourType, c.bitDepth));
        const DecodedPicture back = readPicture(path);
        EXPECT_EQ(back.params.fileType, FileType::PNG);
        EXPECT_EQ(back.image.format(), c.readFormat);
        EXPECT_EQ(maxChannelDiff(back.image, c.picture), 0);
        if (c.picture.hasAlphaChannel() && c.readFormat == QImage::Format_ARGB32) {
            // maxChannelDiff compares alpha only when both sides have it; say so explicitly.
            EXPECT_EQ(back.image.convertToFormat(QImage::Format_ARGB32), c.picture.convertToFormat(QImage::Format_ARGB32));
        }
        // An outside decoder has to see the same picture, so the round trip does not rest on this
        // library alone.
        const QImage magick = magickDecode(path);
        ASSERT_FALSE(magick.isNull());
        EXPECT_EQ(maxChannelDiff(magick, back.image.convertToFormat(QImage::Format_ARGB32)), 0);
    }
}

TEST(PngCodec, ReadsFilesWrittenByImageMagick)
{
    TempDir dir;
    const QString photo = dir.file("photo.png");
    ASSERT_TRUE(makePhotoLike(101, 67, 3).save(photo));
    const QString translucent = dir.file("translucent.png");
    ASSERT_TRUE(translucentPhoto(101, 67).save(translucent));
    struct Case {
        const char* name;
        QString source;
        QStringList options;
        QString target; // with the coder prefix ImageMagick wants
        // These describe the file, while format describes the decoded picture. A 16-bit file
        // therefore reports 16 although its pixels arrive in an 8-bit format, and a palette counts
        // as one sample.
        int bits, samples;
        QImage::Format format;
        bool interlaced;
    };
    // Where the prefix is empty, the .png extension and the options settle the kind of file. The
    // last row paints a white square and makes white transparent: the file still has three
    // samples, but the picture needs alpha and is expected as ARGB32.
    const Case cases[] = {
        {"rgb16", photo, {"-depth", "16"}, "PNG48:", 16, 3, QImage::Format_RGB888, false},
        {"rgba16", translucent, {"-depth", "16"}, "PNG64:", 16, 4, QImage::Format_ARGB32, false},
        {"palette-trns", translucent, {"-channel", "A", "-threshold", "50%", "+channel", "-colors", "40"}, "PNG8:", 8, 1,
         QImage::Format_ARGB32, false},
        {"palette", photo, {"-colors", "60"}, "PNG8:", 8, 1, QImage::Format_RGB888, false},
        {"interlaced", photo, {"-interlace", "PNG"}, "PNG24:", 8, 3, QImage::Format_RGB888, true},
        {"interlaced-rgba", translucent, {"-interlace", "PNG"}, "PNG32:", 8, 4, QImage::Format_ARGB32, true},
        {"grey", photo, {"-colorspace", "Gray"}, "", 8, 1, QImage::Format_RGB888, false},
        {"grey16", photo, {"-colorspace", "Gray", "-depth", "16"}, "", 16, 1, QImage::Format_RGB888, false},
        {"grey4", photo, {"-colorspace", "Gray", "-depth", "4", "-define", "png:bit-depth=4", "-define", "png:color-type=0"},
         "", 4, 1, QImage::Format_RGB888, false},
        {"grey-alpha", translucent, {"-colorspace", "Gray", "-define", "png:color-type=4"}, "", 8, 2,
         QImage::Format_ARGB32, false},
        {"bilevel", photo, {"-monochrome"}, "", 1, 1, QImage::Format_Mono, false},
        {"rgb-trns", photo, {"-transparent", "rgb(255,255,255)", "-fill", "white", "-draw", "rectangle 0,0 9,9",
                             "-transparent", "white", "-define", "png:color-type=2"},
         "PNG24:", 8, 3, QImage::Format_ARGB32, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name) + ".png");
        QStringList args{c.source};
        // The prefix is joined to the path before the append, so ImageMagick gets one argument
        // such as PNG48: followed by the file name.
        args << c.options << c.target + path;
        ASSERT_EQ(runTool("convert", args), 0);
        const DecodedPicture pic = readPicture(path);
        EXPECT_EQ(pic.params.bitsPerSample, c.bits);
        EXPECT_EQ(pic.params.samplesPerPixel, c.samples);
        EXPECT_EQ(pic.image.format(), c.format);
        EXPECT_EQ(pic.params.progressive, c.interlaced);
        EXPECT_EQ(pic.params.typeDetail, c.interlaced ? QStringLiteral("Interlaced") : QString());
        const QImage magick = magickDecode(path);
        ASSERT_FALSE(magick.isNull());
        // Decoders may round 16-bit samples down to 8 bits one step apart.
        EXPECT_LE(maxChannelDiff(pic.image.convertToFormat(QImage::Format_ARGB32), magick), c.bits == 16 ? 1 : 0);
    }
}

TEST(PngCodec, QuantisesTrueColourWhenAPaletteIsAsked)
{
    TempDir dir;
    const QImage photo = makePhotoLike(120, 90, 5);
    for (const int bits : {4, 8}) {
        SCOPED_TRACE(bits);
        const QString path = dir.file(QStringLiteral("q%1.png").arg(bits));
        ASSERT_TRUE(writePicture(photo, pngParams(bits, 1), path));
        EXPECT_EQ(colourTypeAndDepth(readBytes(path)), std::make_pair(3, bits));
        const DecodedPicture back = readPicture(path);
        // The palette may hold fewer colours than the depth allows but never more: 16 for 4 bits
        // and 256 for 8.
        EXPECT_LE(int(coloursOf(back.image).size()), 1 << bits);
        // The bound is looser for 4 bits, as 16 colours can follow a photo only roughly.
        EXPECT_LT(meanChannelDiff(back.image, photo), bits == 8 ? 4.0 : 12.0);
    }
    // With soft alpha, transparency becomes on/off and one entry stays clear.
    const QImage translucent = translucentPhoto(120, 90);
    const QString path = dir.file("qa.png");
    ASSERT_TRUE(writePicture(translucent, pngParams(8, 1), path));
    const DecodedPicture back = readPicture(path);
    ASSERT_EQ(back.image.format(), QImage::Format_ARGB32);
    for (int y = 0; y < back.image.height(); ++y)
        for (int x = 0; x < back.image.width(); ++x) {
            const int a = qAlpha(back.image.pixel(x, y));
            ASSERT_TRUE(a == 0 || a == 255);
            // The cut lies at 128: alpha 127 becomes clear and 128 becomes opaque.
            ASSERT_EQ(a == 255, qAlpha(translucent.pixel(x, y)) >= 128);
        }
    // Black and white from a picture with more than two colours.
    const QString bw = dir.file("bw.png");
    ASSERT_TRUE(writePicture(photo, pngParams(1, 1), bw));
    // Only the depth is checked here, so the colour type may be either grey or palette.
    EXPECT_EQ(colourTypeAndDepth(readBytes(bw)).second, 1);
    const std::set<QRgb> bwColours = coloursOf(readPicture(bw).image);
    EXPECT_TRUE(bwColours.size() <= 2 && !bwColours.count(qRgb(128, 128, 128)));
    for (const QRgb c : bwColours)
        EXPECT_TRUE(c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255));
}

TEST(PngCodec, CompressionLevelIsApplied)
{
    const QImage photo = makePhotoLike(200, 150, 6);
    const QByteArray stored = encodePicture(photo, pngParams(8, 3, 0), FileType::PNG);
    const QByteArray fast = encodePicture(photo, pngParams(8, 3, 1), FileType::PNG);
    const QByteArray best = encodePicture(photo, pngParams(8, 3, 9), FileType::PNG);
    const QByteArray zlibDefault = encodePicture(photo, pngParams(8, 3, -1), FileType::PNG);
    // The bare pixels take 90000 bytes. Stored data also carries a filter byte for each of the 150
    // rows and the chunk headers, so it must come out larger.
    EXPECT_GT(stored.size(), qsizetype(200) * 150 * 3); // nothing compressed
    EXPECT_LT(fast.size(), stored.size());
    // Equality is allowed because a higher level only searches harder and may find nothing
    // shorter.
    EXPECT_LE(best.size(), fast.size());
    EXPECT_LE(best.size(), zlibDefault.size());
    // The level may change the size of the file but never the pixels.
    for (const QByteArray& bytes : {stored, fast, best, zlibDefault}) {
        // The span only points into the array, so the bytes must stay alive until decoding is
        // done.
        const DecodedPicture back = decodePicture(Span{reinterpret_cast<const uchar*>(bytes.constData()), std::size_t(bytes.size())},
                                                  "x.png", ReadScope::Orvane, false);
        EXPECT_EQ(maxChannelDiff(back.image, photo), 0);
    }
}

TEST(PngCodec, ResolutionBothWays)
{
    TempDir dir;
    EncodingParams p = pngParams();
    // Unequal values reveal a mix-up of the two axes.
    p.dpiX = 300;
    p.dpiY = 72;
    const QString ours = dir.file("ours.png");
    ASSERT_TRUE(writePicture(makePhotoLike(20, 20, 7), p, ours));
    QByteArray out;
    // PNG keeps whole pixels per metre, so 300 DPI is stored as 11811 and reads back as about
    // 299.9994. Rounding removes that small loss before the comparison.
    ASSERT_EQ(runTool("identify", {"-units", "PixelsPerInch", "-format", "%[fx:round(resolution.x)] %[fx:round(resolution.y)]", ours}, &out), 0);
    EXPECT_EQ(out.trimmed(), QByteArray("300 72"));
    const EncodingParams back = readPictureHeader(ours).params;
    EXPECT_EQ(back.dpiX, 300);
    EXPECT_EQ(back.dpiY, 72);

    const QString magick = dir.file("magick.png");
    // 59.06 pixels per centimetre times 2.54 is about 150.01, so the reader has to round to reach
    // 150.
    ASSERT_EQ(runTool("convert", {ours, "-units", "PixelsPerCentimeter", "-density", "59.06", magick}), 0);
    EXPECT_EQ(readPictureHeader(magick).params.dpiX, 150);

    const QString none = dir.file("none.png");
    ASSERT_TRUE(writePicture(makePhotoLike(20, 20, 7), pngParams(), none));
    // Without a resolution the chunk is left out altogether, and the reader reports 0 for unknown.
    EXPECT_FALSE(hasChunk(readBytes(none), "pHYs"));
    EXPECT_EQ(readPictureHeader(none).params.dpiX, 0);
}

TEST(PngCodec, MetadataChunksRoundTrip)
{
    TempDir dir;
    EncodingParams p = pngParams();
    Metadata& m = p.metadata;
    m.icc = QColorSpace(QColorSpace::SRgb).iccProfile();
    // The length is passed because the block contains zero bytes, which would end a plain C string
    // early.
    m.exif = QByteArray("MM\0*\0\0\0\x08\0\0\0\0\0\0", 14);
    m.xmp = QByteArrayLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                              "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"image/png\"/>"
                              "</rdf:RDF></x:xmpmeta>");
    // The three texts call for different chunks: the first fits Latin-1, the Greek name does not
    // and needs iTXt, and the long one is worth compressing as zTXt.
    m.texts = {TextEntry{QStringLiteral("Title"), QStringLiteral("Café at noon")},
               TextEntry{QStringLiteral("Author"), QStringLiteral("Ζωή")},
               TextEntry{QStringLiteral("Description"), QString(3000, QLatin1Char('x'))}};
    m.comments = {QStringLiteral("made by a test")};
    const QString path = dir.file("meta.png");
    ASSERT_TRUE(writePicture(makePhotoLike(16, 16, 8), p, path));
    const QByteArray bytes = readBytes(path);
    for (const char* chunk : {"iCCP", "eXIf", "iTXt", "tEXt", "zTXt"})
        EXPECT_TRUE(hasChunk(bytes, chunk)) << chunk;

    const Metadata back = readPicture(path).params.metadata;
    EXPECT_EQ(back.icc, m.icc);
    EXPECT_EQ(back.exif, m.exif);
    EXPECT_EQ(back.xmp, m.xmp);
    // A comment has no field of its own in PNG and returns as a text with the key Comment. It
    // comes before the other texts, and the list comparison makes that order count.
    QList<TextEntry> expected{TextEntry{QStringLiteral("Comment"), QStringLiteral("made by a test")}};
    expected += m.texts;
    EXPECT_EQ(back.texts, expected);

    // Other readers: Qt for the texts (Latin-1 and international), Exiv2 for
    // XMP and EXIF, ImageMagick for the profile.
    QImageReader reader(path);
    EXPECT_EQ(reader.text("Title"), QStringLiteral("Café at noon"));
    EXPECT_EQ(reader.text("Author"), QStringLiteral("Ζωή"));
    EXPECT_EQ(reader.text("Description"), m.texts[2].value);
    EXPECT_EQ(reader.text("Comment"), QStringLiteral("made by a test"));
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    // Exiv2 fills its XMP data only in this call, so it has to precede the lookup.
    image->readMetadata();
    EXPECT_EQ(image->xmpData()["Xmp.dc.format"].toString(), "image/png");
    QByteArray magickIcc;
    // The name icc:- makes ImageMagick write just the colour profile to its standard output, which
    // is captured for a byte-for-byte comparison.
    runTool("convert", {path, "icc:-"}, &magickIcc);
    EXPECT_EQ(magickIcc, m.icc);
    // Reading the header alone must deliver the profile too, not only the size and depth.
    EXPECT_EQ(readPictureHeader(path).params.metadata.icc, m.icc);
}

TEST(PngCodec, ReadsProfilesImageMagickKeepsInTextChunks)
{
    // ImageMagick stores an EXIF block from a JPEG as hex text in PNG files.
    TempDir dir;
    EncodingParams p;
    p.jpegQuality = 90;
    p.metadata.exif = QByteArray("II*\0\x08\0\0\0\x01\0\x0F\x01\x02\0\x05\0\0\0\x1A\0\0\0\0\0\0\0Make\0", 31);
    const QString jpeg = dir.file("src.jpg");
    // The block first goes into a JPEG of ours, so that ImageMagick itself decides how to carry it
    // over into the PNG.
    ASSERT_TRUE(writePicture(makePhotoLike(16, 16, 9), p, jpeg));
    const QString png = dir.file("magick.png");
    ASSERT_EQ(runTool("convert", {jpeg, png}), 0);
    EXPECT_EQ(readPicture(png).params.metadata.exif, p.metadata.exif);
}

TEST(PngCodec, ContentDecidesTheFormatNotTheName)
{
    TempDir dir;
    const QString path = dir.file("photo.jpg");
    const QImage picture = makePhotoLike(30, 20, 10);
    // The encoded bytes are written directly, which puts PNG content under a .jpg name without any
    // choice of format by extension.
    ASSERT_TRUE(writeBytes(path, encodePicture(picture, pngParams(), FileType::PNG)));
    const DecodedPicture pic = readPicture(path);
    EXPECT_EQ(pic.params.fileType, FileType::PNG);
    EXPECT_EQ(maxChannelDiff(pic.image, picture), 0);
}

TEST(PngCodec, DamagedFilesGiveAClearError)
{
    TempDir dir;
    const QString interlacedPath = dir.file("i.png");
    const QImage picture = makePhotoLike(120, 100, 11);
    ASSERT_TRUE(picture.save(dir.file("src.png")));
    // The interlaced sample is made by ImageMagick from a PNG saved by Qt, as pngParams has no
    // setting for interlacing.
    ASSERT_EQ(runTool("convert", {dir.file("src.png"), "-interlace", "PNG", interlacedPath}), 0);
    const QByteArray bytes = encodePicture(picture, pngParams(), FileType::PNG);
    const QByteArray interlaced = readBytes(interlacedPath);
    QByteArray badHeaderCrc = bytes;
    // Byte 17 is the second of the four width bytes, so flipping its lowest bit turns 120 into
    // 65656.
    badHeaderCrc[17] = char(badHeaderCrc[17] ^ 0x01); // width inside IHDR, CRC now wrong
    QByteArray zeroWidth = bytes;
    for (int i = 16; i < 20; ++i)
        zeroWidth[i] = 0;
    QByteArray badData = bytes;
    // The offset is that of the type name, so adding 40 lands 36 bytes into the compressed data,
    // past the start of the zlib stream. The check below matters because a failed search gives -1.
    const qsizetype idat = badData.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    for (qsizetype i = idat + 40; i < idat + 60; ++i)
        badData[i] = char(badData[i] ^ 0x33);

    const std::pair<const char*, QByteArray> cases[] = {
        {"first half", bytes.left(bytes.size() / 2)},
        {"interlaced first half", interlaced.left(interlaced.size() / 2)},
        {"signature and part of the header", bytes.left(20)},
        {"header with wrong CRC", badHeaderCrc},
        {"zero width", zeroWidth},
        {"damaged pixel data", badData},
    };
    for (const auto& [name, data] : cases) {
        const QString path = dir.file("bad.png");
        ASSERT_TRUE(writeBytes(path, data));
        EXPECT_THROW(readPicture(path), ImagingError) << name;
    }
}

TEST(PngCodec, MissingEndAfterCompletePixelsStillReads)
{
    // Cut just before IEND: every pixel is there, so the picture is kept.
    const QImage picture = makePhotoLike(40, 30, 12);
    const QByteArray bytes = encodePicture(picture, pngParams(), FileType::PNG);
    // IEND has no data, so its length, type and CRC make up exactly the last 12 bytes.
    const QByteArray cut = bytes.left(bytes.size() - 12);
    const DecodedPicture p = decodePicture(Span{reinterpret_cast<const uchar*>(cut.constData()), std::size_t(cut.size())},
                                           "cut.png", ReadScope::Orvane, false);
    EXPECT_EQ(maxChannelDiff(p.image, picture), 0);
}

TEST(PngCodec, HugeDeclaredSizeIsRefusedBeforeAllocating)
{
    // A valid header for a 100000 x 100000 picture with almost no data.
    QByteArray bytes = encodePicture(makePhotoLike(8, 8, 13), pngParams(), FileType::PNG);
    // The 17 bytes are the chunk type and its 13 data bytes, which is just what the CRC covers;
    // the length in front is not included. In this copy the width starts at 4 and the height at 8.
    QByteArray ihdr = bytes.mid(12, 17);
    // Both sides become 0x000186A0, which is 100000, most significant byte first.
    ihdr[4] = ihdr[8] = 0;
    ihdr[5] = ihdr[9] = char(0x01);
    ihdr[6] = ihdr[10] = char(0x86);
    ihdr[7] = ihdr[11] = char(0xA0);
    bytes.replace(12, 17, ihdr);
    // The checksum has to be correct again, or the file could be refused for a bad CRC and the
    // size limit would go untested.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(ihdr.constData()), uInt(ihdr.size())));
    // The CRC follows the 17 replaced bytes, at offset 29, and is stored most significant byte
    // first.
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    try {
        decodePicture(Span{reinterpret_cast<const uchar*>(bytes.constData()), std::size_t(bytes.size())}, "big.png",
                      ReadScope::Orvane, false);
        FAIL() << "accepted";
    } catch (const ImagingError& e) {
        // The message is checked as well, so a failure for another reason, such as the scant pixel
        // data, does not pass.
        EXPECT_TRUE(e.message().contains("too large")) << e.message().toStdString();
    }
}

// Found by the fuzzer: a text chunk after the pixels claims a gigabyte. The
// picture is kept and the claim is never allocated.
TEST(PngCodec, ChunkLongerThanTheFileIsTreatedAsTheEndOfTheFile)
{
    const auto picture = imaging::readPicture(testsupport::fixturePath("png/huge-text-chunk.png"));
    EXPECT_EQ(picture.image.size(), QSize(32, 32));
    // The oversized chunk must leave no half-read entry behind. An empty list of texts is fine.
    for (const auto& t : picture.params.metadata.texts)
        EXPECT_NE(t.key, QStringLiteral("date:modify"));
}
