/*
 * Turns a requested box, percentage or resolution into a pixel size and applies it to a
 * WorkingPicture, either by filtering the pixels or by cropping and padding on a white canvas.
 * ResampleTargetSize and NewDPISize only calculate; ResampleToSize and ApplyNewDPI hand their
 * results to resampleImage, while CropToSize goes through workingFormat and cropCanvas. The three
 * functions that change a picture finish in replacePixels, reached only once the new image exists,
 * so a failure before it leaves the picture as it was. Cropping and resampling report failure as
 * false, whereas the resolution change throws.
 */
#include "ResizeGeometry.h"

#include "Resampler.h"
#include "imaging/Limits.h"

#include <QList>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace orvane {

namespace {

// Sizes are computed in long double: an 80-bit extended value with a 64-bit
// mantissa on x86-64, which is the arithmetic the size rules' worked values
// come from (53-bit doubles give 479 instead of 480 for 1000 into 480).
using Extended = long double;

// Small enough that a capped side still fits an int and the product of two capped sides fits 64
// bits.
constexpr std::int64_t sizeCap = std::int64_t(1) << 30;

// Drops the fraction, so 266.67 gives 266. The range is checked before the cast because converting
// an out-of-range floating value to an integer is undefined.
std::int64_t truncToSize(Extended v)
{
    if (!(v > 0))  // also NaN
        return 0;
    if (v >= Extended(sizeCap))
        return sizeCap;
    return static_cast<std::int64_t>(v);
}

// The side checks come first, so the product is formed only from positive values of at most 2^30
// and cannot overflow.
bool fitsLimits(std::int64_t w, std::int64_t h)
{
    return w >= 1 && h >= 1 && w <= sizeCap && h <= sizeCap
           && std::uint64_t(w) * std::uint64_t(h) <= imaging::Limits::maxPixels;
}

// The picture as one of the three working formats.
QImage workingFormat(const QImage& img)
{
    switch (img.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_ARGB32:
    case QImage::Format_Mono:
        return img;
    // cropCanvas addresses bits from the high end of each byte, so the opposite bit order has to
    // be converted first.
    case QImage::Format_MonoLSB:
        return img.convertToFormat(QImage::Format_Mono);
    default:
        return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    }
}

// Where the kept band starts in the old picture and where it lands in the
// new one, along one axis: alignment 0 start, 1 centre, 2 end.
struct Band {
    int srcOffset = 0;
    int dstOffset = 0;
    int length = 0;
};

// At most one offset is nonzero: the source's when shrinking, the destination's when growing.
// Centring 10 pixels into 7 gives diff 3 and srcOffset 1, keeping pixels 1 to 7; 7 into 10 gives
// dstOffset 1, leaving one blank pixel before the band and two after. An unknown alignment counts
// as start.
Band alignBand(int oldSize, int newSize, int align)
{
    if (align < 0 || align > 2)
        align = 0;
    const int diff = std::abs(oldSize - newSize);
    const int offset = align == 0 ? 0 : (align == 1 ? diff / 2 : diff);
    Band band;
    band.length = std::min(oldSize, newSize);
    if (newSize < oldSize)
        band.srcOffset = offset;
    else
        band.dstOffset = offset;
    return band;
}

// The palette entry that shows white, or the brightest one.
int whiteIndex(QImage& mono)
{
    // A table with fewer than two entries is filled up with white and written back to the image,
    // which is why the parameter is not const. On equal brightness entry 0 wins.
    QList<QRgb> table = mono.colorTable();
    if (table.size() < 2) {
        while (table.size() < 2)
            table.append(qRgb(255, 255, 255));
        mono.setColorTable(table);
    }
    int best = 0;
    for (int i = 1; i < 2; ++i)
        if (qGray(table[i]) > qGray(table[best]))
            best = i;
    return best;
}

QImage cropCanvas(const QImage& src, int W, int H, int RsAlign, int RsValign)
{
    const Band bx = alignBand(src.width(), W, RsAlign);
    const Band by = alignBand(src.height(), H, RsValign);
    QImage dst(W, H, src.format());
    if (dst.isNull())
        throw std::bad_alloc();
    dst.setDotsPerMeterX(src.dotsPerMeterX());
    dst.setDotsPerMeterY(src.dotsPerMeterY());

    if (src.format() == QImage::Format_Mono) {
        dst.setColorTable(src.colorTable());
        // Must follow setColorTable, since the index is looked up in the canvas's own table, which
        // may be extended here without touching the source.
        const int white = whiteIndex(dst);
        dst.fill(uint(white));
        for (int y = 0; y < by.length; ++y) {
            const uchar* s = src.constScanLine(by.srcOffset + y);
            uchar* d = dst.scanLine(by.dstOffset + y);
            for (int x = 0; x < bx.length; ++x) {
                const int sx = bx.srcOffset + x, dx = bx.dstOffset + x;
                // Pixels are moved bit by bit because the source and destination offsets may
                // differ within a byte. Column 10, for example, is mask 0x20 of byte 1. Zero bits
                // are cleared explicitly, as the white fill may have set them.
                const uchar mask = uchar(0x80 >> (dx & 7));
                if (s[sx >> 3] & (0x80 >> (sx & 7)))
                    d[dx >> 3] |= mask;
                else
                    d[dx >> 3] &= uchar(~mask);
            }
        }
        return dst;
    }

    // White; opaque white where there is alpha.
    dst.fill(qRgba(255, 255, 255, 255));
    const int bpp = src.depth() / 8;
    for (int y = 0; y < by.length; ++y)
        std::memcpy(dst.scanLine(by.dstOffset + y) + std::size_t(bx.dstOffset) * bpp,
                    src.constScanLine(by.srcOffset + y) + std::size_t(bx.srcOffset) * bpp,
                    std::size_t(bx.length) * bpp);
    return dst;
}

// The resolution is copied before the old image is overwritten, because resampleImage returns a
// new image that does not carry it. The stored full size described the old pixels, so it is reset
// to an invalid QSize.
void replacePixels(WorkingPicture& picture, QImage&& image)
{
    image.setDotsPerMeterX(picture.image.dotsPerMeterX());
    image.setDotsPerMeterY(picture.image.dotsPerMeterY());
    picture.image = std::move(image);
    picture.params.width = picture.image.width();
    picture.params.height = picture.image.height();
    picture.fullSize = QSize();
}

} // namespace

