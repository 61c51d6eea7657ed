#pragma once
// Helpers shared by the BMP, GIF and TIFF codec tests.
#include "RasterCodecTestSupport.h"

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
    return rastertest::decodeBytes(bytes, name, imaging::ReadScope::Orvane, headerOnly);
}

using rastertest::blackWhite;
using rastertest::depth;
using rastertest::fewColours;
using rastertest::magick;
using rastertest::savePng;
using rastertest::withAlpha;

inline QString identify(const QString& format, const QString& path)
{
    QByteArray out;
    if (testsupport::runTool(QStringLiteral("identify"), {QStringLiteral("-format"), format, path}, &out) != 0)
        return QStringLiteral("<identify failed>");
    return QString::fromUtf8(out).trimmed();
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
