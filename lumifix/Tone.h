#pragma once
#include <QImage>
#include <array>
#include <cstdint>

namespace lumifix {

// A point operation on one channel: entry i is the output for input value i.
using ToneTable = std::array<std::uint8_t, 256>;

// Fills table[min..max] with a linear ramp from low to high in 16.16 fixed
// point; entries outside that range are left as they are. Nothing is written
// when min equals max (the single step would divide by zero).
void BuildStretchTable(ToneTable& table, std::uint8_t min, std::uint8_t low, std::uint8_t max, std::uint8_t high);

// Every pixel of target := the source pixel's red, green and blue through
// their tables, alpha 255. Target and source may be the same picture; target
// takes the source's size. Both are Format_ARGB32.
void ApplyChannelTables(QImage& target, const QImage& source, const ToneTable& red, const ToneTable& green,
                        const ToneTable& blue);

struct StretchTables {
    ToneTable red, green, blue;
    bool needed = false; // false when all three channels already span 0..255
};

// The per-channel stretch tables of Auto Contrast. The tables start as the
// identity, so a channel that holds one value everywhere (whose stretch
// cannot be built) keeps that value: a flat channel is neither darkened nor
// brightened while the others are stretched.
StretchTables AutoContrastTables(const QImage& picture);

// Stretches red, green and blue separately to 0..255. A picture whose three
// channels already span 0..255 is left exactly as it is, alpha included;
// otherwise every pixel comes out opaque.
void AutoContrast(QImage& picture);

// The 256-entry tables of the three slider operations. The precisions are part
// of the result: v = i / 255 in single precision, the formula in extended
// precision with x as a double, the result rounded to single precision, then
// times 255 rounded half to even and clamped to 0..255.
ToneTable ContrastTable(double x);
ToneTable BrightnessTable(double x);
ToneTable GammaTable(double x);

// Each applies its table to red, green and blue and sets alpha to 255.
void AdjustContrast(QImage& picture, double x);
void AdjustBrightness(QImage& picture, double x);
void AdjustGamma(QImage& picture, double x);

} // namespace lumifix