// Returns the size for w x h under rule RsType; a negative type acts as 3, and one above 5 starts
// from the source size. Type 5 reads W as a percentage: 800 x 600 with W = 50 gives 400 x 300.
QSize ResampleTargetSize(int w, int h, int W, int H, int RsType, bool noEnlarge)
{
    if (RsType < 0)
        RsType = 3;
    const Extended ew = w, eh = h;
    std::int64_t tw = w, th = h;
    switch (RsType) {
    case 0:
        tw = W;
        th = H;
        break;
    case 1:
        tw = truncToSize(ew / (eh / Extended(H)));
        th = H;
        break;
    case 2:
        tw = W;
        th = truncToSize(eh / (ew / Extended(W)));
        break;
    case 3: {
        // Turn the box to the picture's orientation first.
        if ((h > w && W > H) || (h < w && W < H))
            std::swap(W, H);
        // The larger reduction ratio decides, so both sides fit the box. A 600 x 800 picture in a
        // 400 x 200 box first turns the box to 200 x 400; rW is 3 and rH is 2, giving 200 x 266.
        const Extended rW = ew / Extended(W);
        const Extended rH = eh / Extended(H);
        if (rH >= rW) {
            tw = truncToSize(ew / rH);
            th = H;
        } else {
            tw = W;
            th = truncToSize(eh / rW);
        }
        break;
    }
    case 4:
        // The long side takes W, the other follows; a side never shrinks to nothing.
        if (w >= h) {
            tw = W;
            th = std::max<std::int64_t>(1, truncToSize(eh / (ew / Extended(W))));
        } else {
            th = W;
            tw = std::max<std::int64_t>(1, truncToSize(ew / (eh / Extended(W))));
        }
        break;
    case 5:
        tw = std::max<std::int64_t>(1, truncToSize(ew * Extended(W) / 100));
        th = std::max<std::int64_t>(1, truncToSize(eh * Extended(W) / 100));
        break;
    default:
        break;
    }
    // A side that came out as zero falls back to the source's length, not to 1. Type 1 with 3 x
    // 1000 and H = 100 computes a width of 0.3, which truncates to 0 and becomes 3.
    if (tw == 0)
        tw = w;
    if (th == 0)
        th = h;
    if (noEnlarge && (tw > w || th > h)) {
        // Only type 0 may limit each side alone, as it does not keep proportions: 800 x 600 into
        // 1000 x 400 becomes 800 x 400. The other types return to the source size as a whole.
        if (RsType == 0) {
            tw = std::min<std::int64_t>(tw, w);
            th = std::min<std::int64_t>(th, h);
        } else {
            tw = w;
            th = h;
        }
    }
    tw = std::clamp<std::int64_t>(tw, 1, sizeCap);
    th = std::clamp<std::int64_t>(th, 1, sizeCap);
    return QSize(int(tw), int(th));
}

