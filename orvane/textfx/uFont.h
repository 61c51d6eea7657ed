#pragma once
// The effect text renderer: settings classes and the font classes that draw
// one line of text through a coverage mask onto a picture canvas.
#include "PictureCanvas.h"
#include "ProgramRandom.h"
#include "TIABlend.h"
#include "TIAMask.h"
#include "TextMaskCache.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace orvane::textfx {

// Ranges of the value types; setters clamp into them.
using TAlpha = int;         // 0..100, opacity in percent
using TBlurStrength = int;  // 0..100
using TOffset = int;        // -20..20
using TSprayRange = int;    // 0..100
using TAngle = int;         // -360..360 degrees, counter-clockwise

enum TGradualStyle { gsLeftToRight, gsRightToLeft, gsTopToBottom, gsBottomToTop, gsCenterToLR, gsCenterToTB };
enum TTextureMode { tmTiled, tmStretched, tmCenter, tmNormal };

// Base of the settings classes. Setters only store the value.
class TEnabledClass {
public:
    TEnabledClass() = default;
    TEnabledClass(const TEnabledClass&) = default;
    TEnabledClass& operator=(const TEnabledClass&) = default;
    virtual ~TEnabledClass() = default;

    // Copies what both classes have: at this level, Enabled.
    virtual void Assign(const TEnabledClass& source);
    virtual void SetEnabled(bool value) { m_enabled = value; }
    bool Enabled() const { return m_enabled; }

private:
    bool m_enabled = false;
};

class TIAShadow : public TEnabledClass {
public:
    void Assign(const TEnabledClass& source) override;

    TBlurStrength Blur() const { return m_blur; }
    void SetBlur(TBlurStrength value);
    TAlpha Alpha() const { return m_alpha; }
    void SetAlpha(TAlpha value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value) { m_color = value; }
    TOffset OffsetX() const { return m_offsetX; }
    void SetOffsetX(TOffset value);
    TOffset OffsetY() const { return m_offsetY; }
    void SetOffsetY(TOffset value);

private:
    TBlurStrength m_blur = 80;
    TAlpha m_alpha = 70;
    TColor m_color = 4473924;  // red, green and blue 68: a dark grey
    TOffset m_offsetX = 2;
    TOffset m_offsetY = 2;
};

class TIAGradual : public TEnabledClass {
public:
    void Assign(const TEnabledClass& source) override;

    TGradualStyle Style() const { return m_style; }
    void SetStyle(TGradualStyle value) { m_style = value; }
    TColor StartColor() const { return m_startColor; }
    void SetStartColor(TColor value) { m_startColor = value; }
    TColor EndColor() const { return m_endColor; }
    void SetEndColor(TColor value) { m_endColor = value; }

private:
    TGradualStyle m_style = gsLeftToRight;
    TColor m_startColor = clWhite;
    TColor m_endColor = clBlack;
};

class TIATexture : public TEnabledClass {
public:
    void Assign(const TEnabledClass& source) override;

    TTextureMode Mode() const { return m_mode; }
    void SetMode(TTextureMode value) { m_mode = value; }
    // Any QImage; its own alpha is respected when it is drawn.
    const QImage& Picture() const { return m_picture; }
    void SetPicture(const QImage& value) { m_picture = value; }

private:
    TTextureMode m_mode = tmTiled;
    QImage m_picture;
};

class TIAEffect : public TEnabledClass {
public:
    void Assign(const TEnabledClass& source) override;

    TIAShadow& Shadow() { return m_shadow; }
    const TIAShadow& Shadow() const { return m_shadow; }
    void SetShadow(const TIAShadow& value) { m_shadow.Assign(value); }
    TIAGradual& Gradual() { return m_gradual; }
    const TIAGradual& Gradual() const { return m_gradual; }
    void SetGradual(const TIAGradual& value) { m_gradual.Assign(value); }
    TIATexture& Texture() { return m_texture; }
    const TIATexture& Texture() const { return m_texture; }
    void SetTexture(const TIATexture& value) { m_texture.Assign(value); }

