/*
 * Brings pictures into the few forms that codecs store, and packs and unpacks run-length rows.
 * Palette output goes through indexedForWriting, which may send a picture through ditherToMono and
 * then back into itself; blackAndWhite and trueColor give QImage results whose pixel layout a
 * writer can rely on. newImage checks size and memory before it allocates. The functions share no
 * state, so they can be called in any order, and the failures they detect themselves leave as
 * ImagingError.
 */
#include "RasterSupport.h"

#include "imaging/ImagingError.h"
#include "imaging/Limits.h"

#include <algorithm>
#include <cstring>

namespace imaging::raster {

namespace {

// The weights add up to 1000 and the sum is not divided, so black gives 0 and white 255000. That
// is enough for comparing two colours.
int luminance(QRgb c)
{
    return 299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c);
}

} // namespace

IndexedPicture indexedForWriting(const QImage& picture, int colors)
{
    IndexedPicture out;
    if (picture.isNull())
        return out;
    const bool mono = picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_MonoLSB;
    // Qt gives a Mono picture without a table black and white, and shows an
    // Indexed8 picture without one as grey levels, which only a reduction keeps.
    if (mono || (picture.format() == QImage::Format_Indexed8 && !picture.colorTable().isEmpty())) {
        // Mono is expanded to one byte per pixel, so the loop below serves both formats.
        const QImage indexed = mono ? picture.convertToFormat(QImage::Format_Indexed8) : picture;
        out.width = indexed.width();
        out.height = indexed.height();
        out.palette = indexed.colorTable().mid(0, 256);
        out.exact = true;
        out.indices.resize(checkedMul(std::size_t(out.width), std::size_t(out.height)));
        // The clamp needs at least one palette entry, or the subtraction would wrap to 255. With 4
        // entries last is 3, so index 7 becomes 3; with 256 entries nothing changes.
        const auto last = std::uint8_t(out.palette.size() - 1);
        for (int y = 0; y < out.height; ++y) {
            const uchar* src = indexed.constScanLine(y);
            std::uint8_t* dst = out.indices.data() + std::size_t(y) * std::size_t(out.width);
            // An index beyond the table would make an unreadable file.
            for (int x = 0; x < out.width; ++x)
                dst[x] = src[x] > last ? last : src[x];
        }
        return out;
    }
    colors = std::clamp(colors, 2, 256);
    const QImage source = picture.format() == QImage::Format_Indexed8 ? picture.convertToFormat(QImage::Format_RGB888)
                                                                       : picture;
    out = toIndexed(source, colors);
    // A Mono result takes the palette branch above, so this call goes one level deep and comes
    // back with exact set.
    if (colors == 2 && !out.exact)
        return indexedForWriting(ditherToMono(source), 2);
    // Writers find row y at y * width in the indices, so a short array would make them read past
    // its end.
    if (out.palette.isEmpty() || out.indices.size() != std::size_t(out.width) * std::size_t(out.height))
        throw ImagingError(QStringLiteral("The picture could not be reduced to a palette."));
    return out;
}

QImage blackAndWhite(const QImage& picture)
{
    QImage mono;
    if (picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_MonoLSB)
        mono = picture.convertToFormat(QImage::Format_Mono);
    else if (picture.format() == QImage::Format_RGB888 || picture.format() == QImage::Format_ARGB32)
        mono = ditherToMono(picture);
    else
        mono = ditherToMono(picture.convertToFormat(QImage::Format_RGB888));
    // The inversion below works on whole bytes with eight pixels each, so another format would be
    // garbled.
    if (mono.format() != QImage::Format_Mono)
        throw ImagingError(QStringLiteral("The picture could not be made black and white."));
    QVector<QRgb> table = mono.colorTable();
    if (table.size() < 2)
        table.resize(2);
    // A table of white then black compares 255000 with 0, so the bits are flipped and the fixed
    // table set at the end shows the same picture. Equal luminances leave the bits alone.
    if (luminance(table[0]) > luminance(table[1])) {
        // Qt's Mono image shares data on copy; writing through bits() detaches.
        const int bytes = (mono.width() + 7) / 8;
        for (int y = 0; y < mono.height(); ++y) {
            uchar* line = mono.scanLine(y);
            for (int i = 0; i < bytes; ++i)
                line[i] = uchar(~line[i]);
        }
    }
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return mono;
}

