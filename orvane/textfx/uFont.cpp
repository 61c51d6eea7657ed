/*
 * Draws a line of text with effects by building a coverage mask and blending a colour or a filled
 * picture through it onto the canvas. The settings classes hold clamped values and copy themselves
 * along their class hierarchy. TextOut turns the canvas font, renders the mask, alters its shape,
 * lays down the shadow and then the text. The Fill methods size the blend's fore picture from the
 * current mask, so the mask has to be rendered before they run. Canvas font and brush style are
 * changed only for the length of a call and put back by scope guards.
 */
#include "uFont.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace orvane::textfx {

namespace {

// Turns the canvas font for the duration of a measurement or drawing and
// puts the font in use before back on every way out.
class FontRotation {
public:
    // A null canvas is allowed and makes the guard do nothing. The font counts orientation in
    // tenths of a degree, so an angle of 45 becomes 450.
    FontRotation(PictureCanvas* canvas, TAngle angle) : m_canvas(canvas), m_saved(canvas ? canvas->font : CanvasFont())
    {
        // Angle 0 leaves an orientation the caller has already set in the font as it is.
        if (m_canvas && angle != 0)
            m_canvas->font.orientation = angle * 10;
    }
    ~FontRotation()
    {
        if (m_canvas)
            m_canvas->font = m_saved;
    }
    // A copy would restore the saved font a second time, at the end of its own life.
    FontRotation(const FontRotation&) = delete;
    FontRotation& operator=(const FontRotation&) = delete;

private:
    PictureCanvas* m_canvas;
    CanvasFont m_saved;
};

// Puts the brush style back when the scope ends. Unlike FontRotation it reads the canvas at once,
// so the canvas must not be null.
class BrushStyleKeeper {
public:
    explicit BrushStyleKeeper(PictureCanvas* canvas) : m_canvas(canvas), m_saved(canvas->brush.style) {}
    ~BrushStyleKeeper() { m_canvas->brush.style = m_saved; }
    BrushStyleKeeper(const BrushStyleKeeper&) = delete;
    BrushStyleKeeper& operator=(const BrushStyleKeeper&) = delete;

private:
    PictureCanvas* m_canvas;
    BrushStyle m_saved;
};

// The channels are ints so that the differences and noise sums computed from them can go below 0
// or above 255 before they are narrowed.
std::array<int, 3> channels(TColor color)
{
    const QRgb rgb = colorToRgb(color);
    return {qRed(rgb), qGreen(rgb), qBlue(rgb)};
}

} // namespace

// ---- settings -------------------------------------------------------------

void TEnabledClass::Assign(const TEnabledClass& source)
{
    m_enabled = source.m_enabled;
}

void TIAShadow::Assign(const TEnabledClass& source)
{
    TEnabledClass::Assign(source);
    // A source of another settings class fails the cast; then only Enabled is copied and the
    // remaining fields keep their values.
    if (const auto* s = dynamic_cast<const TIAShadow*>(&source)) {
        m_blur = s->m_blur;
        m_alpha = s->m_alpha;
        m_color = s->m_color;
        m_offsetX = s->m_offsetX;
        m_offsetY = s->m_offsetY;
    }
}

// Values out of range are stored as the nearest limit, 150 as 100, which keeps the percent
// arithmetic in TextOut within 0..100.
void TIAShadow::SetBlur(TBlurStrength value) { m_blur = std::clamp(value, 0, 100); }
void TIAShadow::SetAlpha(TAlpha value) { m_alpha = std::clamp(value, 0, 100); }
void TIAShadow::SetOffsetX(TOffset value) { m_offsetX = std::clamp(value, -20, 20); }
void TIAShadow::SetOffsetY(TOffset value) { m_offsetY = std::clamp(value, -20, 20); }

void TIAGradual::Assign(const TEnabledClass& source)
{
    TEnabledClass::Assign(source);
    if (const auto* s = dynamic_cast<const TIAGradual*>(&source)) {
        m_style = s->m_style;
        m_startColor = s->m_startColor;
        m_endColor = s->m_endColor;
    }
}

void TIATexture::Assign(const TEnabledClass& source)
{
    TEnabledClass::Assign(source);
    if (const auto* s = dynamic_cast<const TIATexture*>(&source)) {
        m_mode = s->m_mode;
        m_picture = s->m_picture;
    }
}

void TIAEffect::Assign(const TEnabledClass& source)
{
    TEnabledClass::Assign(source);
    if (const auto* s = dynamic_cast<const TIAEffect*>(&source)) {
        // The nested settings copy themselves through their own Assign, so their Enabled flags
        // come along too.
        m_shadow.Assign(s->m_shadow);
        m_gradual.Assign(s->m_gradual);
        m_texture.Assign(s->m_texture);
        m_alpha = s->m_alpha;
        m_blur = s->m_blur;
        m_angle = s->m_angle;
        m_noise = s->m_noise;
        m_spray = s->m_spray;
        m_outline = s->m_outline;
        m_horzMirror = s->m_horzMirror;
        m_vertMirror = s->m_vertMirror;
    }
}

