/*
 * Recolours pictures through 256-entry lookup tables. The table builders do the arithmetic, and
 * ApplyChannelTables runs the pixels through the result, so the costly maths is done once per
 * input value and not per pixel. Auto Contrast measures the picture and builds a table for each
 * channel, while the slider operations use one table for all three.
 */
#include "Tone.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace lumifix {

namespace {

ToneTable identityTable()
{
    ToneTable t{};
    for (int i = 0; i < 256; ++i)
        t[std::size_t(i)] = std::uint8_t(i);
    return t;
}

// Single-precision result times 255, rounded half to even, clamped.
std::uint8_t toByte(long double result)
{
    const float single = float(result);
    // nearbyintl rounds in the current mode, which we make sure is to-nearest
    // (halves to even) whatever the caller left behind.
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double scaled = std::nearbyintl(static_cast<long double>(single) * 255.0L);
    std::fesetround(old);
    // Clamping comes before the narrowing cast, which would otherwise wrap. A result of 0.5 scales
    // to 127.5 and becomes 128, the even neighbour.
    if (scaled <= 0.0L)
        return 0;
    if (scaled >= 255.0L)
        return 255;
    return std::uint8_t(scaled);
}

// The frame shared by the three slider operations: one table for all three
// channels, alpha 255, written into a fresh picture that then replaces the old.
void applyTable(QImage& picture, const ToneTable& table)
{
    if (picture.isNull())
        return;
    QImage result(picture.size(), QImage::Format_ARGB32);
    ApplyChannelTables(result, picture, table, table, table);
    picture = result;
}

// Squares the base for each bit of the exponent and multiplies in the set ones: exponent 5 (binary
// 101) takes base and base^4. Exponent 0 gives 1.
long double integerPower(long double base, unsigned exponent)
{
    long double result = 1.0L;
    while (exponent) {
        if (exponent & 1u)
            result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

} // namespace

void BuildStretchTable(ToneTable& table, std::uint8_t min, std::uint8_t low, std::uint8_t max, std::uint8_t high)
{
    if (min == max)
        return;
    // For 50..150 to 0..255, n is 100 and step is 16777216 / 100 = 167772, so entry 100 gets
    // 8388600 >> 16 = 127. A channel already spanning 0..255 maps to itself: step is 65793, and
    // the excess of 257 per entry stays below one whole level up to entry 254.
    const int n = int(max) - int(min);
    // Signed division truncating toward zero, as the 16.16 step is defined.
    const std::int32_t step = std::int32_t((int(high) - int(low) + 1) * 65536) / n;
    std::int32_t acc = std::int32_t(low) * 65536;
    for (int k = 0; k < n; ++k) {
        table[std::size_t((int(min) + k) & 0xFF)] = std::uint8_t((acc >> 16) & 0xFF);
        acc += step;
    }
    // The loop stops before max, so the end point is set exactly and does not depend on the
    // truncated step.
    table[max] = high;
}

void ApplyChannelTables(QImage& target, const QImage& source, const ToneTable& red, const ToneTable& green,
                        const ToneTable& blue)
{
    // A shallow copy: when target and source are one picture, writing the
    // target detaches it and the reads still see the original pixels.
    const QImage src = source.format() == QImage::Format_ARGB32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    if (target.size() != src.size() || target.format() != QImage::Format_ARGB32)
        target = QImage(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = in[x];
            // The source alpha is dropped here, which is why each operation that reaches this loop
            // leaves the picture opaque.
            out[x] = qRgba(red[std::size_t(qRed(p))], green[std::size_t(qGreen(p))], blue[std::size_t(qBlue(p))], 255);
        }
    }
}

// Expects Format_ARGB32 and at least one pixel, since the rows are read as QRgb; AutoContrast
// ensures both before calling.
StretchTables AutoContrastTables(const QImage& picture)
{
    // Each range starts inside out, so the first pixel sets both ends.
    int minR = 255, minG = 255, minB = 255, maxR = 0, maxG = 0, maxB = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            minR = std::min(minR, r), maxR = std::max(maxR, r);
            minG = std::min(minG, g), maxG = std::max(maxG, g);
            minB = std::min(minB, b), maxB = std::max(maxB, b);
        }
    }
    StretchTables t;
    t.red = t.green = t.blue = identityTable();
    t.needed = !(minR == 0 && minG == 0 && minB == 0 && maxR == 255 && maxG == 255 && maxB == 255);
    BuildStretchTable(t.red, std::uint8_t(minR), 0, std::uint8_t(maxR), 255);
    BuildStretchTable(t.green, std::uint8_t(minG), 0, std::uint8_t(maxG), 255);
    BuildStretchTable(t.blue, std::uint8_t(minB), 0, std::uint8_t(maxB), 255);
    return t;
}

void AutoContrast(QImage& picture)
{
    if (picture.isNull())
        return;
    if (picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    const StretchTables t = AutoContrastTables(picture);
    if (!t.needed)
        return;
    ApplyChannelTables(picture, picture, t.red, t.green, t.blue);
}

// Scales the distance from mid-grey by 1 + x: with x = 0.5, input 200 becomes 1.5 * 72.5 + 127.5 =
// 236.25, stored as 236. x = -1 turns every entry into 128.
ToneTable ContrastTable(double x)
{
    ToneTable t{};
    for (int i = 0; i < 256; ++i) {
        const float v = float(i / 255.0);
        const long double r = (1.0L + static_cast<long double>(x)) * (static_cast<long double>(v) - 0.5L) + 0.5L;
        t[std::size_t(i)] = toByte(r);
    }
    return t;
}

// Adds a constant share of the range: x = 0.2 is 51 levels, so 100 becomes 151 and 230 is clamped
// to 255.
ToneTable BrightnessTable(double x)
{
    ToneTable t{};
    for (int i = 0; i < 256; ++i) {
        const float v = float(i / 255.0);
        t[std::size_t(i)] = toByte(static_cast<long double>(v) + static_cast<long double>(x));
    }
    return t;
}

// Raises v to the power x, so values above 1 darken: at 2, input 128 becomes 64. Exponent 0 is
// tested before v == 0 and makes every entry 255, black included. Zero input has its own branch
// because its logarithm is not finite.
ToneTable GammaTable(double x)
{
    const double g = std::clamp(x, 0.0, 5.0);
    const bool whole = g == std::floor(g);
    ToneTable t{};
    for (int i = 0; i < 256; ++i) {
        const float v = float(std::clamp(i / 255.0, 0.0, 1.0));
        long double r;
        if (g == 0.0)
            r = 1.0L;
        else if (v == 0.0f)
            r = 0.0L;
        else if (whole)
            r = integerPower(static_cast<long double>(v), unsigned(g));
        else
            r = std::exp(static_cast<long double>(g) * std::log(static_cast<long double>(v)));
        t[std::size_t(i)] = toByte(r);
    }
    return t;
}

void AdjustContrast(QImage& picture, double x)
{
    applyTable(picture, ContrastTable(x));
}

void AdjustBrightness(QImage& picture, double x)
{
    applyTable(picture, BrightnessTable(x));
}

void AdjustGamma(QImage& picture, double x)
{
    applyTable(picture, GammaTable(x));
}

} // namespace lumifix