    TAlpha Alpha() const { return m_alpha; }
    void SetAlpha(TAlpha value);
    TBlurStrength Blur() const { return m_blur; }
    void SetBlur(TBlurStrength value);
    TAngle Angle() const { return m_angle; }
    void SetAngle(TAngle value);
    int Noise() const { return m_noise; }
    void SetNoise(int value);  // 0..255
    TSprayRange Spray() const { return m_spray; }
    void SetSpray(TSprayRange value);
    bool Outline() const { return m_outline; }
    void SetOutline(bool value) { m_outline = value; }
    bool HorzMirror() const { return m_horzMirror; }
    void SetHorzMirror(bool value) { m_horzMirror = value; }
    bool VertMirror() const { return m_vertMirror; }
    void SetVertMirror(bool value) { m_vertMirror = value; }

private:
    TIAShadow m_shadow;
    TIAGradual m_gradual;
    TIATexture m_texture;
    TAlpha m_alpha = 100;
    TBlurStrength m_blur = 0;
    TAngle m_angle = 0;
    int m_noise = 0;
    TSprayRange m_spray = 0;
    bool m_outline = false;
    bool m_horzMirror = false;
    bool m_vertMirror = false;
};

// Measures text in the canvas font and owns the mask and blend that draw it.
// The canvas is borrowed: the caller keeps it alive.
class TIAFont {
public:
    explicit TIAFont(PictureCanvas* canvas);
    TIAFont(const TIAFont&) = delete;
    TIAFont& operator=(const TIAFont&) = delete;
    virtual ~TIAFont() = default;

    PictureCanvas* Canvas() const { return m_canvas; }
    TIAMask& Mask() { return m_mask; }
    const TIAMask& Mask() const { return m_mask; }
    TIABlend& Blend() { return m_blend; }
    const TIABlend& Blend() const { return m_blend; }

    // 0 = 4 x 4 supersampling, 1 = 3 x 3, 2 = 2 x 2, 3 = none.
    void SetQuality(int quality) { m_mask.SetQuality(quality); }

    // The generator spray and noise draw from: the font's own (seeded 0)
    // unless the caller lends one, as the watermark lends the picture's.
    Random& RandomSource() { return m_random ? *m_random : m_ownRandom; }
    void SetRandomSource(Random* random) { m_random = random; }

    // Masks drawn before, lent by the caller (a run or a preview keeps
    // one); without it every text is drawn anew.
    TextMaskCache* MaskCache() const { return m_maskCache; }
    void SetMaskCache(TextMaskCache* cache) { m_maskCache = cache; }

    // The box a drawing at (x, y) touches, starting at (x, y).
    virtual QSize TextExtent(const QString& text);
    virtual int TextHeight(const QString& text) { return TextExtent(text).height(); }
    virtual int TextWidth(const QString& text) { return TextExtent(text).width(); }

private:
    PictureCanvas* m_canvas;
    TIAMask m_mask;
    TIABlend m_blend;
    Random m_ownRandom;
    Random* m_random = nullptr;
    TextMaskCache* m_maskCache = nullptr;
};

// The font with effects: rotation, opacity, shadow, fills and mask effects.
class TIAFontEx : public TIAFont {
public:
    explicit TIAFontEx(PictureCanvas* canvas);

    TIAEffect& Effect() { return m_effect; }
    const TIAEffect& Effect() const { return m_effect; }

    QSize TextExtent(const QString& text) override;
    void TextOut(int x, int y, const QString& text);

    // Fills of Blend().ForeBmp(), made the size of the current mask. The
    // noise fills draw from RandomSource().
    void FillGradient();
    void FillTexture();
    void FillNoise(int n);
    void AddNoise(int n);

private:
    TIAEffect m_effect;
};

} // namespace orvane::textfx