void TIAEffect::SetAlpha(TAlpha value) { m_alpha = std::clamp(value, 0, 100); }
void TIAEffect::SetBlur(TBlurStrength value) { m_blur = std::clamp(value, 0, 100); }
void TIAEffect::SetAngle(TAngle value) { m_angle = std::clamp(value, -360, 360); }
void TIAEffect::SetNoise(int value) { m_noise = std::clamp(value, 0, 255); }
void TIAEffect::SetSpray(TSprayRange value) { m_spray = std::clamp(value, 0, 100); }

// ---- fonts ----------------------------------------------------------------

TIAFont::TIAFont(PictureCanvas* canvas) : m_canvas(canvas), m_mask(this), m_blend(this) {}

QSize TIAFont::TextExtent(const QString& text)
{
    return m_mask.MeasureText(text).size;
}

TIAFontEx::TIAFontEx(PictureCanvas* canvas) : TIAFont(canvas) {}

// Measures with the font turned as TextOut turns it, so the size is that of the rotated text.
QSize TIAFontEx::TextExtent(const QString& text)
{
    QSize size;
    {
        const FontRotation rotation(Canvas(), m_effect.Angle());
        size = Mask().MeasureText(text).size;
    }
    // The offset's sign does not matter here: offsets of 2 and -3 widen the box by 2 and heighten
    // it by 3, the same room TextOut uses when it moves text and shadow apart.
    if (m_effect.Shadow().Enabled())
        size += QSize(std::abs(m_effect.Shadow().OffsetX()), std::abs(m_effect.Shadow().OffsetY()));
    return size;
}

void TIAFontEx::TextOut(int x, int y, const QString& text)
{
    PictureCanvas* canvas = Canvas();
    if (!canvas || text.isEmpty())
        return;
    const FontRotation rotation(canvas, m_effect.Angle());
    const TIAShadow& shadow = m_effect.Shadow();

    // Neither part may start before (x, y), so a negative offset moves the text instead of the
    // shadow: with OffsetX -5 the text starts at x + 5 and the shadow at x.
    QPoint textAt(x, y), shadowAt(x, y);
    if (shadow.Enabled()) {
        textAt = QPoint(x + std::max(0, -shadow.OffsetX()), y + std::max(0, -shadow.OffsetY()));
        shadowAt = QPoint(x + std::max(0, shadow.OffsetX()), y + std::max(0, shadow.OffsetY()));
    }

    TIAMask& mask = Mask();
    // Shape changes come before the shadow copies the mask, so the shadow has the same outline,
    // spray and mirroring as the text.
    mask.RenderText(text);
    if (m_effect.Outline())
        mask.MakeOutline();
    // Spray takes the same generator as the noise fills further down; swapping these steps would
    // change the pixels drawn for a given seed.
    if (m_effect.Spray() > 0)
        mask.SprayMask(m_effect.Spray(), RandomSource());
    if (m_effect.HorzMirror())
        mask.MirrorHorz();
    if (m_effect.VertMirror())
        mask.MirrorVert();

    const BrushStyleKeeper brush(canvas);
    if (shadow.Enabled()) {
        // The shadow blurs its own copy, taken before the text's blur, so the two blurs do not add
        // up and the text stays as sharp as its own setting says.
        TIAMask shadowMask(this);
        shadowMask.Assign(mask);
        if (shadow.Blur() > 0)
            shadowMask.BlurMask(shadow.Blur());
        // Both opacities are percentages and multiply: 50 for the text and 70 for the shadow give
        // 35.
        Blend().BlendColor(shadowAt.x(), shadowAt.y(), shadowMask, m_effect.Alpha() * shadow.Alpha() / 100,
                           shadow.Color());
        // The text is laid over its shadow, not on a second opaque box.
        canvas->brush.style = BrushStyle::Clear;
    }
    if (m_effect.Blur() > 0)
        mask.BlurMask(m_effect.Blur());

    const TIATexture& texture = m_effect.Texture();
    // The first fill that applies wins: texture, gradient, noise on the font colour, plain font
    // colour. An enabled texture without a picture falls through to the next.
    if (texture.Enabled() && !texture.Picture().isNull()) {
        FillTexture();
        if (m_effect.Noise() > 0)
            AddNoise(m_effect.Noise());
        Blend().BlendBitmap(textAt.x(), textAt.y(), mask, m_effect.Alpha());
    } else if (m_effect.Gradual().Enabled()) {
        FillGradient();
        if (m_effect.Noise() > 0)
            AddNoise(m_effect.Noise());
        Blend().BlendBitmap(textAt.x(), textAt.y(), mask, m_effect.Alpha());
    } else if (m_effect.Noise() > 0) {
        FillNoise(m_effect.Noise());
        Blend().BlendBitmap(textAt.x(), textAt.y(), mask, m_effect.Alpha());
    } else {
        Blend().BlendColor(textAt.x(), textAt.y(), mask, m_effect.Alpha(), canvas->font.color);
    }
}

