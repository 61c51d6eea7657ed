/*
 * Turns a QImage into the packed samples, colour space and number text of a PDF or PostScript
 * image. pageImage first puts the picture on white, then takes one of three routes: 1-bit grey
 * through monoImage, palette indices packed to 1, 2, 4 or 8 bits, or 8-bit grey or RGB. blackIsOne
 * and colourSpaceOf work on the finished PageImage. Rows are laid out by PageImage::rowBytes,
 * which is tighter than QImage's own rows, so the code copies them one at a time.
 */
#include "PageImage.h"

#include "imaging/codecs/RasterSupport.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/Quantize.h"

#include <cstring>

namespace imaging::pdf {

namespace {

bool isMono(const QImage& img)
{
    return img.format() == QImage::Format_Mono || img.format() == QImage::Format_MonoLSB;
}

// Expects Format_RGB888, three bytes per pixel, and stops at the first pixel whose channels
// differ.
bool isGrey(const QImage& rgb)
{
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* s = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, s += 3)
            if (s[0] != s[1] || s[1] != s[2])
                return false;
    }
    return true;
}

// QImage reports a failed allocation as a null image, so this turns a failed conversion into an
// exception before anyone reads its rows.
void checkSize(const QImage& img)
{
    if (img.isNull())
        throw ImagingError(QStringLiteral("Not enough memory to write the picture."));
}

} // namespace

QImage flattenOnWhite(const QImage& picture)
{
    // MonoLSB is converted too, so callers can rely on the leftmost pixel being the top bit of
    // each byte.
    if (isMono(picture))
        return picture.convertToFormat(QImage::Format_Mono);
    if (!picture.hasAlphaChannel()) {
        QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
        checkSize(rgb);
        return rgb;
    }
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32);
    checkSize(src);
    QImage out = raster::newImage(src.width(), src.height(), QImage::Format_RGB888, "PDF");
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        uchar* d = out.scanLine(y);
        for (int x = 0; x < src.width(); ++x) {
            // Blends with white in integers, where 127 rounds to the nearest value. ARGB32 is not
            // premultiplied, so the colour is still to be weighted by alpha. A black channel at
            // alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127, and alpha 0 gives 255.
            const int a = qAlpha(s[x]), white = 255 * (255 - a);
            d[3 * x] = uchar((qRed(s[x]) * a + white + 127) / 255);
            d[3 * x + 1] = uchar((qGreen(s[x]) * a + white + 127) / 255);
            d[3 * x + 2] = uchar((qBlue(s[x]) * a + white + 127) / 255);
        }
    }
    return out;
}

PageImage monoImage(const QImage& picture)
{
    // pageImage passes a picture that is already flat. Flattening it again changes nothing, as
    // Mono and RGB888 pass straight through.
    QImage flat = flattenOnWhite(picture);
    QImage mono = isMono(flat) ? flat : ditherToMono(flat);
    if (!isMono(mono))
        throw ImagingError(QStringLiteral("Cannot turn the picture into black and white."));
    PageImage page;
    page.width = mono.width();
    page.height = mono.height();
    page.space = PageImage::Space::Gray;
    page.bitsPerComponent = 1;
    // The colour table decides which bit value is the lighter one.
    const QList<QRgb> table = mono.colorTable();
    const int grey0 = table.size() > 0 ? qGray(table[0]) : 0;
    const int grey1 = table.size() > 1 ? qGray(table[1]) : 255;
    const bool invert = grey0 > grey1;
    const qsizetype stride = page.rowBytes();
    page.samples.resize(stride * page.height);
    const int tailBits = page.width % 8;
    // Keeps the used high bits of the last byte. With a width of 10, two bits are used and the
    // mask is 0xC0.
    const uchar tailMask = tailBits ? uchar(0xFF << (8 - tailBits)) : 0xFF;
    for (int y = 0; y < page.height; ++y) {
        uchar* d = reinterpret_cast<uchar*>(page.samples.data()) + stride * y;
        std::memcpy(d, mono.constScanLine(y), std::size_t(stride));
        if (invert)
            for (qsizetype i = 0; i < stride; ++i)
                d[i] = uchar(~d[i]);
        // Has to follow the inversion, which would otherwise set the padding bits. Cleared padding
        // makes the output depend on the pixels alone.
        d[stride - 1] &= tailMask;
    }
    return page;
}

