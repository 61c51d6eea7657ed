#pragma once
// Helpers shared by the tests of the hand-written raster codecs.
#include "imaging/ImagingError.h"
#include "imaging/PictureIO.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

namespace rastertest {

inline imaging::DecodedPicture decodeBytes(const QByteArray& bytes, const QString& name,
                                           imaging::ReadScope scope = imaging::ReadScope::Orvane,
                                           bool headerOnly = false)
{
    return imaging::decodePicture(
        imaging::Span{reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size())}, name,
        scope, headerOnly);
}

// The bytes of a string literal, embedded zeros included (without the final one).
template <std::size_t N>
QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

inline imaging::EncodingParams depth(int bitsPerSample, int samplesPerPixel, int dpi = 0)
{
    imaging::EncodingParams p;
    p.bitsPerSample = bitsPerSample;
    p.samplesPerPixel = samplesPerPixel;
    p.dpiX = p.dpiY = dpi;
    return p;
}

// A picture of exactly `colours` distinct colours in bands and blocks (RGB888).
inline QImage fewColours(int width, int height, int colours)
{
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int i = (x / 3 + y * 7 + (x * y) / 11) % colours;
            line[3 * x] = uchar((i * 53) & 0xFF);
            line[3 * x + 1] = uchar((i * 97 + 40) & 0xFF);
            line[3 * x + 2] = uchar(255 - ((i * 31) & 0xFF));
        }
    }
    return img;
}

// Black and white as Format_Mono: a checker with a diagonal; the colour
// table is 0 black, 1 white, or the other way round with whiteIsZero.
inline QImage blackWhite(int width, int height, bool whiteIsZero = false)
{
    QImage img(width, height, QImage::Format_Mono);
    if (whiteIsZero)
        img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    else
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, ((x / 4 + y / 3) % 2 == 0) != (x == y) ? 1 : 0);
    return img;
}

// An ARGB32 picture of `width` columns from its pixels, row by row.
inline QImage argbFrom(std::initializer_list<QRgb> pixels, int width)
{
    QImage img(width, int(pixels.size()) / width, QImage::Format_ARGB32);
    int i = 0;
    for (QRgb c : pixels) {
        reinterpret_cast<QRgb*>(img.scanLine(i / width))[i % width] = c;
        ++i;
    }
    return img;
}

// Colours with every level of transparency (ARGB32, not premultiplied).
inline QImage withAlpha(int width, int height)
{
    QImage img(width, height, QImage::Format_ARGB32);
    const QImage photo = testsupport::makePhotoLike(width, height, 7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const uchar* src = photo.constScanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(src[3 * x], src[3 * x + 1], src[3 * x + 2], (x * 255) / std::max(1, width - 1));
    }
    return img;
}

// Runs ImageMagick's convert; true on success.
inline bool magick(const QStringList& args)
{
    return testsupport::runTool(QStringLiteral("convert"), args) == 0;
}

// ImageMagick's decoding after applying the orientation a file records
// (ImageMagick 6 keeps Targa rows in file order and only notes the origin).
inline QImage magickDecodeOriented(const QString& path)
{
    const QString png = path + QStringLiteral(".oriented.png");
    if (!magick({path + QStringLiteral("[0]"), QStringLiteral("-auto-orient"), png}))
        return {};
    return testsupport::magickDecode(png);
}

// Black and white swapped, as a picture of the same format.
inline QImage inverted(const QImage& picture)
{
    QImage copy = picture.convertToFormat(QImage::Format_RGB888);
    copy.invertPixels();
    return copy;
}

// Writes `picture` as PNG through Qt's own writer, as the source ImageMagick converts from.
inline QString savePng(const testsupport::TempDir& dir, const QString& name, const QImage& picture)
{
    const QString path = dir.file(name);
    EXPECT_TRUE(picture.save(path, "PNG"));
    return path;
}

// Pixels equal within `tolerance` per channel (alpha included when both have it).
inline void expectPixels(const QImage& actual, const QImage& expected, int tolerance = 0)
{
    ASSERT_FALSE(actual.isNull());
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_LE(testsupport::maxChannelDiff(actual, expected), tolerance);
}

// The same picture cut short at several points inside its data must fail cleanly.
inline void expectTruncationFails(const QByteArray& file, const QString& name, std::initializer_list<double> cuts,
                                  imaging::ReadScope scope = imaging::ReadScope::Orvane)
{
    for (double cut : cuts) {
        const QByteArray part = file.left(qsizetype(double(file.size()) * cut));
        EXPECT_THROW(decodeBytes(part, name, scope), imaging::ImagingError) << name.toStdString() << " cut at " << cut;
    }
}

} // namespace rastertest