// Computes one ramp of colours along the gradient's axis, then copies it across the rows or
// columns of the fore picture.
void TIAFontEx::FillGradient()
{
    const int w = Mask().Width(), h = Mask().Height();
    QImage& fore = Blend().ForeBmp();
    fore = QImage(w, h, QImage::Format_RGB888);
    // An empty mask also ends here, so the ramp below has at least one entry.
    if (fore.isNull())
        return;
    const TIAGradual& gradual = m_effect.Gradual();
    const TGradualStyle style = gradual.Style();
    const bool horizontal = style == gsLeftToRight || style == gsRightToLeft || style == gsCenterToLR;
    const bool centre = style == gsCenterToLR || style == gsCenterToTB;
    const int length = horizontal ? w : h;
    // Centre styles compute only half the ramp, rounded up so that an odd length has its middle
    // entry: length 5 gives 3 steps.
    const int steps = centre ? (length + 1) / 2 : length;
    const bool forward = style == gsLeftToRight || style == gsTopToBottom;
    // The ramp runs from p to q. Centre styles count as not forward, so the end colour lies at the
    // edges and the start colour towards the middle.
    const auto p = channels(forward ? gradual.StartColor() : gradual.EndColor());
    const auto q = channels(forward ? gradual.EndColor() : gradual.StartColor());

    std::vector<std::array<uchar, 3>> ramp(static_cast<std::size_t>(length));
    // Dividing by steps means q itself is not reached: from 0 to 255 in 4 steps the values are 0,
    // 63, 127 and 191.
    for (int i = 0; i < steps; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            ramp[std::size_t(i)][c] = uchar(p[c] + (q[c] - p[c]) * i / steps);
    // Mirrors the first half onto the second; for length 5, entries 0 and 1 go to 4 and 3, and
    // entry 2 is written onto itself.
    if (centre)
        for (int i = 0; i < steps; ++i)
            ramp[std::size_t(length - 1 - i)] = ramp[std::size_t(i)];

    for (int y = 0; y < h; ++y) {
        uchar* row = fore.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const auto& entry = ramp[std::size_t(horizontal ? x : y)];
            row[3 * x] = entry[0];
            row[3 * x + 1] = entry[1];
            row[3 * x + 2] = entry[2];
        }
    }
}

void TIAFontEx::FillTexture()
{
    const int w = Mask().Width(), h = Mask().Height();
    QImage& fore = Blend().ForeBmp();
    fore = QImage(w, h, QImage::Format_RGB888);
    if (fore.isNull())
        return;
    // The font colour shows wherever the picture is transparent or does not reach.
    fore.fill(QColor(colorToRgb(Canvas() ? Canvas()->font.color : clBlack)));
    const QImage& picture = m_effect.Texture().Picture();
    if (picture.isNull())
        return;
    const int pw = picture.width(), ph = picture.height();
    QPainter painter(&fore);
    switch (m_effect.Texture().Mode()) {
    case tmTiled:
        // The inclusive bounds add the partly visible last tile: width 100 with tiles of 30 needs
        // j from 0 to 3. On an exact fit the extra tile lies outside and is clipped.
        for (int i = 0; i <= h / ph; ++i)
            for (int j = 0; j <= w / pw; ++j)
                painter.drawImage(j * pw, i * ph, picture);
        break;
    case tmStretched:
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, w, h), picture);
        break;
    case tmCenter:
        // A picture larger than the mask gets a negative position and is cropped on both sides:
        // widths 100 and 140 give -20.
        painter.drawImage((w - pw) / 2, (h - ph) / 2, picture);
        break;
    case tmNormal:
        painter.drawImage(0, 0, picture);
        break;
    }
}

void TIAFontEx::FillNoise(int n)
{
    const int w = Mask().Width(), h = Mask().Height();
    QImage& fore = Blend().ForeBmp();
    fore = QImage(w, h, QImage::Format_RGB888);
    if (fore.isNull())
        return;
    const auto colour = channels(Canvas() ? Canvas()->font.color : clBlack);
    Random& random = RandomSource();
    for (int y = 0; y < h; ++y) {
        uchar* row = fore.scanLine(y);
        // Each channel gets its own draw, so the noise is coloured, not grey. Clamping comes
        // before the narrowing: 250 with a draw of 35 and n = 40 makes 265, stored as 255 where a
        // bare cast would wrap to 9.
        for (int i = 0; i < 3 * w; ++i)
            row[i] = uchar(std::clamp(colour[std::size_t(i % 3)] + random.next(n) - n / 2, 0, 255));
    }
}

// Changes the fore picture in place, so a fill has to come first. It relies on the three bytes per
// pixel that the fills here create.
void TIAFontEx::AddNoise(int n)
{
    QImage& fore = Blend().ForeBmp();
    if (fore.isNull())
        return;
    Random& random = RandomSource();
    for (int y = 0; y < fore.height(); ++y) {
        uchar* row = fore.scanLine(y);
        // Stops at three bytes per pixel of width, leaving out the padding that may end a scan
        // line, so no draws are spent on it.
        for (int i = 0; i < 3 * fore.width(); ++i)
            row[i] = uchar(std::clamp(row[i] + random.next(n) - n / 2, 0, 255));
    }
}

} // namespace orvane::textfx