QImage trueColor(const QImage& picture, bool keepAlpha)
{
    if (keepAlpha && picture.hasAlphaChannel())
        return picture.format() == QImage::Format_ARGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    if (picture.format() == QImage::Format_RGB888)
        return picture;
    if (picture.hasAlphaChannel()) {
        // Drop the alpha as it is; Qt would otherwise blend onto black for premultiplied sources.
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        QImage rgb(argb.width(), argb.height(), QImage::Format_RGB888);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            uchar* dst = rgb.scanLine(y);
            for (int x = 0; x < argb.width(); ++x) {
                // Converting to ARGB32 has already undone any premultiplication, so a
                // half-transparent pure red is stored as 255, 0, 0.
                dst[3 * x] = uchar(qRed(src[x]));
                dst[3 * x + 1] = uchar(qGreen(src[x]));
                dst[3 * x + 2] = uchar(qBlue(src[x]));
            }
        }
        return rgb;
    }
    return picture.convertToFormat(QImage::Format_RGB888);
}

QImage newImage(int width, int height, QImage::Format format, const char* codec)
{
    checkDimensions(width, height, codec);
    const int bits = QImage::toPixelFormat(format).bitsPerPixel();
    // Qt pads each row to 4 bytes, which the sum repeats: 10 pixels of 24 bits are 240 bits, and
    // (240 + 31) / 32 * 4 gives 32 bytes a row.
    checkMemory(mulBytes((mulBytes(std::uint64_t(width), std::uint64_t(bits)) + 31) / 32 * 4, std::uint64_t(height)),
                codec);
    QImage img(width, height, format);
    if (img.isNull())
        throw ImagingError(QStringLiteral("Not enough memory for the %1 picture (%2 x %3 pixels).")
                               .arg(QLatin1String(codec))
                               .arg(width)
                               .arg(height));
    return img;
}

bool hasTransparency(const QImage& picture)
{
    if (!picture.hasAlphaChannel())
        return false;
    const QImage argb = picture.format() == QImage::Format_ARGB32 ? picture
                                                                  : picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return true;
    }
    return false;
}

void packBits(const std::uint8_t* data, std::size_t n, QByteArray& out)
{
    std::size_t i = 0;
    while (i < n) {
        // A run of at least three equal bytes is worth a repeat packet.
        std::size_t run = 1;
        while (i + run < n && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 3 || (run == 2 && i + 2 == n)) {
            // The header byte is 1 - run as a signed value: 5 equal bytes give -4, the longest run
            // of 128 gives -127. The value -128 is not produced.
            out.append(char(1 - int(run)));
            out.append(char(data[i]));
            i += run;
            continue;
        }
        std::size_t lit = 0;
        // A literal ends at 128 bytes or before three equal ones. Pairs stay inside, so A A B B C
        // goes out as one packet of 6 bytes. The run test above failed, so at least one byte is
        // taken here.
        while (i + lit < n && lit < 128) {
            if (i + lit + 2 < n && data[i + lit] == data[i + lit + 1] && data[i + lit] == data[i + lit + 2])
                break;
            ++lit;
        }
        out.append(char(lit - 1));
        out.append(reinterpret_cast<const char*>(data + i), qsizetype(lit));
        i += lit;
    }
}

std::size_t unpackBits(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t size,
                       const char* format)
{
    std::size_t ip = 0, op = 0;
    auto damaged = [format] {
        throw ImagingError(QStringLiteral("The %1 file is truncated or damaged (run-length data).")
                               .arg(QLatin1String(format)));
    };
    while (op < size) {
        if (ip >= inSize)
            damaged();
        // As a signed byte, 0xFB is -5 and repeats the next byte 6 times; 5 copies the next 6
        // bytes; -128 does nothing and the loop reads on.
        const int n = static_cast<std::int8_t>(in[ip++]);
        if (n >= 0) {
            const std::size_t count = std::size_t(n) + 1;
            if (count > inSize - ip || count > size - op)
                damaged();
            std::memcpy(out + op, in + ip, count);
            ip += count;
            op += count;
        } else if (n != -128) {
            const std::size_t count = std::size_t(1 - n);
            if (ip >= inSize || count > size - op)
                damaged();
            std::memset(out + op, in[ip++], count);
            op += count;
        }
    }
    return ip;
}

} // namespace imaging::raster
