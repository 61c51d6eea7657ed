/*
 * Checks tone changes at two levels: the 256-entry lookup tables, and the operations that change a
 * picture's colours. Table tests compare entries with worked numbers or with the plain formula,
 * and picture tests then check colours, alpha and size after a call. BuildStretchTable writes into
 * a table the caller has prepared, while the brightness, contrast and gamma builders return a
 * complete one. The stretch table also serves as the reference for the red channel in an
 * AutoContrast test.
 */
#include "lumifix/Tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace lumifix;

namespace {

QImage filled(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// A picture whose red, green and blue run over the given ranges, left to right.
QImage ramps(int rLo, int rHi, int gLo, int gHi, int bLo, int bHi, int alpha)
{
    // The widest range sets the width, one pixel per step; a shorter range reaches its upper end
    // early and stays there.
    const int n = std::max({rHi - rLo, gHi - gLo, bHi - bLo}) + 1;
    QImage img(n, 1, QImage::Format_ARGB32);
    for (int x = 0; x < n; ++x)
        img.setPixel(x, 0, qRgba(std::min(rLo + x, rHi), std::min(gLo + x, gHi), std::min(bLo + x, bHi), alpha));
    return img;
}

} // namespace

TEST(StretchTable, TenToTwentyInSixteenSixteenFixedPoint)
{
    ToneTable t{};
    // A known filler makes entries the call leaves alone recognisable afterwards.
    t.fill(7);
    BuildStretchTable(t, 10, 0, 20, 255);
    // The slope is 255 / 10 = 25.5, so every second entry is an exact half. 25.5, 76.5 and 127.5
    // go down but 178.5 and 229.5 go up, so neither truncating nor rounding halves up reproduces
    // this list. Keep the arithmetic of the builder when changing it.
    const int expected[11] = {0, 25, 51, 76, 102, 127, 153, 179, 204, 230, 255};
    for (int v = 10; v <= 20; ++v)
        EXPECT_EQ(t[std::size_t(v)], expected[v - 10]) << "entry " << v;
    // Only min..max is written.
    EXPECT_EQ(t[9], 7);
    EXPECT_EQ(t[21], 7);
}

TEST(StretchTable, EqualMinAndMaxWritesNothing)
{
    ToneTable t{};
    t.fill(42);
    // With no span there is no slope to compute, and even entry 90 itself must keep its old value.
    BuildStretchTable(t, 90, 0, 90, 255);
    for (auto v : t)
        ASSERT_EQ(v, 42);
}

TEST(StretchTable, FullRangeIsTheIdentity)
{
    ToneTable t{};
    BuildStretchTable(t, 0, 0, 255, 255);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t[std::size_t(i)], i);
}

TEST(ToneTables, NumericExamples)
{
    // An offset of 0.5 is 127.5 steps, which puts these entries on exact halves, where the result
    // depends on the precision of the calculation. They pin that behaviour and not just the
    // formula.
    const ToneTable bright = BrightnessTable(0.5);
    EXPECT_EQ(bright[0], 128);
    EXPECT_EQ(bright[1], 128);
    EXPECT_EQ(bright[2], 129);  // exact arithmetic would give 130
    EXPECT_EQ(bright[3], 130);

    // Contrast scales the distance from the middle by 1 + x. At -1 the factor is 0, so every entry
    // becomes 0.5 * 255 = 127.5, stored as 128.
    const ToneTable flat = ContrastTable(-1.0);
    for (auto v : flat)
        ASSERT_EQ(v, 128);

    struct GammaCase {
        double x;
        int at128;
    };
    // Entry 128 is 128 / 255 = 0.502. Its square is 0.252, times 255 gives 64.25 and so 64; its
    // square root gives 180.66 and so 181.
    const GammaCase gamma[] = {{5.0, 8}, {2.0, 64}, {0.5, 181}};
    for (const auto& c : gamma)
        EXPECT_EQ(GammaTable(c.x)[128], c.at128) << "gamma " << c.x;
}

TEST(ToneTables, LimitsAndNeutralPositions)
{
    // Gamma 0 turns even entry 0 white, because 0 to the power 0 counts as 1. Brightness 1 and -1
    // push all entries to or past an end, where they are clamped.
    const ToneTable white = GammaTable(0.0), one = GammaTable(1.0), neutralC = ContrastTable(0.0),
                    neutralB = BrightnessTable(0.0), full = BrightnessTable(1.0), none = BrightnessTable(-1.0),
                    beyond = GammaTable(9.0), five = GammaTable(5.0);
    for (int i = 0; i < 256; ++i) {
        const auto k = std::size_t(i);
        ASSERT_EQ(white[k], 255) << i;
        ASSERT_EQ(one[k], i) << i;
        ASSERT_EQ(neutralC[k], i) << i;
        ASSERT_EQ(neutralB[k], i) << i;
        ASSERT_EQ(full[k], 255) << i;
        ASSERT_EQ(none[k], 0) << i;
        ASSERT_EQ(beyond[k], five[k]) << "gamma is clamped to 5";
    }
    // Gamma above 1 darkens, below 1 brightens; the ends stay put.
    EXPECT_LT(GammaTable(1.5)[100], 100);
    EXPECT_GT(GammaTable(0.75)[100], 100);
    EXPECT_EQ(GammaTable(0.75)[0], 0);
    EXPECT_EQ(GammaTable(2.5)[255], 255);
}

