#pragma once
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace orvane::textfx {

class TIAFont;
class Random;

// Raised by TIAMask::Row for a row outside the mask.
class EInvalidLine : public std::runtime_error {
public:
    EInvalidLine() : std::runtime_error("Invalid line!") {}
};

// Raised when a text would need a mask beyond what we are willing to allocate.
class ETextTooLarge : public std::runtime_error {
public:
    ETextTooLarge() : std::runtime_error("The text is too large to draw; choose a smaller font.") {}
};

// The size of a text's mask, where the string's reference point (top-left of
// its unrotated cell) lies inside it, and the supersampling factor used.
struct TextMeasure {
    QSize size{0, 0};
    QPoint offset;
    int scale = 1;
};

// The box of a cx x cy cell turned counter-clockwise about its centre by
// tenths of a degree, each turned corner rounded, and where the cell's
// top-left corner lies inside that box.
TextMeasure turnedBox(int cx, int cy, int orientationTenths);
// What a slanted face adds to the width cx of a text of `length` characters.
int italicAllowance(int cx, int length);

// An 8-bit coverage mask of one line of text (0 outside the letters, 255
// fully inside), drawn supersampled and reduced, with in-place effects.
// Rows are stored top-down, each padded to a multiple of 4 bytes.
class TIAMask {
public:
    // The owner's canvas supplies the font; without it the mask stays empty.
    explicit TIAMask(TIAFont* owner = nullptr);

    // Copies quality, size and data; the owner stays.
    void Assign(const TIAMask& source);

    // 0 = 4 x 4 supersampling, 1 = 3 x 3, 2 = 2 x 2, 3 (and above) = none.
    int Quality() const { return m_quality; }
    void SetQuality(int quality) { m_quality = quality; }
    // The scale factor of the quality.
    int ScaleFactor() const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Stride() const { return m_stride; }
    // Makes the mask w x h with every value 0.
    void SetSize(int width, int height);

    // Both take what the owner's mask cache holds for the text, font and
    // quality when it holds it; RenderText puts what it draws there.
    TextMeasure MeasureText(const QString& text) const;
    void RenderText(const QString& text);

    void MakeOutline();
    // Draws from the owner's generator, or from a fresh one without owner.
    void SprayMask(int amount);  // 1..100
    void SprayMask(int amount, Random& random);
    void MirrorHorz();
    void MirrorVert();
    void BlurMask(int strength); // 1..100

    // Row y for reading and writing; EInvalidLine outside 0..Height-1.
    std::uint8_t* Row(int y);
    const std::uint8_t* Row(int y) const;

    TIAFont* Owner() const { return m_owner; }

private:
    TextMeasure measureAt(const QString& text, int scale) const;
    // Draws the measured text into the mask, already sized and cleared.
    void drawText(const QString& text, const TextMeasure& m);
    // Reduces the f x f blocks of a scratch picture into the w x h mask
    // pixels from (x0, y0).
    void reduceBlocks(const QImage& scratch, int f, int x0, int y0, int w, int h);

    TIAFont* m_owner;
    int m_quality = 1;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    std::vector<std::uint8_t> m_data;
};

} // namespace orvane::textfx