PageImage pageImage(const QImage& picture, const EncodingParams& params)
{
    const QImage flat = flattenOnWhite(picture);
    const int colours = params.paletteColors();
    if (isMono(flat) || colours == 2)
        return monoImage(flat);

    PageImage page;
    page.width = flat.width();
    page.height = flat.height();
    checkDimensions(page.width, page.height, "picture");
    if (colours > 2) {
        const IndexedPicture indexed = raster::indexedForWriting(flat, colours);
        // Five palette entries need 4 bits, as 2 bits reach just four. The packing below needs
        // bits to be at most 8, so a palette of at most 256 entries.
        int bits = 1;
        while ((1 << bits) < indexed.palette.size())
            bits *= 2; // the sample depths these formats allow: 1, 2, 4, 8
        page.space = PageImage::Space::Indexed;
        page.bitsPerComponent = bits;
        for (QRgb c : indexed.palette) {
            page.palette.append(char(qRed(c)));
            page.palette.append(char(qGreen(c)));
            page.palette.append(char(qBlue(c)));
        }
        const qsizetype stride = page.rowBytes();
        // The zero fill matters because the pixels are ORed into place.
        page.samples = QByteArray(stride * page.height, '\0');
        const int perByte = 8 / bits;
        for (int y = 0; y < page.height; ++y) {
            const std::uint8_t* s = indexed.indices.data() + std::size_t(y) * std::size_t(page.width);
            uchar* d = reinterpret_cast<uchar*>(page.samples.data()) + stride * y;
            for (int x = 0; x < page.width; ++x) {
                // The leftmost pixel goes into the highest bits. At 4 bits, x = 0 is shifted by 4
                // and x = 1 by 0.
                const int shift = 8 - bits * (x % perByte + 1);
                d[x / perByte] |= uchar(s[x] << shift);
            }
        }
        return page;
    }

    const bool grey = isGrey(flat);
    page.space = grey ? PageImage::Space::Gray : PageImage::Space::Rgb;
    page.bitsPerComponent = 8;
    const qsizetype stride = page.rowBytes();
    page.samples.resize(stride * page.height);
    for (int y = 0; y < page.height; ++y) {
        const uchar* s = flat.constScanLine(y);
        uchar* d = reinterpret_cast<uchar*>(page.samples.data()) + stride * y;
        if (grey)
            for (int x = 0; x < page.width; ++x)
                d[x] = s[3 * x];
        else
            std::memcpy(d, s, std::size_t(stride));
    }
    return page;
}

QString pointsText(double v)
{
    // Enough decimals that a renderer at the picture's own DPI gets back its
    // pixel size; trailing zeros dropped.
    QString s = QString::number(v, 'f', 6);
    // Six decimals guarantee a point in the text, so this loop stops there and 100.000000 becomes
    // 100, not 1.
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

QByteArray blackIsOne(const PageImage& mono)
{
    QByteArray out = mono.samples;
    const qsizetype stride = mono.rowBytes();
    const int tailBits = mono.width % 8;
    const uchar tailMask = tailBits ? uchar(0xFF << (8 - tailBits)) : 0xFF;
    for (int y = 0; y < mono.height; ++y) {
        uchar* d = reinterpret_cast<uchar*>(out.data()) + stride * y;
        for (qsizetype i = 0; i < stride; ++i)
            d[i] = uchar(~d[i]);
        d[stride - 1] &= tailMask; // padding stays white
    }
    return out;
}

QByteArray colourSpaceOf(const PageImage& page)
{
    switch (page.space) {
    case PageImage::Space::Gray:
        return "/DeviceGray";
    case PageImage::Space::Rgb:
        return "/DeviceRGB";
    case PageImage::Space::Indexed:
        break;
    }
    // The syntax wants the highest index, not the number of colours: 16 colours are 48 palette
    // bytes, and 48 / 3 - 1 = 15.
    return "[/Indexed /DeviceRGB " + QByteArray::number(page.palette.size() / 3 - 1) + " <" + page.palette.toHex()
         + ">]";
}

} // namespace imaging::pdf