TEST(ToneTables, FollowTheirFormulasAwayFromHalfwayCases)
{
    // Where the exact value is not near a half, precision cannot matter and
    // the table must equal the plainly rounded formula.
    struct Case {
        const char* name;
        ToneTable table;
        // Takes and returns intensities on the 0 to 1 scale, before any clamping.
        double (*exact)(double v);
    };
    const Case cases[] = {
        {"contrast 1", ContrastTable(1.0), [](double v) { return 2.0 * (v - 0.5) + 0.5; }},
        {"contrast -0.3", ContrastTable(-0.3), [](double v) { return 0.7 * (v - 0.5) + 0.5; }},
        {"brightness -0.37", BrightnessTable(-0.37), [](double v) { return v - 0.37; }},
        {"gamma 2.2", GammaTable(2.2), [](double v) { return std::pow(v, 2.2); }},
        {"gamma 3", GammaTable(3.0), [](double v) { return v * v * v; }},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 256; ++i) {
            const double scaled = c.exact(i / 255.0) * 255.0;
            // Skips values whose fraction lies within 0.01 of a half, where a tiny precision
            // difference could change the rounded result by one.
            if (std::abs(scaled - std::floor(scaled) - 0.5) < 0.01)
                continue;
            // The formulas can leave the byte range: brightness -0.37 gives -94.35 at entry 0,
            // which must become 0, while entry 100 gives 5.65 and so 6.
            const long expected = std::clamp(std::lround(scaled), 0L, 255L);
            ASSERT_EQ(c.table[std::size_t(i)], expected) << c.name << " at " << i;
        }
    }
}

TEST(ToneOperations, EveryOperationMakesThePictureOpaqueAndKeepsItsSize)
{
    const QRgb translucent = qRgba(10, 100, 200, 60);
    using Op = void (*)(QImage&, double);
    const Op ops[] = {AdjustContrast, AdjustBrightness, AdjustGamma};
    for (Op op : ops) {
        QImage img = filled(3, 2, translucent);
        // The neutral setting is 1 for gamma and 0 for the other two. Even then the alpha of 60
        // must become 255, so a neutral call cannot simply return early.
        op(img, op == AdjustGamma ? 1.0 : 0.0);  // neutral: colours stay
        ASSERT_EQ(img.size(), QSize(3, 2));
        ASSERT_EQ(img.format(), QImage::Format_ARGB32);
        EXPECT_EQ(img.pixel(2, 1), qRgba(10, 100, 200, 255));
    }
    QImage empty;
    AdjustGamma(empty, 2.0);
    AdjustContrast(empty, 0.5);
    AutoContrast(empty);
    EXPECT_TRUE(empty.isNull());
}

TEST(ToneOperations, ApplyChannelTablesUsesOneTablePerChannel)
{
    ToneTable r{}, g{}, b{};
    for (int i = 0; i < 256; ++i) {
        r[std::size_t(i)] = std::uint8_t(255 - i);
        g[std::size_t(i)] = std::uint8_t(i / 2);
        b[std::size_t(i)] = std::uint8_t(i);
    }
    QImage img = filled(2, 2, qRgba(40, 80, 120, 0));
    // The same image is passed twice, so the call has to work in place. Three different tables
    // expose mixed-up channels: 255 - 40 = 215, 80 / 2 = 40, and 120 stays.
    ApplyChannelTables(img, img, r, g, b);
    EXPECT_EQ(img.pixel(1, 1), qRgba(215, 40, 120, 255));
}

TEST(AutoContrast, FullSpanPictureIsUntouchedAlphaIncluded)
{
    // All three channels already span 0 to 255, so nothing needs stretching and, unlike in the
    // stretching cases, the alpha of 77 must survive.
    QImage img = ramps(0, 255, 0, 255, 0, 255, 77);
    const QImage before = img.copy();
    AutoContrast(img);
    EXPECT_EQ(img, before);
}

TEST(AutoContrast, StretchesOnlyTheChannelThatNeedsIt)
{
    // Red spans 10..20, green and blue 0..255.
    QImage img(256, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 256; ++x)
        img.setPixel(x, 0, qRgba(10 + std::min(x, 10), x, 255 - x, 30));
    // One channel in need is enough to make the whole picture opaque, although green and blue keep
    // their values.
    AutoContrast(img);
    ToneTable red{};
    BuildStretchTable(red, 10, 0, 20, 255);
    for (int x = 0; x < 256; ++x) {
        const QRgb p = img.pixel(x, 0);
        ASSERT_EQ(qRed(p), red[std::size_t(10 + std::min(x, 10))]) << x;
        ASSERT_EQ(qGreen(p), x);
        ASSERT_EQ(qBlue(p), 255 - x);
        ASSERT_EQ(qAlpha(p), 255);
    }
}

TEST(AutoContrast, ConstantChannelKeepsItsValue)
{
    // Blue is 90 everywhere and cannot be stretched; red and green can.
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(50, 60, 90, 255));
    img.setPixel(1, 0, qRgba(150, 160, 90, 255));
    // Red 50 to 150 and green 60 to 160 both stretch to 0 and 255. Blue has equal minimum and
    // maximum, for which BuildStretchTable writes nothing, so its 90 must pass through unchanged.
    AutoContrast(img);
    EXPECT_EQ(img.pixel(0, 0), qRgba(0, 0, 90, 255));
    EXPECT_EQ(img.pixel(1, 0), qRgba(255, 255, 90, 255));
}
