/*
 * Checks the text effects from the settings through the fills to finished drawings, the choice of
 * fonts and the filling of outlines in tiles. Text is drawn by a TIAFontEx through a PictureCanvas
 * onto a picture in memory, and the pixels are compared with numbers worked out by hand or with a
 * picture put together from separate masks and fills. The drawing tests sort pixels by mask
 * coverage and count the classes, so that a comparison which met no pixels fails. Noise and spray
 * are random, so those tests seed both sides alike before comparing.
 */
#include "MaskTestUtil.h"
#include "orvane/textfx/TextOutline.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <functional>

using namespace orvane::textfx;
using textfxtest::filledPicture;

namespace {

// ---- settings ---------------------------------------------------------------

TEST(EffectSettings, DefaultsLeaveEveryEffectOff)
{
    // An effect that is off still holds usable values: turning on the shadow alone starts from
    // blur 80, opacity 70 and an offset of 2 by 2.
    const TIAEffect e;
    EXPECT_FALSE(e.Enabled());
    EXPECT_EQ(e.Alpha(), 100);
    EXPECT_EQ(e.Blur(), 0);
    EXPECT_EQ(e.Angle(), 0);
    EXPECT_EQ(e.Noise(), 0);
    EXPECT_EQ(e.Spray(), 0);
    EXPECT_FALSE(e.Outline() || e.HorzMirror() || e.VertMirror());
    EXPECT_FALSE(e.Shadow().Enabled());
    EXPECT_EQ(e.Shadow().Blur(), 80);
    EXPECT_EQ(e.Shadow().Alpha(), 70);
    EXPECT_EQ(colorToRgb(e.Shadow().Color()), qRgb(68, 68, 68));
    EXPECT_EQ(e.Shadow().OffsetX(), 2);
    EXPECT_EQ(e.Shadow().OffsetY(), 2);
    EXPECT_FALSE(e.Gradual().Enabled());
    EXPECT_EQ(e.Gradual().Style(), gsLeftToRight);
    EXPECT_EQ(e.Gradual().StartColor(), clWhite);
    EXPECT_EQ(e.Gradual().EndColor(), clBlack);
    EXPECT_FALSE(e.Texture().Enabled());
    EXPECT_EQ(e.Texture().Mode(), tmTiled);
    EXPECT_TRUE(e.Texture().Picture().isNull());
}

TEST(EffectSettings, SettersKeepValuesInTheirRanges)
{
    TIAEffect e;
    // Each row sets a value, reads it back and names what must have been kept. The lambdas share
    // one e by reference, but a row reads just what it has set, so their order does not matter. 45
    // is inside the range of the angle and must come back unchanged.
    struct { std::function<void(int)> set; std::function<int()> get; int in, out; } cases[] = {
        {[&](int v) { e.SetAlpha(v); }, [&] { return e.Alpha(); }, 150, 100},
        {[&](int v) { e.SetAlpha(v); }, [&] { return e.Alpha(); }, -1, 0},
        {[&](int v) { e.SetBlur(v); }, [&] { return e.Blur(); }, 101, 100},
        {[&](int v) { e.SetAngle(v); }, [&] { return e.Angle(); }, -400, -360},
        {[&](int v) { e.SetAngle(v); }, [&] { return e.Angle(); }, 45, 45},
        {[&](int v) { e.SetNoise(v); }, [&] { return e.Noise(); }, 300, 255},
        {[&](int v) { e.SetSpray(v); }, [&] { return e.Spray(); }, 200, 100},
        {[&](int v) { e.Shadow().SetOffsetX(v); }, [&] { return e.Shadow().OffsetX(); }, -30, -20},
        {[&](int v) { e.Shadow().SetOffsetY(v); }, [&] { return e.Shadow().OffsetY(); }, 21, 20},
        {[&](int v) { e.Shadow().SetAlpha(v); }, [&] { return e.Shadow().Alpha(); }, 1000, 100},
    };
    for (const auto& c : cases) {
        c.set(c.in);
        // Prints the input, since the rows have no names.
        EXPECT_EQ(c.get(), c.out) << c.in;
    }
}

TEST(EffectSettings, AssignCopiesValuesAndOwnedObjects)
{
    // The values differ from the defaults checked above, so a field that Assign() leaves out shows
    // up as its default in the copy.
    TIAEffect source;
    source.SetEnabled(true);
    source.SetAlpha(33);
    source.SetAngle(-90);
    source.SetOutline(true);
    source.Shadow().SetEnabled(true);
    source.Shadow().SetOffsetX(-5);
    source.Gradual().SetStyle(gsCenterToTB);
    source.Texture().SetMode(tmCenter);
    source.Texture().SetPicture(filledPicture(2, 2, qRgb(1, 2, 3)));

    TIAEffect copy;
    copy.Assign(source);
    EXPECT_TRUE(copy.Enabled());
    EXPECT_EQ(copy.Alpha(), 33);
    EXPECT_EQ(copy.Angle(), -90);
    EXPECT_TRUE(copy.Outline());
    EXPECT_TRUE(copy.Shadow().Enabled());
    EXPECT_EQ(copy.Shadow().OffsetX(), -5);
    EXPECT_EQ(copy.Gradual().Style(), gsCenterToTB);
    EXPECT_EQ(copy.Texture().Mode(), tmCenter);
    EXPECT_EQ(copy.Texture().Picture().pixel(1, 1), qRgb(1, 2, 3));

    // The copy owns its own objects.
    source.Shadow().SetOffsetX(7);
    // If the copy shared its shadow or texture with the source, it would now show an offset of 7
    // and a null picture.
    source.Texture().SetPicture(QImage());
    EXPECT_EQ(copy.Shadow().OffsetX(), -5);
    EXPECT_FALSE(copy.Texture().Picture().isNull());

    // Between different classes only Enabled travels.
    TIAShadow shadow;
    // 12 is not the default opacity of 70 and the gradient has Enabled set, so the two checks
    // below tell what was taken over from what was left alone.
    shadow.SetAlpha(12);
    TIAGradual gradual;
    gradual.SetEnabled(true);
    shadow.Assign(gradual);
    EXPECT_TRUE(shadow.Enabled());
    EXPECT_EQ(shadow.Alpha(), 12);

    // Setting an owned object copies into it.
    TIAShadow other;
    // Changed to 6 after the call: the copy must keep the 5 it was given, which it would not if it
    // held on to this object.
    other.SetBlur(5);
    copy.SetShadow(other);
    other.SetBlur(6);
    EXPECT_EQ(copy.Shadow().Blur(), 5);
}

// ---- fills --------------------------------------------------------------------

struct FillBench {
    // The canvas points to the picture and the font to the canvas, so the members must stay in
    // this order. The fills go to the fore picture, which takes the size of the mask and not that
    // of this 8 x 8 picture.
    QImage picture = filledPicture(8, 8, qRgb(0, 0, 0));
    PictureCanvas canvas{&picture};
    TIAFontEx font{&canvas};
    FillBench(int w, int h) { font.Mask().SetSize(w, h); }
    QRgb fore(int x, int y) const { return font.Blend().ForeBmp().pixel(x, y); }
};

QRgb grey(int v) { return qRgb(v, v, v); }

TEST(Fills, GradientRamps)
{
    const TColor white = clWhite, black = clBlack;
    // Entry i of a ramp is the colour of column i, or of row i for the vertical styles. A plain
    // ramp moves by (end - start) * i / size, so the last step stops short of the far colour: at i
    // = 3 of 4, white to black gives 255 - 191 = 64. The reversed styles begin with the end colour
    // instead, 0 + 255 * 3 / 4 = 191. In the last row the three channels move separately, green
    // rising while red and blue fall.
    struct { const char* name; TGradualStyle style; TColor start, end; int w, h; std::vector<QRgb> ramp; } cases[] = {
        // -63, -127, -191 truncated toward zero
        {"left to right", gsLeftToRight, white, black, 4, 2, {grey(255), grey(192), grey(128), grey(64)}},
        {"right to left", gsRightToLeft, white, black, 4, 2, {grey(0), grey(63), grey(127), grey(191)}},
        {"top to bottom", gsTopToBottom, white, black, 2, 4, {grey(255), grey(192), grey(128), grey(64)}},
        {"bottom to top", gsBottomToTop, white, black, 2, 4, {grey(0), grey(63), grey(127), grey(191)}},
        // 3 steps from the end colour towards the start colour, then mirrored
        {"centre, width 5", gsCenterToLR, white, black, 5, 1, {grey(0), grey(85), grey(170), grey(85), grey(0)}},
        {"centre, height 4", gsCenterToTB, white, black, 3, 4, {grey(0), grey(127), grey(127), grey(0)}},
        {"channels apart", gsLeftToRight, rgbToColor(255, 0, 100), rgbToColor(0, 200, 0), 4, 1,
         {qRgb(255, 0, 100), qRgb(192, 50, 75), qRgb(128, 100, 50), qRgb(64, 150, 25)}},
    };
    for (const auto& c : cases) {
        FillBench bench(c.w, c.h);
        bench.font.Effect().Gradual().SetStyle(c.style);
        bench.font.Effect().Gradual().SetStartColor(c.start);
        bench.font.Effect().Gradual().SetEndColor(c.end);
        bench.font.FillGradient();
        // Stops here on a wrong size, as the loops below would then read outside the picture.
        ASSERT_EQ(bench.font.Blend().ForeBmp().size(), QSize(c.w, c.h)) << c.name;
        // Picks the coordinate that indexes the ramp. The loops still visit both, so a colour that
        // varies across the ramp's direction fails too.
        const bool horizontal = c.style == gsLeftToRight || c.style == gsRightToLeft || c.style == gsCenterToLR;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(bench.fore(x, y), c.ramp[std::size_t(horizontal ? x : y)]) << c.name << " " << x << "," << y;
    }
}

TEST(Fills, TextureModes)
{
    // A 3 x 2 picture with a transparent pixel at (2, 1).
    QImage tex(3, 2, QImage::Format_ARGB32);
    // Red tells the column (1, 11, 21) and green the row (100, 110), so a texel taken from the
    // wrong place cannot match.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            tex.setPixel(x, y, qRgba(10 * x + 1, 100 + 10 * y, 200, 255));
    tex.setPixel(2, 1, qRgba(0, 0, 0, 0));
    const QRgb fontColour = qRgb(7, 7, 7);
    // Where the texture is transparent the colour of the font must show. The alpha bits are set
    // because pixel() of the RGB888 fore picture gives opaque colours.
    auto texel = [&](int x, int y) { return (x == 2 && y == 1) ? fontColour : tex.pixel(x, y) | 0xFF000000u; };

    // Each function gives the colour wanted at a pixel of the 7 x 5 area. Tiled, (5, 3) maps to
    // texel (2, 1), the transparent one, and so wants the font colour; in normal mode (5, 3) lies
    // beyond the texture and wants the same.
    struct { const char* name; TTextureMode mode; std::function<QRgb(int, int)> expected; } cases[] = {
        {"tiled", tmTiled, [&](int x, int y) { return texel(x % 3, y % 2); }},
        {"normal", tmNormal, [&](int x, int y) { return x < 3 && y < 2 ? texel(x, y) : fontColour; }},
        // (7 - 3) div 2 = 2, (5 - 2) div 2 = 1
        {"centre", tmCenter,
         [&](int x, int y) { return x >= 2 && x < 5 && y >= 1 && y < 3 ? texel(x - 2, y - 1) : fontColour; }},
    };
    for (const auto& c : cases) {
        FillBench bench(7, 5);
        bench.canvas.font.color = rgbToColor(7, 7, 7);
        bench.font.Effect().Texture().SetMode(c.mode);
        bench.font.Effect().Texture().SetPicture(tex);
        bench.font.FillTexture();
        ASSERT_EQ(bench.font.Blend().ForeBmp().format(), QImage::Format_RGB888);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(bench.fore(x, y), c.expected(x, y)) << c.name << " " << x << "," << y;
    }

    FillBench stretched(9, 6);
    stretched.font.Effect().Texture().SetMode(tmStretched);
    // One flat colour, because the pixels of a stretched pattern would depend on how the scaling
    // blends neighbours, while a flat one must come out unchanged.
    stretched.font.Effect().Texture().SetPicture(filledPicture(2, 2, qRgb(40, 50, 60)));
    stretched.font.FillTexture();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(stretched.fore(x, y), qRgb(40, 50, 60)) << x << "," << y;
}

TEST(Fills, NoiseStaysAroundItsBaseAndRepeatsFromASeed)
{
    // The noise of n values lies around the base: 40 around 100 gives 80 to 119. The other two
    // rows reach the ends of a byte: 40 around 250 would run to 269 and stops at 255, and 9 around
    // 0 would start at -4 and stops at 0.
    struct { const char* name; bool add; int n; int base; } cases[] = {
        {"fill", false, 40, 100},
        {"fill near white", false, 40, 250},
        {"add", true, 9, 0},
    };
    for (const auto& c : cases) {
        QImage first;
        for (int round = 0; round < 2; ++round) {
            FillBench bench(16, 8);
            bench.canvas.font.color = rgbToColor(c.base, c.base, c.base);
            // Both rounds start from the same seed, so the second must repeat the first byte for
            // byte.
            bench.font.RandomSource().seed(2024);
            if (c.add) {
                // AddNoise() changes what the fore picture already holds, so it needs a base laid
                // down first; FillNoise() starts from the colour of the font.
                bench.font.Blend().ForeBmp() = filledPicture(16, 8, grey(c.base));
                bench.font.AddNoise(c.n);
            } else {
                bench.font.FillNoise(c.n);
            }
            const QImage& fore = bench.font.Blend().ForeBmp();
            ASSERT_EQ(fore.size(), QSize(16, 8));
            int lo = 255, hi = 0;
            for (int y = 0; y < 8; ++y)
                for (int i = 0; i < 48; ++i) {
                    // 48 bytes are the 16 pixels of a row with three channels each; noise is
                    // bounded for each channel by itself.
                    lo = std::min(lo, int(fore.constScanLine(y)[i]));
                    hi = std::max(hi, int(fore.constScanLine(y)[i]));
                }
            // r in 0..n-1, shifted by n div 2, clamped
            EXPECT_GE(lo, std::max(0, c.base - c.n / 2)) << c.name;
            EXPECT_LE(hi, std::min(255, c.base + c.n - 1 - c.n / 2)) << c.name;
            // Without this a flat fill at the base colour would pass both bounds.
            EXPECT_LT(lo, hi) << c.name;
            if (round == 0)
                first = fore.copy();
            else
                EXPECT_EQ(fore, first) << c.name;
        }
    }
}

// ---- drawing -------------------------------------------------------------------

// A white picture with a font whose block character covers whole pixels.
struct DrawBench {
    // Declared in the order they point to each other: font to canvas, canvas to picture. The clear
    // brush leaves the area around the letters alone, so tests can expect the white to survive
    // there.
    QImage picture = filledPicture(120, 90, qRgb(255, 255, 255));
    PictureCanvas canvas{&picture};
    TIAFontEx font{&canvas};
    DrawBench()
    {
        canvas.font.name = QStringLiteral("DejaVu Sans");
        canvas.font.height = 40;
        canvas.font.color = rgbToColor(0, 0, 255);
        canvas.brush.style = BrushStyle::Clear;
        font.SetQuality(0);
    }
    // The plain mask of the text in this bench's font and angle.
    TIAMask plainMask(const QString& text)
    {
        // The mask alone is wanted, so one pixel of canvas is enough. Face, height and quality
        // must equal those of the bench or the masks would not match its drawing. The orientation
        // is in tenths of a degree, so an angle of 30 becomes 300.
        QImage scratch(1, 1, QImage::Format_RGB888);
        PictureCanvas other(&scratch);
        other.font = canvas.font;
        other.font.orientation = font.Effect().Angle() * 10;
        TIAFont plain(&other);
        plain.SetQuality(0);
        plain.Mask().RenderText(text);
        // The mask belongs to the local font, which ends with this function, so it is handed out
        // as a copy.
        TIAMask copy;
        copy.Assign(plain.Mask());
        return copy;
    }
};

// Outside the mask there is no coverage. Callers can therefore subtract an offset from a picture
// coordinate and ask without checking the range.
int coverage(const TIAMask& mask, int x, int y)
{
    return x >= 0 && y >= 0 && x < mask.Width() && y < mask.Height() ? mask.Row(y)[x] : 0;
}

// Gives the smallest box around the differing pixels, or an empty one when there are none. Both
// pictures must have the same size, as the loops go by the first.
QRect changedBox(const QImage& before, const QImage& after)
{
    QRect box;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The full block: its inside is covered at 255, which gives pixels whose exact colour can be
// worked out.
const QString kBlock = QStringLiteral("\u2588");

TEST(TextOut, EmptyTextDrawsNothingAndMeasuresOnlyTheShadow)
{
    DrawBench bench;
    const QImage before = bench.picture.copy();
    bench.font.TextOut(5, 5, QString());
    EXPECT_EQ(bench.picture, before);
    EXPECT_EQ(bench.font.TextWidth(QString()), 0);
    bench.font.Effect().Shadow().SetEnabled(true);
    bench.font.Effect().Shadow().SetOffsetX(-4);
    // The offset counts by its size, so -4 widens the empty text from 0 to 4.
    EXPECT_EQ(bench.font.TextWidth(QString()), 4);
    bench.font.TextOut(5, 5, QString());
    EXPECT_EQ(bench.picture, before);
}

TEST(TextOut, NegativeShadowOffsetMovesTheTextInstead)
{
    DrawBench bench;
    TIAShadow& shadow = bench.font.Effect().Shadow();
    const QSize plain = bench.font.TextExtent(kBlock);
    shadow.SetEnabled(true);
    shadow.SetOffsetX(-3);
    shadow.SetOffsetY(2);
    shadow.SetAlpha(100);
    shadow.SetBlur(0);
    shadow.SetColor(rgbToColor(255, 0, 0));
    // The box grows by the size of each offset whatever its sign: 3 for the -3 across and 2 down.
    EXPECT_EQ(bench.font.TextExtent(kBlock), plain + QSize(3, 2));

    // A shadow to the left would leave the box, so the text moves right by 3 and the shadow keeps
    // the left edge; down, the offset is positive and the shadow moves. Drawn at (10, 20), the
    // text lies at (13, 20) and the shadow at (10, 22).
    const QPoint at(10, 20), text = at + QPoint(3, 0), shade = at + QPoint(0, 2);
    const TIAMask mask = bench.plainMask(kBlock);
    const QImage before = bench.picture.copy();
    bench.font.TextOut(at.x(), at.y(), kBlock);
    int full = 0, shadowOnly = 0;
    for (int y = 0; y < bench.picture.height(); ++y)
        for (int x = 0; x < bench.picture.width(); ++x) {
            const int t = coverage(mask, x - text.x(), y - text.y());
            const int s = coverage(mask, x - shade.x(), y - shade.y());
            // Full text coverage hides the shadow at full opacity, so it is tested first. Partly
            // covered edge pixels mix colours and are left out, apart from those under full text.
            if (t == 255) {
                ++full;
                ASSERT_EQ(bench.picture.pixel(x, y), qRgb(0, 0, 255)) << x << "," << y;
            } else if (t == 0 && s == 255) {
                ++shadowOnly;
                ASSERT_EQ(bench.picture.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;
            } else if (t == 0 && s == 0) {
                ASSERT_EQ(bench.picture.pixel(x, y), before.pixel(x, y)) << x << "," << y;
            }
        }
    // Pixels compared in each class, so a drawing or a mask that came out empty cannot pass.
    EXPECT_GT(full, 100);
    EXPECT_GT(shadowOnly, 20);
    EXPECT_TRUE(QRect(at, plain + QSize(3, 2)).contains(changedBox(before, bench.picture)));
}

TEST(TextOut, ShadowOpacityIsTheProductOfBoth)
{
    DrawBench bench;
    // The shadow's own 50 % is taken of the 80 % of the whole effect: 80 * 50 / 100 = 40 %.
    bench.font.Effect().SetAlpha(80);
    TIAShadow& shadow = bench.font.Effect().Shadow();
    shadow.SetEnabled(true);
    shadow.SetAlpha(50);
    shadow.SetBlur(0);
    shadow.SetColor(clBlack);
    shadow.SetOffsetX(6);
    shadow.SetOffsetY(6);
    const TIAMask mask = bench.plainMask(kBlock);
    bench.font.TextOut(0, 0, kBlock);
    // Shadow at 40 %: k = 102, e = 101 over white gives 154. Text at 80 %:
    // e = 203, blue over white gives 52, 52, 255; over the shadow 31, 31, 234.
    int counts[3] = {0, 0, 0};
    for (int y = 0; y < bench.picture.height(); ++y)
        for (int x = 0; x < bench.picture.width(); ++x) {
            // With positive offsets the text stays at (0, 0), so its mask is read in picture
            // coordinates and the shadow's 6 pixels back. Full coverage of either gives three
            // classes: shadow alone, text alone and text over shadow.
            const int t = coverage(mask, x, y), s = coverage(mask, x - 6, y - 6);
            if (t == 0 && s == 255) {
                ++counts[0];
                ASSERT_EQ(bench.picture.pixel(x, y), qRgb(154, 154, 154)) << x << "," << y;
            } else if (t == 255 && s == 0) {
                ++counts[1];
                ASSERT_EQ(bench.picture.pixel(x, y), qRgb(52, 52, 255)) << x << "," << y;
            } else if (t == 255 && s == 255) {
                ++counts[2];
                ASSERT_EQ(bench.picture.pixel(x, y), qRgb(31, 31, 234)) << x << "," << y;
            }
        }
    EXPECT_GT(counts[0], 20);
    EXPECT_GT(counts[1], 20);
    EXPECT_GT(counts[2], 20);
}

// The expected picture built from the parts: the shadow through `shadowMask`
// at S, then the text through `textMask` at T, both with a clear brush.
QImage composeByHand(const QImage& start, const TIAMask& shadowMask, QPoint s, int shadowAlpha, TColor shadowColour,
                     const TIAMask& textMask, QPoint t, int alpha, TColor colour)
{
    // Works on a copy, so the caller's picture can still be drawn on by the code under test. The
    // shadow goes first; in the other order it would cover the letters.
    QImage picture = start.copy();
    PictureCanvas canvas(&picture);
    canvas.brush.style = BrushStyle::Clear;
    TIAFont font(&canvas);
    font.Blend().BlendColor(s.x(), s.y(), shadowMask, shadowAlpha, shadowColour);
    font.Blend().BlendColor(t.x(), t.y(), textMask, alpha, colour);
    return picture;
}

TEST(TextOut, SolidBrushBoxLiesUnderTheShadowOnly)
{
    DrawBench bench;
    bench.canvas.brush.style = BrushStyle::Solid;
    bench.canvas.brush.color = rgbToColor(255, 255, 0);
    TIAShadow& shadow = bench.font.Effect().Shadow();
    shadow.SetEnabled(true);
    shadow.SetAlpha(100);
    shadow.SetBlur(0);
    shadow.SetColor(rgbToColor(255, 0, 0));
    shadow.SetOffsetX(4);
    shadow.SetOffsetY(4);
    // The spaces widen the mask beyond the block and give the box an area with no letter or shadow
    // in it, where its colour can be seen.
    const QString text = kBlock + QStringLiteral("  ");
    const TIAMask mask = bench.plainMask(text);
    bench.font.TextOut(0, 0, text);
    // The shadow is blended onto a yellow box; the text then goes over it
    // without a box of its own.
    const QRect textBox(0, 0, mask.Width(), mask.Height());
    const QRect shadowBox(4, 4, mask.Width(), mask.Height());
    int shadowOnly = 0, boxOnly = 0, textBoxOnly = 0;
    for (int y = 0; y < bench.picture.height(); ++y)
        for (int x = 0; x < bench.picture.width(); ++x) {
            const int t = coverage(mask, x, y), s = coverage(mask, x - 4, y - 4);
            // Leaves out pixels touched by the text and those the shadow covers in part, so that
            // each remaining pixel has one exact colour.
            if (t != 0 || (s != 0 && s != 255))
                continue;
            // White stands unless the shadow or its box applies. That includes the part of the
            // text's box outside the shadow's, the strip where x or y is below 4: yellow there
            // would mean that the text drew a box too.
            QRgb expected = qRgb(255, 255, 255);
            if (s == 255) {
                expected = qRgb(255, 0, 0);
                ++shadowOnly;
            } else if (shadowBox.contains(x, y)) {
                expected = qRgb(255, 255, 0);
                ++boxOnly;
            } else if (textBox.contains(x, y)) {
                ++textBoxOnly;
            }
            ASSERT_EQ(bench.picture.pixel(x, y), expected) << x << "," << y;
        }
    EXPECT_GT(shadowOnly, 20);
    EXPECT_GT(boxOnly, 20);
    EXPECT_GT(textBoxOnly, 20);
    // The text is drawn without a box, yet the caller's brush must come back solid.
    EXPECT_EQ(bench.canvas.brush.style, BrushStyle::Solid);
}

TEST(TextOut, BlurAndOutlineReachTheRightMasks)
{
    struct { const char* name; int effectBlur, shadowBlur; bool outline; } cases[] = {
        {"letters blurred, shadow hard", 50, 0, false},
        {"shadow blurred, letters sharp", 0, 50, false},
        {"outline shadow", 0, 0, true},
        {"outline, both blurred", 30, 70, true},
    };
    const QString text = QStringLiteral("\u2588o");
    for (const auto& c : cases) {
        DrawBench bench;
        bench.font.Effect().SetBlur(c.effectBlur);
        bench.font.Effect().SetOutline(c.outline);
        bench.font.Effect().SetAlpha(90);
        TIAShadow& shadow = bench.font.Effect().Shadow();
        shadow.SetEnabled(true);
        shadow.SetBlur(c.shadowBlur);
        shadow.SetOffsetX(5);
        shadow.SetOffsetY(4);
        // The order matters. The outline is made first, so letters and shadow both have it; the
        // shadow mask is copied next, before the letters are blurred, so that each gets its own
        // blur and not the other's.
        TIAMask textMask = bench.plainMask(text);
        if (c.outline)
            textMask.MakeOutline();
        TIAMask shadowMask;
        shadowMask.Assign(textMask);
        if (c.shadowBlur)
            shadowMask.BlurMask(c.shadowBlur);
        if (c.effectBlur)
            textMask.BlurMask(c.effectBlur);
        // Made before TextOut() draws on the same picture. The shadow lies at (3 + 5, 3 + 4) = (8,
        // 7) with an opacity of 90 * 70 / 100 = 63, the 70 being the shadow's default.
        const QImage expected = composeByHand(bench.picture, shadowMask, QPoint(8, 7), 90 * 70 / 100, shadow.Color(),
                                              textMask, QPoint(3, 3), 90, bench.canvas.font.color);
        bench.font.TextOut(3, 3, text);
        EXPECT_EQ(bench.picture, expected) << c.name;
    }
}

TEST(TextOut, FillChoice)
{
    // Texture with an empty picture falls through to the gradient; the
    // gradient then to noise; noise to the plain colour.
    struct { const char* name; bool texture, emptyTexture, gradient; int noise; } cases[] = {
        {"empty texture is the gradient", true, true, true, 0},
        {"texture", true, false, true, 0},
        {"gradient", false, false, true, 0},
        {"noise", false, false, false, 60},
        {"gradient with noise", false, false, true, 60},
    };
    const QString text = QStringLiteral("\u2588\u2588");
    for (const auto& c : cases) {
        DrawBench bench;
        bench.canvas.font.color = rgbToColor(0, 128, 0);
        TIAEffect& e = bench.font.Effect();
        e.Texture().SetEnabled(c.texture);
        // Set in the rows with the texture turned off as well, where the picture must be ignored.
        if (!c.emptyTexture)
            e.Texture().SetPicture(filledPicture(3, 3, qRgb(200, 0, 200)));
        e.Gradual().SetEnabled(c.gradient);
        e.Gradual().SetStartColor(rgbToColor(255, 0, 0));
        e.Gradual().SetEndColor(rgbToColor(0, 0, 255));
        e.SetNoise(c.noise);
        bench.font.RandomSource().seed(5);
        bench.font.TextOut(0, 0, text);

        // The fill the case should have used, made the way the fills are.
        TIAFontEx ref(&bench.canvas);
        ref.Effect().Assign(e);
        // Takes the mask just drawn, so the reference fill has the same size and its gradient the
        // same steps. The seed is set again because drawing has used up random numbers.
        ref.Mask().Assign(bench.font.Mask());
        ref.RandomSource().seed(5);
        if (c.texture && !c.emptyTexture)
            ref.FillTexture();
        else if (c.gradient)
            ref.FillGradient();
        else if (c.noise)
            ref.FillNoise(c.noise);
        // Noise on its own is already the fill made above; it is added on top just where a texture
        // or a gradient came first.
        if (c.noise && (c.gradient || (c.texture && !c.emptyTexture)))
            ref.AddNoise(c.noise);
        const QImage& fill = ref.Blend().ForeBmp();
        const TIAMask& mask = bench.font.Mask();
        int full = 0;
        for (int y = 0; y < mask.Height(); ++y)
            for (int x = 0; x < mask.Width(); ++x)
                if (mask.Row(y)[x] == 255) {
                    ++full;
                    // With the effect's opacity at its default of 100 and full coverage, the
                    // picture must show the fill itself, without any white.
                    ASSERT_EQ(bench.picture.pixel(x, y), fill.pixel(x, y)) << c.name << " " << x << "," << y;
                }
        EXPECT_GT(full, 100) << c.name;
    }
}

// A mask cache keeps the drawing before the mask effects: the random spray
// is laid on a copy each time, and the pixels are those drawn without it.
TEST(TextOut, MaskCacheKeepsTheDrawingBeforeTheEffects)
{
    // Outlives the benches below, so the second round of an angle finds the drawing left by the
    // first.
    TextMaskCache cache;
    const QString text = QStringLiteral("Spray");
    for (int angle : {0, 20}) {
        DrawBench plain;
        plain.font.Effect().SetAngle(angle);
        plain.font.Effect().SetSpray(6);
        plain.font.RandomSource().seed(7);
        plain.font.TextOut(4, 3, text);
        for (int round = 0; round < 2; ++round) {
            // A new bench each round leaves the cache as the one thing carried over. With the seed
            // of the uncached bench the spray falls on the same places; had the sprayed mask been
            // kept, round 1 would have spray on top of spray and differ.
            DrawBench cached;
            cached.font.SetMaskCache(&cache);
            cached.font.Effect().SetAngle(angle);
            cached.font.Effect().SetSpray(6);
            cached.font.RandomSource().seed(7);
            EXPECT_EQ(cached.font.TextExtent(text), plain.font.TextExtent(text));
            cached.font.TextOut(4, 3, text);
            EXPECT_EQ(cached.picture, plain.picture) << "angle " << angle << " round " << round;
        }
    }
    EXPECT_EQ(cache.size(), 2u);  // one drawing per angle
}

TEST(TextOut, PutsBackTheFontAndBrushAlsoAfterAFailure)
{
    DrawBench bench;
    // Differs from the 300 tenths that an angle of 30 needs, so an orientation left behind by
    // measuring or drawing is noticed.
    bench.canvas.font.orientation = 123;
    bench.canvas.brush.style = BrushStyle::Solid;
    bench.font.Effect().SetAngle(30);
    bench.font.Effect().Shadow().SetEnabled(true);
    const CanvasFont font = bench.canvas.font;
    bench.font.TextExtent(QStringLiteral("abc"));
    EXPECT_EQ(bench.canvas.font, font);
    bench.font.TextOut(1, 1, QStringLiteral("abc"));
    EXPECT_EQ(bench.canvas.font, font);
    EXPECT_EQ(bench.canvas.brush.style, BrushStyle::Solid);

    // 300 letters at this height make a mask too large, so TextOut() leaves by an exception; the
    // font and the brush must be put back on that way out as well.
    bench.canvas.font.height = 4000;
    // Taken anew because the height has changed since the first copy.
    const CanvasFont huge = bench.canvas.font;
    EXPECT_THROW(bench.font.TextOut(0, 0, QString(300, QLatin1Char('M'))), ETextTooLarge);
    EXPECT_EQ(bench.canvas.font, huge);
    EXPECT_EQ(bench.canvas.brush.style, BrushStyle::Solid);
}

TEST(TextOut, DrawsOnlyInsideTheMeasuredBox)
{
    const int angles[] = {0, 30, 90, -45, 180, 300};
    for (int angle : angles)
        for (bool shadow : {false, true}) {
            DrawBench bench;
            bench.canvas.font.height = 18;
            // Slanted letters lean out of their cells, so one of the angles is tried in italics.
            bench.canvas.font.italic = angle == 30;
            bench.font.Effect().SetAngle(angle);
            bench.font.Effect().Shadow().SetEnabled(shadow);
            // Set with the shadow off too, so both the measuring and the drawing meet an offset
            // that is not in use.
            bench.font.Effect().Shadow().SetOffsetX(-2);
            const QString text = QStringLiteral("Mjg Wq");
            // Measured before drawing: callers place text by this box, so no pixel outside it may
            // change.
            const QSize box = bench.font.TextExtent(text);
            const QImage before = bench.picture.copy();
            bench.font.TextOut(30, 20, text);
            const QRect changed = changedBox(before, bench.picture);
            // Without a change there would be nothing to hold against the box.
            EXPECT_FALSE(changed.isEmpty()) << angle;
            EXPECT_TRUE(QRect(QPoint(30, 20), box).contains(changed))
                << "angle " << angle << " shadow " << shadow << ": box " << box.width() << "x" << box.height()
                << " changed " << changed.x() << "," << changed.y() << " " << changed.width() << "x" << changed.height();
        }
}

TEST(Fonts, AnyScriptAndUnknownFacesRender)
{
    // Covers accented Latin, Cyrillic, Greek, two scripts written from right to left, and a face
    // that is unknown or has no name, where another font has to step in.
    struct { const char* face; const char* text; } cases[] = {
        {"Arial", "Grüße"},
        {"Arial", "Привет мир"},
        {"Arial", "Καλημέρα"},
        {"Arial", "مرحبا بالعالم"},
        {"Arial", "שלום"},
        {"No Such Face 123", "Watermark"},
        {"", "Watermark"},
    };
    for (const auto& c : cases) {
        DrawBench bench;
        bench.canvas.font.name = QString::fromUtf8(c.face);
        bench.canvas.font.height = 20;
        const QImage before = bench.picture.copy();
        EXPECT_NO_THROW(bench.font.TextOut(2, 2, QString::fromUtf8(c.text)));
        // Asks for nearly full coverage somewhere in the mask, so a faint trace does not count as
        // drawn text.
        EXPECT_GT(textfxtest::maxValue(bench.font.Mask()), 200) << c.text;
        EXPECT_NE(bench.picture, before) << c.text;
    }
}

TEST(Fonts, ArialIsLiberationSans)
{
    CanvasFont desc;
    desc.name = QStringLiteral("Arial");
    // QFontInfo tells which font was really matched, while the QFont itself would repeat the name
    // asked for. The test thus needs Liberation Sans on the machine.
    EXPECT_EQ(QFontInfo(makeQFont(desc, 1)).family(), QStringLiteral("Liberation Sans"));
}

TEST(Fonts, WidthStretchesTheFace)
{
    CanvasFont desc;
    desc.height = 20;
    // Measured with the width left at its default, for the face's own proportions. The same text
    // at width 20 must then be more than half as wide again: 90 would have to become more than
    // 135.
    const int natural = measureString(makeQFont(desc, 1), QStringLiteral("abcdefgh")).width();
    desc.width = 20;
    const int wide = measureString(makeQFont(desc, 1), QStringLiteral("abcdefgh")).width();
    EXPECT_GT(wide, natural * 3 / 2);
}

} // namespace

// A long line drawn tile by tile gives the pixels of the one-piece fill, at
// any angle, with underline and strike-out lines that reach many tiles.
TEST(TextOutline, TilesGiveThePixelsOfTheWholeFill)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(37 * 4);
    font.setUnderline(true);
    font.setStrikeOut(true);
    QString text;
    // Adds a piece of 19 characters until there are at least 70, which takes four pieces and gives
    // 76.
    while (text.size() < 70)
        text += QStringLiteral("Sample (c) 2024 \u00e9\u00df ");
    const TextOutline outline(font, text);
    ASSERT_FALSE(outline.isEmpty());
    long long upright = 0;
    for (int tenths : {0, 300, -900}) {
        SCOPED_TRACE(tenths);
        // The box of the turned line around the origin; at most angles part of it has negative
        // coordinates.
        const QRectF box = cellTransform(QPoint(0, 0), tenths)
                               .mapRect(QRectF(0, 0, QFontMetricsF(font).horizontalAdvance(text),
                                               QFontMetricsF(font).height()));
        // Shifts the box into the image with 3 pixels to spare: a left edge at -200.4 gives 201 +
        // 3 = 204 and lands at 3.6. The size adds 6 for a margin on both sides.
        const QPoint at(int(std::ceil(-box.left())) + 3, int(std::ceil(-box.top())) + 3);
        const QSize size(int(std::ceil(box.width())) + 6, int(std::ceil(box.height())) + 6);
        const QTransform toDevice = cellTransform(at, tenths);
        QImage whole(size, QImage::Format_Grayscale8);
        whole.fill(0);
        outline.fill(whole, toDevice);
        QImage tiled(size, QImage::Format_Grayscale8);
        // Starts empty, so ink in a tile that is never handed over shows as a difference from the
        // whole fill.
        tiled.fill(0);
        int tiles = 0;
        outline.fillTiles(size, 512, toDevice, [&](const QImage& tile, QPoint origin) {
            ++tiles;
            // The bounds on the image cut off what a tile at the right or bottom edge has beyond
            // it.
            for (int y = 0; y < tile.height() && origin.y() + y < size.height(); ++y)
                for (int x = 0; x < tile.width() && origin.x() + x < size.width(); ++x)
                    tiled.scanLine(origin.y() + y)[origin.x() + x] = tile.constScanLine(y)[x];
        });
        // Makes sure that the line really was split up; one big tile would prove nothing.
        EXPECT_GT(tiles, 8);
        // The same pixels, except that Qt's rasteriser rounds coordinates
        // beyond 4096 a little differently in one large fill than a tile
        // that starts there: at most 2 of 255.
        int near = 0, far = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const int d = std::abs(tiled.constScanLine(y)[x] - whole.constScanLine(y)[x]);
                // Differences are kept apart by position: below 4096 both ways the two fills must
                // agree exactly, and the small allowance holds for the rest.
                if (x < 4096 && y < 4096)
                    near = std::max(near, d);
                else
                    far = std::max(far, d);
            }
        EXPECT_EQ(near, 0);
        EXPECT_LE(far, 2);
        // The sum of all coverage, a measure of the inked area.
        long long ink = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ink += whole.constScanLine(y)[x];
        // A turn keeps the area of the letters.
        if (tenths == 0)
            upright = ink;
        // At least the worth of 100000 fully covered pixels, so two empty images cannot pass as
        // equal.
        EXPECT_GT(ink, 100000LL * 255);
        // Within 1 % of the upright line. This needs the angle 0 to come first in the loop, as
        // that round sets the value compared with.
        EXPECT_NEAR(double(ink), double(upright), 0.01 * double(upright));
    }
}