// Works on the pixels actually held, not on trueSize(), and does no scaling. Sides below 2 are
// refused.
bool CropToSize(WorkingPicture& picture, int W, int H, int RsAlign, int RsValign)
{
    if (W < 2 || H < 2)
        return false;
    try {
        if (picture.image.isNull() || !fitsLimits(W, H))
            return false;
        const QImage src = workingFormat(picture.image);
        if (src.isNull())
            return false;
        replacePixels(picture, cropCanvas(src, W, H, RsAlign, RsValign));
        return true;
    } catch (...) {
        return false;
    }
}

bool ResampleToSize(WorkingPicture& picture, int W, int H, int RsType, int Filter, bool noEnlarge)
{
    // Both values must be at least 2, even for the types that use only W.
    if (W < 2 || H < 2)
        return false;
    try {
        if (picture.image.isNull())
            return false;
        if (Filter < 0 || Filter >= resampleFilterCount)
            Filter = int(ResampleFilter::Nearest);
        // From the picture's true size: a reader may have delivered it smaller.
        const QSize size = picture.trueSize();
        const QSize target = ResampleTargetSize(size.width(), size.height(), W, H, RsType, noEnlarge);
        // The image's own size is compared too, because a picture delivered smaller than its true
        // size still has to be resampled up to the target.
        if (noEnlarge && target == size && picture.image.size() == size)
            return true;  // already no larger than asked: the pixels stay as they are
        if (!fitsLimits(target.width(), target.height()))
            return false;
        replacePixels(picture, resampleImage(picture.image, target.width(), target.height(), Filter));
        return true;
    } catch (...) {
        return false;
    }
}

// The height is scaled and rounded first, and the width then follows from that rounded height by
// integer division. For 1000 x 800 going from 72 to 150, the height is 1666.67, so 1667, and the
// width 2083.75, so 2083. Nonpositive input yields an invalid QSize.
QSize NewDPISize(int w, int h, int dpiX, int dpiY, int NewDPI)
{
    if (dpiX <= 0 || dpiY <= 0 || NewDPI <= 0 || w <= 0 || h <= 0)
        return QSize();
    // Round halves to even, as the default rounding mode does.
    const Extended newHeight = std::nearbyint(Extended(h) / Extended(dpiY) * Extended(NewDPI));
    // This check has to precede th * w, as it keeps that product within 64 bits.
    if (!(newHeight <= Extended(sizeCap)))
        throw ResampleError("The new resolution would make the picture too large.");
    const std::int64_t th = std::max<std::int64_t>(1, std::int64_t(newHeight));
    const std::int64_t tw = std::max<std::int64_t>(1, th * w / h);
    if (!fitsLimits(tw, th))
        throw ResampleError("The new resolution would make the picture too large.");
    return QSize(int(tw), int(th));
}

void ApplyNewDPI(WorkingPicture& picture, int NewDPI)
{
    const int dpiX = picture.params.dpiX, dpiY = picture.params.dpiY;
    if (picture.image.isNull())
        return;
    // From the picture's true size: a reader may have delivered it smaller.
    const QSize size = picture.trueSize();
    const QSize target = NewDPISize(size.width(), size.height(), dpiX, dpiY, NewDPI);
    // Without a usable resolution nothing changes, not even the stored dpi values.
    if (target.isEmpty())
        return;
    QImage resampled;
    try {
        resampled = resampleImage(picture.image, target.width(), target.height(), int(ResampleFilter::Triangle));
    } catch (const std::bad_alloc&) {
        throw ResampleError("There is not enough memory to change the picture's resolution.");
    }
    replacePixels(picture, std::move(resampled));
    // Set after replacePixels, which would otherwise put the old resolution back on the image. The
    // horizontal value keeps its ratio to the vertical one: 200 x 100 dpi with NewDPI 150 becomes
    // 300 x 150.
    const Extended newDpiX = std::nearbyint(Extended(dpiX) / Extended(dpiY) * Extended(NewDPI));
    picture.params.dpiX = int(std::clamp<Extended>(newDpiX, 1, 1 << 30));
    picture.params.dpiY = NewDPI;
    // QImage stores dots per metre and an inch is 0.0254 m, so 150 dpi is stored as 5906.
    picture.image.setDotsPerMeterX(qRound(picture.params.dpiX / 0.0254));
    picture.image.setDotsPerMeterY(qRound(picture.params.dpiY / 0.0254));
}

} // namespace orvane
