/*
 * Works on pictures as rows of 32-bit ARGB pixels: it rounds selection rectangles to whole pixels,
 * cuts out, overwrites and blends regions, and turns or mirrors pictures. The pixel loops read
 * their source through asArgb32(), because they cast its rows to QRgb. copyRegion() is built on
 * replaceRegion(), which like composeRegion() clips the patch to the picture before touching a
 * row. Those two change the picture they are given, while the turning functions return a new one.
 */
#include "PictureOps.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace lumifix {

namespace {

QImage asArgb32(const QImage& picture)
{
    return picture.format() == QImage::Format_ARGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
}

int ceilToInt(double v)
{
    // The limits are tested before the cast, since converting a double outside the range of int is
    // undefined. 12.2 gives 13 and -0.5 gives 0.
    const double c = std::ceil(v);
    if (c >= 2147483647.0)
        return 2147483647;
    if (c <= -2147483647.0)
        return -2147483647;
    return int(c);
}

} // namespace

SelRect NormalizeSelRect(const SelRect& r)
{
    SelRect n = r;
    if (n.left > n.right)
        std::swap(n.left, n.right);
    if (n.top > n.bottom)
        std::swap(n.top, n.bottom);
    return n;
}

QRect commandRect(const SelRect& r)
{
    // Edges at 10.2 and 20.5 become 11 and 21, a width of 10. Reversed edges give an empty
    // rectangle, never a negative size.
    const int left = ceilToInt(r.left);
    const int top = ceilToInt(r.top);
    int right = ceilToInt(r.right);
    int bottom = ceilToInt(r.bottom);
    if (right < left)
        right = left;
    if (bottom < top)
        bottom = top;
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

QImage copyRegion(const QImage& picture, const QRect& region)
{
    // The null picture returned here is one that both region writers ignore as a patch.
    if (region.width() <= 0 || region.height() <= 0)
        return QImage();
    QImage out(region.size(), QImage::Format_ARGB32);
    out.fill(0);
    // Shifting by minus the corner puts pixel (100, 50) of a region starting there at (0, 0).
    // Clipping leaves the parts outside the picture at the fill value.
    replaceRegion(out, asArgb32(picture), -region.topLeft());
    return out;
}

void replaceRegion(QImage& picture, const QImage& patch, QPoint pos)
{
    if (picture.isNull() || patch.isNull())
        return;
    if (picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    // Holds its own reference to the patch's pixels. If the picture shares them, scanLine()
    // detaches the picture first, so the source rows stay unchanged.
    const QImage src = asArgb32(patch);
    const QRect target = QRect(pos, src.size()).intersected(picture.rect());
    if (target.isEmpty())
        return;
    // A patch placed at x = -5 is read from its column 5, because the clipped target starts at 0.
    const int srcX = target.left() - pos.x();
    for (int y = target.top(); y <= target.bottom(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y - pos.y())) + srcX;
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y)) + target.left();
        std::memcpy(out, in, std::size_t(target.width()) * sizeof(QRgb));
    }
}

void composeRegion(QImage& picture, const QImage& patch, QPoint pos)
{
    if (picture.isNull() || patch.isNull())
        return;
    if (picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage src = asArgb32(patch);
    const QRect target = QRect(pos, src.size()).intersected(picture.rect());
    if (target.isEmpty())
        return;
    const int srcX = target.left() - pos.x();
    for (int y = target.top(); y <= target.bottom(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y - pos.y())) + srcX;
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y)) + target.left();
        for (int x = 0; x < target.width(); ++x) {
            const QRgb s = in[x], d = out[x];
            const unsigned sa = qAlpha(s);
            if (sa == 255) {
                out[x] = s;
                continue;
            }
            // Also keeps the division below defined: with both alphas 0, wo would be 0.
            if (sa == 0)
                continue;
            // Straight alpha, so the weights are the alphas themselves,
            // scaled by 255 to stay in integers.
            const unsigned da = qAlpha(d);
            // Source alpha 128 over an opaque pixel gives ws = 32640, wd = 32385 and wo = 65025.
            // Source 200 over 100 then mixes to 150, and the alpha comes out as 255.
            const unsigned ws = sa * 255, wd = da * (255 - sa), wo = ws + wd;
            const auto mix = [&](unsigned cs, unsigned cd) { return (cs * ws + cd * wd + wo / 2) / wo; };
            out[x] = qRgba(int(mix(qRed(s), qRed(d))), int(mix(qGreen(s), qGreen(d))), int(mix(qBlue(s), qBlue(d))),
                           int((wo + 127) / 255));
        }
    }
}

QImage rotatedClockwise(const QImage& picture)
{
    if (picture.isNull())
        return picture;
    const QImage src = asArgb32(picture);
    const int w = src.width(), h = src.height();
    QImage out(h, w, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        // Row y becomes a column counted from the right: in a picture 3 wide and 2 high, the
        // top-left pixel lands in column 1 of row 0, the new top-right corner.
        const int outX = h - 1 - y;
        for (int x = 0; x < w; ++x)
            reinterpret_cast<QRgb*>(out.scanLine(x))[outX] = in[x];
    }
    return out;
}

QImage flippedVertically(const QImage& picture)
{
    if (picture.isNull())
        return picture;
    const QImage src = asArgb32(picture);
    QImage out(src.size(), QImage::Format_ARGB32);
    const std::size_t bytes = std::size_t(src.width()) * sizeof(QRgb);
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(out.scanLine(src.height() - 1 - y), src.constScanLine(y), bytes);
    return out;
}

QImage flippedHorizontally(const QImage& picture)
{
    if (picture.isNull())
        return picture;
    const QImage src = asArgb32(picture);
    const int w = src.width();
    QImage out(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            o[w - 1 - x] = in[x];
    }
    return out;
}

} // namespace lumifix
