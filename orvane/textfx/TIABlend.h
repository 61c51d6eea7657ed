#pragma once
#include "PictureCanvas.h"

#include <QImage>
#include <stdexcept>

namespace orvane::textfx {

class TIAFont;
class TIAMask;

// Raised by TIABlend::BlendBitmap when the fill bitmap does not fit the mask.
class EInvalidForeBmp : public std::runtime_error {
public:
    EInvalidForeBmp() : std::runtime_error("Invalid foreground bitmap!") {}
};

// Lays a colour or the fill bitmap through a coverage mask onto the owner's
// canvas with an opacity, in exact integer arithmetic.
class TIABlend {
public:
    explicit TIABlend(TIAFont* owner = nullptr);

    // Copies the fill bitmap.
    void Assign(const TIABlend& source);

    // The 24-bit fill bitmap written by the fills and read by BlendBitmap.
    QImage& ForeBmp() { return m_foreBmp; }
    const QImage& ForeBmp() const { return m_foreBmp; }
    // The scratch bitmap of the last blend.
    const QImage& WorkBmp() const { return m_workBmp; }

    // Mask's top-left at (x, y); alpha is a percentage 0..100.
    void BlendColor(int x, int y, const TIAMask& mask, int alpha, TColor color);
    void BlendBitmap(int x, int y, const TIAMask& mask, int alpha);

    TIAFont* Owner() const { return m_owner; }

private:
    void blend(int x, int y, const TIAMask& mask, int alpha, const QImage* fore, QRgb color);

    TIAFont* m_owner;
    QImage m_foreBmp;
    QImage m_workBmp;
};

} // namespace orvane::textfx
