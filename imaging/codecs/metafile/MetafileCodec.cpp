#include "MetafileCodec.h"

#include "Players.h"
#include "imaging/codecs/RasterSupport.h"
#include "imaging/Limits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging::metafile {

namespace {

// The largest picture we draw a metafile at: beyond it the drawing is scaled
// down as a whole. A vector file of a few bytes can ask for any size, and a
// picture of this size (128 MiB while drawing) is already larger than any
// screen or print needs.
constexpr double kMaxSide = 8192;
constexpr double kMaxPixels = double(1 << 25);

QSize pictureSize(const NaturalSize& natural, const char* format)
{
    if (!(natural.width >= 0.5) || !(natural.height >= 0.5) || !std::isfinite(natural.width)
        || !std::isfinite(natural.height))
        throw ImagingError(QStringLiteral("The %1 file has an invalid picture size.").arg(QLatin1String(format)));
    double w = natural.width, h = natural.height;
    double scale = std::min(1.0, kMaxSide / std::max(w, h));
    const double maxPixels = std::min(kMaxPixels, double(Limits::maxPixels));
    if (w * h * scale * scale > maxPixels)
        scale = std::sqrt(maxPixels / (w * h));
    // Scaled sizes are rounded down so the caps hold exactly.
    w = std::max(1.0, scale < 1 ? std::floor(w * scale) : std::round(w));
    h = std::max(1.0, scale < 1 ? std::floor(h * scale) : std::round(h));
    checkDimensions(std::int64_t(w), std::int64_t(h), format);
    return QSize(int(w), int(h));
}

void decodeWith(Span file, DecodedPicture& out, bool headerOnly, const char* format, NaturalSize (*sizeOf)(Span),
                void (*play)(Span, QImage&))
{
    const NaturalSize natural = sizeOf(file);
    const QSize size = pictureSize(natural, format);
    EncodingParams& p = out.params;
    p.width = size.width();
    p.height = size.height();
    // Drawn at 96 pixels per inch of the size the file gives.
    p.dpiX = p.dpiY = 96;
    p.bitsPerSample = 8;
    p.samplesPerPixel = 3;
    p.typeDetail = natural.detail;
    if (headerOnly)
        return;
    // The drawing and the true-colour picture made of it are held at once.
    checkMemory(addBytes(pictureBytes(std::uint64_t(size.width()), std::uint64_t(size.height()), 4),
                         pictureBytes(std::uint64_t(size.width()), std::uint64_t(size.height()), 3)),
                format);
    QImage canvas = raster::newImage(size.width(), size.height(), QImage::Format_RGB32, format);
    canvas.fill(Qt::white);
    play(file, canvas);
    out.image = canvas.convertToFormat(QImage::Format_RGB888);
    out.image.setDotsPerMeterX(3780); // 96 DPI
    out.image.setDotsPerMeterY(3780);
}

std::uint32_t u32At(Span file, std::size_t at)
{
    return std::uint32_t(file.data[at]) | (std::uint32_t(file.data[at + 1]) << 8)
         | (std::uint32_t(file.data[at + 2]) << 16) | (std::uint32_t(file.data[at + 3]) << 24);
}

} // namespace

bool probeWmf(Span file)
{
    if (file.size >= 4 && u32At(file, 0) == 0x9AC6CDD7)
        return true;
    // A plain metafile: the header's type, its size of nine words and a known version.
    if (file.size < 18)
        return false;
    const unsigned type = file.data[0] | (file.data[1] << 8);
    const unsigned words = file.data[2] | (file.data[3] << 8);
    const unsigned version = file.data[4] | (file.data[5] << 8);
    return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

bool probeEmf(Span file)
{
    return file.size >= 44 && u32At(file, 0) == 1 && u32At(file, 40) == 0x464D4520;
}

void decodeWmf(Span file, DecodedPicture& out, bool headerOnly)
{
    if (!probeWmf(file))
        throw ImagingError(QStringLiteral("The file is not a Windows metafile."));
    decodeWith(file, out, headerOnly, "WMF", wmfSize, playWmf);
}

void decodeEmf(Span file, DecodedPicture& out, bool headerOnly)
{
    if (!probeEmf(file))
        throw ImagingError(QStringLiteral("The file is not an enhanced metafile."));
    decodeWith(file, out, headerOnly, "EMF", emfSize, playEmf);
}

} // namespace imaging::metafile
