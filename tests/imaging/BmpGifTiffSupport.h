#pragma once
// Helpers shared by the BMP, GIF and TIFF codec tests.
#include "imaging/ImagingError.h"
#include "imaging/PictureIO.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

namespace bgt {

inline imaging::Span spanOf(const QByteArray& bytes)
{
    return imaging::Span{reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size())};
}

// Decodes through the registry, as the programs do.
inline imaging::DecodedPicture decodeBytes(const QByteArray& bytes, const QString& name, bool headerOnly = false)
{
    return imaging::decodePicture(spanOf(bytes), name, imaging::ReadScope::Orvane, headerOnly);
}

inline imaging::EncodingParams depth(int bitsPerSample, int samplesPerPixel, int dpi = 0)
{
    imaging::EncodingParams p;
    p.bitsPerSample = bitsPerSample;
    p.samplesPerPixel = samplesPerPixel;
    p.dpiX = p.dpiY = dpi;
    return p;
}

// Exactly `colours` distinct colours in stripes and blocks (RGB888).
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

// Black and white as Format_Mono with the given colour table order.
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

// Every level of transparency over a photo (ARGB32, not premultiplied).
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

inline bool magick(const QStringList& args)
{
    return testsupport::runTool(QStringLiteral("convert"), args) == 0;
}

inline QString identify(const QString& format, const QString& path)
{
    QByteArray out;
    if (testsupport::runTool(QStringLiteral("identify"), {QStringLiteral("-format"), format, path}, &out) != 0)
        return QStringLiteral("<identify failed>");
    return QString::fromUtf8(out).trimmed();
}

// A source file for ImageMagick, written with Qt's own PNG writer.
inline QString savePng(const testsupport::TempDir& dir, const QString& name, const QImage& picture)
{
    const QString path = dir.file(name);
    picture.save(path, "PNG");
    return path;
}

// Every way of cutting a file short or overwriting a stretch of it; each must
// give an ImagingError or a picture, never a crash or a hang.
inline QList<QByteArray> damagedVariants(const QByteArray& good)
{
    QList<QByteArray> out;
    for (qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(8), qsizetype(20), good.size() / 3, good.size() / 2,
                          good.size() - 40, good.size() - 1})
        if (cut >= 0 && cut < good.size())
            out.append(good.left(cut));
    for (qsizetype at = 2; at < std::min<qsizetype>(good.size(), 400); at += 7) {
        QByteArray bad = good;
        for (int k = 0; k < 4 && at + k < bad.size(); ++k)
            bad[at + k] = char(0xFF - (k * 40));
        out.append(bad);
    }
    return out;
}

} // namespace bgt
