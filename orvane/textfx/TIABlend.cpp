/*
 * Mixes a colour or a prepared bitmap into the canvas through a mask, with one routine behind both
 * entry points. That routine fills a scratch bitmap with the background, mixes the source into it
 * pixel by pixel, and hands the whole rectangle back to the canvas. The canvas is looked up
 * through the owner at each blend; without one the routine returns at once.
 */
#include "TIABlend.h"

#include "TIAMask.h"
#include "uFont.h"

#include <algorithm>
#include <cstdint>

namespace orvane::textfx {

TIABlend::TIABlend(TIAFont* owner)
    : m_owner(owner), m_foreBmp(0, 0, QImage::Format_RGB888), m_workBmp(0, 0, QImage::Format_RGB888)
{
}

void TIABlend::Assign(const TIABlend& source)
{
    // The owner is not copied, so this object goes on drawing to its own canvas; the scratch
    // bitmap is made anew when blending.
    m_foreBmp = source.m_foreBmp;
}

void TIABlend::BlendColor(int x, int y, const TIAMask& mask, int alpha, TColor color)
{
    blend(x, y, mask, alpha, nullptr, colorToRgb(color));
}

void TIABlend::BlendBitmap(int x, int y, const TIAMask& mask, int alpha)
{
    // Qt has no 0 x n picture: an empty mask is matched by an empty bitmap.
    const bool emptyMask = mask.Width() == 0 || mask.Height() == 0;
    const bool fits = emptyMask ? m_foreBmp.isNull()
                                : m_foreBmp.format() == QImage::Format_RGB888 && m_foreBmp.width() == mask.Width()
            && m_foreBmp.height() == mask.Height();
    if (!fits)
        throw EInvalidForeBmp();
    blend(x, y, mask, alpha, &m_foreBmp, 0);
}

void TIABlend::blend(int x, int y, const TIAMask& mask, int alpha, const QImage* fore, QRgb color)
{
    PictureCanvas* canvas = m_owner ? m_owner->Canvas() : nullptr;
    if (!canvas)
        return;
    const int w = mask.Width(), h = mask.Height();
    // A solid brush paints the whole rectangle, also where the mask is 0; a clear brush starts
    // from the pixels already there.
    if (canvas->brush.style == BrushStyle::Solid) {
        m_workBmp = QImage(w, h, QImage::Format_RGB888);
        m_workBmp.fill(QColor(colorToRgb(canvas->brush.color)));
    } else {
        m_workBmp = canvas->copyRect(x, y, w, h);
    }
    // An empty mask leaves a null scratch bitmap too, so it has to return before the null test
    // that detects a failed allocation.
    if (w == 0 || h == 0)
        return;
    if (m_workBmp.isNull())
        throw ETextTooLarge();  // the scratch bitmap could not be allocated

    // Full opacity is 256, not 255, so that a mask value of 255 still gives e = 255 below. At 50
    // percent k is 128 and the same mask value gives 127.
    const int k = std::clamp(alpha, 0, 100) * 256 / 100;
    const int colour[3] = {qRed(color), qGreen(color), qBlue(color)};
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* m = mask.Row(row);
        uchar* v = m_workBmp.scanLine(row);
        const uchar* src = fore ? fore->constScanLine(row) : nullptr;
        for (int col = 0; col < w; ++col, v += 3) {
            const int e = (m[col] * k) >> 8;
            if (e == 0)
                continue;
            const int s0 = src ? src[3 * col] : colour[0];
            const int s1 = src ? src[3 * col + 1] : colour[1];
            const int s2 = src ? src[3 * col + 2] : colour[2];
            // The formula in the other branch would stop short at full coverage: going from 0 to
            // 200 it gives (200 * 255) >> 8 = 199.
            if (e == 255) {
                v[0] = uchar(s0);
                v[1] = uchar(s1);
                v[2] = uchar(s2);
            } else {
                // floor((s - v) * e / 256) moves at most e/256 of the way, so
                // the result stays between v and s.
                v[0] = uchar(v[0] + (((s0 - v[0]) * e) >> 8));
                v[1] = uchar(v[1] + (((s1 - v[1]) * e) >> 8));
                v[2] = uchar(v[2] + (((s2 - v[2]) * e) >> 8));
            }
        }
    }
    canvas->drawBitmap(x, y, m_workBmp);
}

} // namespace orvane::textfx
