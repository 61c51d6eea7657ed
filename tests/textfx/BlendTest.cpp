/*
 * Pins down the integer arithmetic with which a coverage mask is blended onto a picture, either in
 * one colour or from a fill bitmap. Most tests build a Target, fill a TIAMask by hand, call
 * BlendColor or BlendBitmap through the font's Blend(), and read single pixels back. Expected
 * values are exact, so a change in rounding shows at once. The last two tests cover the conversion
 * of colour values and point sizes.
 */
#include "MaskTestUtil.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

using namespace orvane::textfx;
using textfxtest::filledPicture;
using textfxtest::setMask;

namespace {

// The members must stay in this order, as canvas takes the address of picture and font that of
// canvas. A copied Target would still point into the original. The clear brush lets colours mix
// with the picture itself instead of with a box.
struct Target {
    QImage picture;
    PictureCanvas canvas{&picture};
    TIAFont font{&canvas};
    explicit Target(QImage p) : picture(std::move(p)) { canvas.brush.style = BrushStyle::Clear; }
};

TEST(BlendColor, ExactIntegerBlend)
{
    // background v, colour s, coverage m, alpha -> v + floor((s - v) * e / 256)
    // with k = alpha * 256 div 100 and e = m * k shr 8.
    struct { int v, s, m, alpha, out; } cases[] = {
        {0, 255, 255, 100, 255},   // e = 255: the colour exactly
        {0, 255, 254, 100, 253},   // 3 x 3 full coverage: e = 254 stops a step short
        {0, 200, 255, 70, 139},    // k = 179, e = 178
        {200, 0, 255, 70, 60},     // downward steps are floored: 200 - 140
        {255, 0, 255, 1, 254},     // k = 2, e = 1: floor(-255 / 256) = -1
        {0, 255, 255, 1, 0},       // ... and floor(255 / 256) = 0 upward
        {100, 201, 128, 50, 125},  // k = 128, e = 64
        {37, 250, 255, 0, 37},     // alpha 0 changes nothing
        {37, 250, 0, 100, 37},     // nor does coverage 0
        {90, 90, 255, 55, 90},
    };
    // In the first case the formula alone would give floor(255 * 255 / 256) = 254, but 255 is
    // expected: at e = 255 the colour has to replace the background outright.
    for (const auto& c : cases) {
        Target t(filledPicture(1, 1, qRgb(c.v, c.v, c.v)));
        TIAMask mask;
        setMask(mask, {{c.m}});
        t.font.Blend().BlendColor(0, 0, mask, c.alpha, rgbToColor(c.s, c.s, c.s));
        EXPECT_EQ(t.picture.pixel(0, 0), qRgb(c.out, c.out, c.out))
            << "v " << c.v << " s " << c.s << " m " << c.m << " alpha " << c.alpha;
    }
}

TEST(BlendColor, ChannelsFollowTheColourValue)
{
    Target t(filledPicture(2, 1, qRgb(0, 0, 0)));
    TIAMask mask;
    // The three channels of the colour below all differ, so a swap of red and blue would show.
    setMask(mask, {{255, 128}});
    // blue * 65536 + green * 256 + red
    t.font.Blend().BlendColor(0, 0, mask, 100, 30 * 65536 + 20 * 256 + 10);
    EXPECT_EQ(t.picture.pixel(0, 0), qRgb(10, 20, 30));
    // e = 128: half of each channel, floored
    EXPECT_EQ(t.picture.pixel(1, 0), qRgb(5, 10, 15));
}

TEST(BlendColor, SolidBrushLaysAnOpaqueBox)
{
    struct { BrushStyle style; QRgb outside; } cases[] = {
        {BrushStyle::Solid, qRgb(0, 0, 255)},
        {BrushStyle::Clear, qRgb(9, 9, 9)},
    };
    for (const auto& c : cases) {
        Target t(filledPicture(4, 3, qRgb(9, 9, 9)));
        t.canvas.brush.style = c.style;
        t.canvas.brush.color = rgbToColor(0, 0, 255);
        TIAMask mask;
        // Placed at (1, 1), the mask spans x 1 to 2 and y 1 to 2, and its one covered pixel lands
        // on (2, 1). The other three have zero coverage, so they show whether the brush painted a
        // box.
        setMask(mask, {{0, 255}, {0, 0}});
        t.font.Blend().BlendColor(1, 1, mask, 100, rgbToColor(255, 0, 0));
        EXPECT_EQ(t.picture.pixel(2, 1), qRgb(255, 0, 0));
        EXPECT_EQ(t.picture.pixel(1, 1), c.outside);
        EXPECT_EQ(t.picture.pixel(1, 2), c.outside);
        EXPECT_EQ(t.picture.pixel(0, 0), qRgb(9, 9, 9)) << "outside the mask's box";
        EXPECT_EQ(t.picture.pixel(3, 2), qRgb(9, 9, 9)) << "outside the mask's box";
    }
}

TEST(BlendColor, ClipsAtEveryEdge)
{
    // The mask is 3 by 2. At (-2, -1) only its last pixel falls inside, on (0, 0); at (3, 2) its
    // left two columns do. The other two places miss the picture entirely.
    const QPoint places[] = {{-2, -1}, {3, 2}, {-10, -10}, {10, 10}};
    for (const QPoint at : places) {
        Target t(filledPicture(5, 4, qRgb(0, 0, 0)));
        TIAMask mask;
        setMask(mask, {{255, 255, 255}, {255, 255, 255}});
        t.font.Blend().BlendColor(at.x(), at.y(), mask, 100, clWhite);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const bool inside = x >= at.x() && x < at.x() + 3 && y >= at.y() && y < at.y() + 2;
                EXPECT_EQ(t.picture.pixel(x, y), inside ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                    << "mask at " << at.x() << "," << at.y() << " pixel " << x << "," << y;
            }
    }
}

TEST(BlendBitmap, TakesTheFillPixelAtTheSamePlace)
{
    Target t(filledPicture(3, 2, qRgb(0, 0, 0)));
    TIAMask mask;
    // The zero covers fill pixel (0, 1), so 7, 8, 9 must never reach the picture. The fill is read
    // at mask coordinates: picture pixel (2, 1) takes fill pixel (1, 1).
    setMask(mask, {{255, 255}, {0, 255}});
    QImage fore(2, 2, QImage::Format_RGB888);
    fore.setPixel(0, 0, qRgb(1, 2, 3));
    fore.setPixel(1, 0, qRgb(4, 5, 6));
    fore.setPixel(0, 1, qRgb(7, 8, 9));
    fore.setPixel(1, 1, qRgb(10, 11, 12));
    t.font.Blend().ForeBmp() = fore;
    t.font.Blend().BlendBitmap(1, 0, mask, 100);
    EXPECT_EQ(t.picture.pixel(1, 0), qRgb(1, 2, 3));
    EXPECT_EQ(t.picture.pixel(2, 0), qRgb(4, 5, 6));
    EXPECT_EQ(t.picture.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(t.picture.pixel(2, 1), qRgb(10, 11, 12));
}

TEST(BlendBitmap, RefusesAFillThatDoesNotFitTheMask)
{
    // The mask used below is 3 by 2, so a fill must have that size and three bytes per pixel. The
    // third case has the right size and fails on its format alone.
    struct { const char* name; QImage fore; } cases[] = {
        {"wider", QImage(4, 2, QImage::Format_RGB888)},
        {"lower", QImage(3, 1, QImage::Format_RGB888)},
        {"32-bit", QImage(3, 2, QImage::Format_RGB32)},
        {"empty", QImage()},
    };
    for (auto& c : cases) {
        Target t(filledPicture(6, 6, qRgb(50, 60, 70)));
        const QImage before = t.picture.copy();
        TIAMask mask;
        setMask(mask, {{255, 255, 255}, {255, 255, 255}});
        // A new QImage has undefined pixels, so they are set before use; on the null image this
        // does nothing.
        c.fore.fill(0);
        t.font.Blend().ForeBmp() = c.fore;
        // Catching by hand, rather than with EXPECT_THROW, lets the message be checked too.
        try {
            t.font.Blend().BlendBitmap(1, 1, mask, 100);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const EInvalidForeBmp& e) {
            EXPECT_STREQ(e.what(), "Invalid foreground bitmap!");
        }
        // The refusal has to come before the first pixel is written.
        EXPECT_EQ(t.picture, before) << c.name;
    }
}

TEST(Blend, WithoutCanvasDrawsNothing)
{
    TIAFont font(nullptr);
    TIAMask mask;
    setMask(mask, {{255}});
    EXPECT_NO_THROW(font.Blend().BlendColor(0, 0, mask, 100, clWhite));
    // This fill fits the mask, so the size check gives no reason to throw.
    font.Blend().ForeBmp() = QImage(1, 1, QImage::Format_RGB888);
    EXPECT_NO_THROW(font.Blend().BlendBitmap(0, 0, mask, 100));
}

TEST(ColourValues, SystemColoursResolveAndPlainValuesSplitIntoChannels)
{
    // 16777215 is 0xFFFFFF and 4473924 is 0x444444, which is 68 in each channel. Red sits in the
    // lowest byte, the reverse of QRgb.
    EXPECT_EQ(colorToRgb(16777215), qRgb(255, 255, 255));
    EXPECT_EQ(colorToRgb(4473924), qRgb(68, 68, 68));
    EXPECT_EQ(colorToRgb(0x0000FF), qRgb(255, 0, 0));
    EXPECT_EQ(colorToRgb(0xFF0000), qRgb(0, 0, 255));
    // clWindowText and clWindow name the palette's text and base colours.
    const QPalette palette = QGuiApplication::palette();
    // The cast makes the value negative, as the top bit is set in a system colour.
    EXPECT_EQ(colorToRgb(int(0x80000008u)), palette.color(QPalette::Text).rgb());
    EXPECT_EQ(colorToRgb(int(0x80000005u)), palette.color(QPalette::Base).rgb());
}

TEST(PointSizes, BecomePixelsAtNinetySixPerInch)
{
    // Points times 96 / 72, rounded to nearest: 28 gives 37.33 and so 37, while 8 gives 10.67 and
    // so 11.
    struct { int points, pixels; } cases[] = {{28, 37}, {12, 16}, {10, 13}, {8, 11}, {1, 1}, {72, 96}};
    for (const auto& c : cases)
        EXPECT_EQ(pointsToPixels(c.points), c.pixels) << c.points << " pt";
}

} // namespace
