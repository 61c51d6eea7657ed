/*
 * Translates the stored description of colours, sizes and fonts into Qt's own types and moves
 * rectangles of pixels between bitmaps and a borrowed picture. The picture is brought to three
 * bytes per pixel when the canvas is built, and the rectangle copies compute their byte offsets
 * from that layout. For text, makeQFont builds the font that measureString and rasteriseString
 * then take; measuring and drawing have to use the same scale, or the string does not match the
 * size found for it.
 */
#include "PictureCanvas.h"

#include "Rounding.h"
#include "TextOutline.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orvane::textfx {

namespace {

// Windows system colour indexes that have a counterpart in a Qt palette.
QPalette::ColorRole systemColorRole(int index, bool* known)
{
    *known = true;
    switch (index) {
    case 5: return QPalette::Base;             // window background
    case 8: return QPalette::Text;             // window text
    case 9: return QPalette::WindowText;       // caption text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;          // button face
    case 16: return QPalette::Dark;            // button shadow
    case 17: return QPalette::PlaceholderText; // grey text
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;           // button highlight
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: *known = false; return QPalette::Text;
    }
}

} // namespace

QRgb colorToRgb(TColor color)
{
    // Unsigned, so that a system colour, which is negative as an int, shifts down to 0x80 without
    // its sign: 0x80000005 gives index 5, the window background.
    const auto value = std::uint32_t(color);
    if ((value >> 24) == 0x80u) {
        bool known = false;
        const QPalette::ColorRole role = systemColorRole(int(value & 0xFFu), &known);
        // The palette is asked only when an application object exists; without one, as for an
        // unknown index, the colour is black.
        if (known && qGuiApp)
            return QGuiApplication::palette().color(role).rgb();
        return qRgb(0, 0, 0);
    }
    return qRgb(int(value & 0xFFu), int((value >> 8) & 0xFFu), int((value >> 16) & 0xFFu));
}

int pointsToPixels(int points)
{
    // 12 points give 16 pixels; 10 points give 13.33, rounded to 13.
    return roundHalfEven(points * 96.0 / 72.0);
}

PictureCanvas::PictureCanvas(QImage* picture) : m_picture(picture)
{
    if (m_picture && !m_picture->isNull() && m_picture->format() != QImage::Format_RGB888)
        *m_picture = m_picture->convertToFormat(QImage::Format_RGB888);
}

QImage PictureCanvas::copyRect(int x, int y, int w, int h) const
{
    QImage out(std::max(w, 0), std::max(h, 0), QImage::Format_RGB888);
    if (out.isNull())
        return out;
    out.fill(0);
    if (!m_picture || m_picture->isNull())
        return out;
    // Clips to the picture: x = -2 and w = 5 give x0 = 0 and x1 = 3, so three pixels land from
    // column 2 of the result on, and its columns 0 and 1 stay black.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, m_picture->width());
    const int y0 = std::max(y, 0), y1 = std::min(y + h, m_picture->height());
    if (x0 >= x1 || y0 >= y1)
        return out;
    const QImage& src = *m_picture;
    for (int yy = y0; yy < y1; ++yy)
        std::memcpy(out.scanLine(yy - y) + 3 * (x0 - x), src.constScanLine(yy) + 3 * x0, std::size_t(3 * (x1 - x0)));
    return out;
}

void PictureCanvas::drawBitmap(int x, int y, const QImage& bitmap)
{
    if (!m_picture || m_picture->isNull() || bitmap.isNull() || bitmap.format() != QImage::Format_RGB888)
        return;
    const int x0 = std::max(x, 0), x1 = std::min(x + bitmap.width(), m_picture->width());
    const int y0 = std::max(y, 0), y1 = std::min(y + bitmap.height(), m_picture->height());
    for (int yy = y0; yy < y1; ++yy)
        std::memcpy(m_picture->scanLine(yy) + 3 * x0, bitmap.constScanLine(yy - y) + 3 * (x0 - x),
                    std::size_t(3 * (x1 - x0)));
}

QFont makeQFont(const CanvasFont& desc, int scale)
{
    QFont font(desc.name);
    font.setPixelSize(std::max(1, desc.height) * std::max(1, scale));
    font.setWeight(QFont::Weight(desc.weight <= 0 ? 400 : std::clamp(desc.weight, 1, 1000)));
    font.setItalic(desc.italic);
    font.setUnderline(desc.underline);
    font.setStrikeOut(desc.strikeOut);
    if (desc.pitch == 2) {
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
    }
    // Unhinted outlines scale linearly, so the f-times font of the supersampled
    // canvas has the proportions of the font at its final size, and the result
    // does not depend on the hinting defaults of the display in use.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    // Qt takes a width as a percentage of the face's own, so that one is measured before any
    // stretch is set: width 10 at scale 3 over a natural 24 gives 125.
    if (desc.width > 0) {
        const int natural = QFontMetrics(font).averageCharWidth();
        if (natural > 0)
            font.setStretch(std::clamp(roundHalfEven(100.0 * desc.width * std::max(1, scale) / natural), 1, 4000));
    }
    return font;
}

QSize measureString(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    // An empty string has no width but keeps the height of a line.
    return {text.isEmpty() ? 0 : metrics.horizontalAdvance(text), metrics.height()};
}

void rasteriseString(QImage& grey, QPoint at, const QFont& font, int orientationTenths, const QString& text)
{
    TextOutline(font, text).fill(grey, cellTransform(at, orientationTenths));
}

} // namespace orvane::textfx
