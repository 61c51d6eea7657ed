/*
 * Checks the text mask at each stage of its life: the box a turned string needs, the drawing and
 * reduction of the glyphs, the padded rows that hold the result, and the effects that rework it.
 * The drawing tests build a FontBench, set the font on its canvas and the quality on its TIAFont,
 * and then measure or render, since both calls take those settings as they stand. Expected pixels
 * come from the same string drawn at f times the size and reduced here by separate arithmetic. The
 * effect tests need no canvas: setMask loads a small table, one operation runs on the mask in
 * place, and maskRows reads the outcome back. No objects are shared between tests, so they can run
 * in any order.
 */
#include "MaskTestUtil.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <set>

using namespace orvane::textfx;
using textfxtest::maskRows;
using textfxtest::Rows;
using textfxtest::setMask;

namespace {

// A box of cx by cy turned by tenths of a degree, positive being counterclockwise, with the
// results wanted: the size w by h of the upright box around it, and in ox, oy the place inside
// that box where the unturned top-left corner ends up.
struct TurnCase {
    int cx, cy, tenths;
    int w, h, ox, oy;
};

// The corners are turned about the centre with y pointing down, and the offset is the turned
// top-left corner minus the least x and y. For 7 x 3 at 900 the corner (-3.5, -1.5) goes to (-1.5,
// 3.5) and is rounded to (-2, 4), so the box is 4 x 8 rather than 3 x 7 and the offset is (0, 8).
TEST(MaskGeometry, TurnedBoxAboutTheCentre)
{
    const TurnCase cases[] = {
        {100, 20, 0, 100, 20, 0, 0},
        // The string starts at the bottom-left corner and runs upward.
        {100, 20, 900, 20, 100, 0, 100},
        // Upside down: the reference point is the bottom-right corner.
        {100, 20, 1800, 100, 20, 100, 20},
        {100, 20, -900, 20, 100, 20, 0},
        {100, 20, 2700, 20, 100, 20, 0},
        // 30 degrees: corners (-50,-10) -> (-48,16), (50,-10) -> (38,-34),
        // (-50,10) -> (-38,34), (50,10) -> (48,-16).
        {100, 20, 300, 96, 68, -48 + 48, 16 + 34},
        // Odd sizes: the halves are exact, the turned corners are rounded.
        {7, 3, 900, 4, 8, 0, 8},
    };
    for (const TurnCase& c : cases) {
        const TextMeasure m = turnedBox(c.cx, c.cy, c.tenths);
        EXPECT_EQ(m.size, QSize(c.w, c.h)) << c.cx << "x" << c.cy << " at " << c.tenths;
        EXPECT_EQ(m.offset, QPoint(c.ox, c.oy)) << c.cx << "x" << c.cy << " at " << c.tenths;
    }
}

// The figures fit three tenths of the average character advance: 25 pixels over 3 characters give
// 0.3 * 25 / 3 = 2.5. Rounding halves upward would turn that into 3 and fail the second case,
// while 3.5 and 1.5 would not show the difference. A length of 0 has no average and must yield 0.
TEST(MaskGeometry, ItalicAllowanceIsRoundedHalfToEven)
{
    struct { int cx, length, extra; } cases[] = {
        {100, 10, 3},  // 100 pixels over 10 characters become 103
        {25, 3, 2},    // 2.5 rounds down to the even 2
        {35, 3, 4},    // 3.5 rounds up to the even 4
        {5, 1, 2},     // 1.5 -> 2
        {40, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(italicAllowance(c.cx, c.length), c.extra) << c.cx << " / " << c.length;
}

// A canvas with a font in a known face for the rendering tests.
struct FontBench {
    // The order of these three members matters: the canvas takes the address of the picture and
    // the font that of the canvas, and members are built in order of declaration and destroyed in
    // reverse.
    QImage picture = textfxtest::filledPicture(64, 64, qRgb(255, 255, 255));
    PictureCanvas canvas{&picture};
    TIAFont font{&canvas};

    // Runs after the font has been tied to the canvas, which works because the font description is
    // looked up when text is measured or drawn. The tests rely on the same thing when they change
    // orientation or italic later.
    FontBench(const QString& face, int height)
    {
        canvas.font.name = face;
        canvas.font.height = height;
    }
};

TEST(MaskRender, SizeIsTheMeasuredAdvanceAndCellRoundedUp)
{
    for (int quality = 0; quality <= 3; ++quality) {
        FontBench bench(QStringLiteral("Liberation Sans"), 23);
        bench.font.SetQuality(quality);
        // Has to follow SetQuality, because the raw size below is measured at this factor.
        const int f = bench.font.Mask().ScaleFactor();
        const QString text = QStringLiteral("Watermark 42");
        const QSize raw = measureString(makeQFont(bench.canvas.font, f), text);
        bench.font.Mask().RenderText(text);
        // Division rounded up, so a partly used last column still gets a mask pixel: at f = 4 a
        // raw width of 401 gives (401 + 3) / 4 = 101. Plain division would cut off the last sample
        // column.
        EXPECT_EQ(bench.font.Mask().Width(), (raw.width() + f - 1) / f) << "quality " << quality;
        EXPECT_EQ(bench.font.Mask().Height(), (raw.height() + f - 1) / f) << "quality " << quality;
        EXPECT_EQ(bench.font.TextExtent(text), QSize(bench.font.Mask().Width(), bench.font.Mask().Height()));
    }
}

// The mask against an independent reduction of the string drawn at f x f.
TEST(MaskRender, BlockReductionOfTheSupersampledString)
{
    // Indexed by quality, so 0 is the finest setting with 16 samples per mask pixel and 3 takes a
    // single sample.
    const int scaleOfQuality[] = {4, 3, 2, 1};
    for (int quality = 0; quality <= 3; ++quality) {
        FontBench bench(QStringLiteral("DejaVu Sans"), 19);
        bench.font.SetQuality(quality);
        const QString text = QStringLiteral("Ag/x");
        TIAMask& mask = bench.font.Mask();
        mask.RenderText(text);
        const int f = scaleOfQuality[quality];
        // Stops the test at once on a mismatch, since the reference picture and the block loops
        // below are laid out by f.
        ASSERT_EQ(mask.ScaleFactor(), f);
        QImage grey(mask.Width() * f, mask.Height() * f, QImage::Format_Grayscale8);
        grey.fill(0);
        rasteriseString(grey, QPoint(0, 0), makeQFont(bench.canvas.font, f), 0, text);
        int inked = 0;
        for (int y = 0; y < mask.Height(); ++y)
            for (int x = 0; x < mask.Width(); ++x) {
                int sum = 0, expected = 0;
                for (int i = 0; i < f; ++i)
                    for (int j = 0; j < f; ++j) {
                        const int g = grey.constScanLine(y * f + i)[x * f + j];
                        // In a 3 x 3 block the top-right and bottom-left samples count half, which
                        // brings the total weight to 7 + 2 * 0.5 = 8. The halving is an integer
                        // division per sample, so an odd value loses its remainder before the sum
                        // is formed.
                        sum += (f == 3 && ((i == 0 && j == 2) || (i == 2 && j == 0))) ? g / 2 : g;
                    }
                // Truncated, not rounded. A covered 3 x 3 block sums to 7 * 255 + 2 * 127 = 2039,
                // and 2039 / 8 is 254; a covered 4 x 4 block gives 16 * 255 / 16 = 255.
                expected = f == 3 ? sum / 8 : sum / (f * f);
                ASSERT_EQ(mask.Row(y)[x], expected) << "quality " << quality << " at " << x << "," << y;
                inked += expected > 0;
            }
        // Two blank pictures would agree pixel for pixel, so some ink is required as well.
        EXPECT_GT(inked, 20) << "quality " << quality;
    }
}

// The mask of a scratch picture by the reduction rules, computed apart from
// the renderer.
Rows reduced(const QImage& grey, int f, int w, int h)
{
    // The picture must measure at least w * f by h * f, as the loops read whole f x f blocks
    // without a bounds check.
    Rows rows(std::size_t(h), std::vector<int>(std::size_t(w), 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int i = 0; i < f; ++i)
                for (int j = 0; j < f; ++j) {
                    const int g = grey.constScanLine(y * f + i)[x * f + j];
                    sum += (f == 3 && ((i == 0 && j == 2) || (i == 2 && j == 0))) ? g / 2 : g;
                }
            rows[std::size_t(y)][std::size_t(x)] = f == 3 ? sum / 8 : sum / (f * f);
        }
    return rows;
}

// A long line is drawn tile by tile; the mask must be that of the whole
// string drawn in one piece on one scratch canvas, at every angle and with
// the lines under and through the text.
TEST(MaskRender, LongTextInTilesIsTheOnePieceDrawing)
{
    // Factors 4, 3 and 2 are covered, along with text running level, upward, downward (-450) and
    // upside down (1800), so that tile borders are crossed in both directions. A glyph, a slanted
    // overhang or an underline that is cut or drawn twice at a border shows up as differing
    // pixels.
    struct { const char* face; int height, quality, tenths, weight; bool italic, underline, strikeOut; } cases[] = {
        {"Liberation Sans", 12, 0, 0, 400, false, false, false},
        {"Liberation Sans", 12, 0, 300, 700, false, false, false},
        {"DejaVu Sans", 11, 1, -450, 400, true, false, false},
        {"Liberation Serif", 12, 0, 900, 400, false, true, true},
        {"Liberation Sans", 12, 0, 0, 400, false, true, true},
        {"DejaVu Sans", 10, 2, 1800, 400, false, true, false},
        {"DejaVu Sans", 12, 0, 150, 400, true, true, true},
    };
    // The sample has 40 characters, so the loop stops after four rounds with 160.
    QString text;
    while (text.size() < 150)
        text += QStringLiteral("Sample (c) 2024 \u00c4gypten fjord WAVE 0123 ");
    for (const auto& c : cases) {
        FontBench bench(QString::fromLatin1(c.face), c.height);
        bench.canvas.font.orientation = c.tenths;
        bench.canvas.font.weight = c.weight;
        bench.canvas.font.italic = c.italic;
        bench.canvas.font.underline = c.underline;
        bench.canvas.font.strikeOut = c.strikeOut;
        bench.font.SetQuality(c.quality);
        TIAMask& mask = bench.font.Mask();
        const TextMeasure m = mask.MeasureText(text);
        mask.RenderText(text);
        const int f = m.scale;
        // Confirms that the measurement kept the factor asked for and did not drop to a smaller
        // one, which would make this a different case from the one listed.
        ASSERT_EQ(f, 4 - c.quality);
        // Several tiles (of 128 x 128 mask pixels) across, or down for the
        // turned ones.
        ASSERT_GT(std::max(mask.Width(), mask.Height()), 3 * 128) << c.tenths;

        QImage grey(mask.Width() * f, mask.Height() * f, QImage::Format_Grayscale8);
        grey.fill(0);
        // The offset is in mask pixels and the scratch picture is f times as large, hence the
        // multiplication. Upright text starts in the corner.
        const QPoint at = c.tenths == 0 ? QPoint(0, 0) : m.offset * f;
        rasteriseString(grey, at, makeQFont(bench.canvas.font, f), c.tenths, text);
        const Rows expected = reduced(grey, f, mask.Width(), mask.Height());
        const Rows actual = maskRows(mask);
        // Differences are counted rather than asserted one by one, so a broken case reports a
        // single figure and the remaining cases still run.
        int differing = 0, inked = 0;
        for (std::size_t y = 0; y < expected.size(); ++y)
            for (std::size_t x = 0; x < expected[y].size(); ++x) {
                differing += actual[y][x] != expected[y][x];
                inked += expected[y][x] > 0;
            }
        EXPECT_EQ(differing, 0) << c.face << " at " << c.tenths;
        EXPECT_GT(inked, 2000) << c.face << " at " << c.tenths;
    }
}

// Where Qt draws glyphs as outlines (above 64 pixels, as 4 x 4 supersampling
// does for every watermark from 16 pixels up) the outline is Qt's own text:
// kerning, ligatures, right-to-left scripts and faces found by fallback.
TEST(MaskRender, OutlineIsQtsOwnText)
{
    // Kerning pairs and ligatures, Hebrew, Arabic followed by Latin letters so that the direction
    // changes within the line, and Cyrillic with Greek and accented Latin.
    const char* texts[] = {"AVATAR Wolf fi ffl", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
                           "\u0645\u0631\u062d\u0628\u0627 abc", "\u0416\u0436 \u03a9\u03c9 \u00e5\u00df"};
    for (const char* t : texts)
        for (int tenths : {0, 300}) {
            const QString text = QString::fromUtf8(t);
            CanvasFont desc;
            desc.name = QStringLiteral("DejaVu Sans");
            desc.height = 20;
            // Height 20 at factor 4 gives 80 pixels, above the 64 at which the outline route
            // begins. A smaller height or factor here would test the other route.
            const QFont font = makeQFont(desc, 4);
            QImage ours(900, 500, QImage::Format_Grayscale8), qts(900, 500, QImage::Format_Grayscale8);
            ours.fill(0);
            qts.fill(0);
            // Near the left edge and low down, because the line turned by 30 degrees climbs to the
            // right and needs the room above.
            const QPoint at(40, 400);
            rasteriseString(ours, at, font, tenths, text);
            {
                // Lives in its own block so that painting has ended before the two pictures are
                // compared.
                QPainter painter(&qts);
                painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                painter.setPen(Qt::white);
                painter.setFont(font);
                painter.translate(at);
                // QPainter turns clockwise for positive angles while the font's tenths run
                // counterclockwise, hence the minus sign. The translation comes first so that the
                // text turns about its start point and not about the picture's corner.
                painter.rotate(-tenths / 10.0);
                // drawText places the baseline, whereas the point given to rasteriseString is the
                // top of the character cell; adding the ascent brings the two together.
                painter.drawText(QPointF(0, QFontMetrics(font).ascent()), text);
            }
            EXPECT_EQ(ours, qts) << t << " at " << tenths;
            EXPECT_NE(ours, QImage(900, 500, QImage::Format_Grayscale8)) << t;
        }
}

TEST(MaskRender, FullCoverageByQuality)
{
    // The 3 x 3 reduction weighs two corners by half, so a covered block
    // gives 254; the others reach 255.
    const int expected[] = {255, 254, 255, 255};
    for (int quality = 0; quality <= 3; ++quality) {
        FontBench bench(QStringLiteral("DejaVu Sans"), 40);
        bench.font.SetQuality(quality);
        // The full block character fills its cell, so some f x f blocks are covered completely and
        // the maximum is the highest value the reduction can produce.
        bench.font.Mask().RenderText(QStringLiteral("\u2588"));
        EXPECT_EQ(textfxtest::maxValue(bench.font.Mask()), expected[quality]) << "quality " << quality;
    }
}

TEST(MaskRender, TurnedTextRunsUpwardFromTheBottomLeft)
{
    FontBench bench(QStringLiteral("DejaVu Sans"), 30);
    bench.font.SetQuality(0);
    const QString text = QStringLiteral("\u2588....");
    // Measured before the orientation is set, because the turned box is worked out from the
    // upright size.
    const QSize upright = bench.font.TextExtent(text);
    bench.canvas.font.orientation = 900;
    TIAMask& mask = bench.font.Mask();
    mask.RenderText(text);
    ASSERT_EQ(QSize(mask.Width(), mask.Height()), turnedBox(upright.width(), upright.height(), 900).size);
    // The block, the first character, sits at the bottom; the dots above it are thin.
    auto rowInk = [&](int y) {
        int s = 0;
        for (int x = 0; x < mask.Width(); ++x)
            s += mask.Row(y)[x];
        return s;
    };
    int bottom = 0, top = 0;
    // Compares the outer quarters only: for a mask 100 rows high, rows 0 to 24 against rows 99
    // down to 75. Text running downward would put the block in the top quarter and reverse the
    // result.
    for (int y = 0; y < mask.Height() / 4; ++y) {
        top += rowInk(y);
        bottom += rowInk(mask.Height() - 1 - y);
    }
    EXPECT_GT(bottom, 4 * top);
    EXPECT_GT(bottom, 0);
}

TEST(MaskRender, ItalicWidensByTheAllowance)
{
    FontBench bench(QStringLiteral("Liberation Sans"), 24);
    bench.canvas.font.italic = true;
    // Quality 3 means factor 1, so the width is not divided and rounded up, and the sum below must
    // match exactly.
    bench.font.SetQuality(3);
    const QString text = QStringLiteral("Slanted");
    // The bare advance, without the italic allowance; TextWidth is expected to add that on top.
    const int advance = measureString(makeQFont(bench.canvas.font, 1), text).width();
    EXPECT_EQ(bench.font.TextWidth(text), advance + italicAllowance(advance, int(text.size())));
}

TEST(MaskRender, WithoutCanvasMeasuresNothingAndKeepsTheMask)
{
    TIAFont font(nullptr);
    EXPECT_EQ(font.TextExtent(QStringLiteral("abc")), QSize(0, 0));
    // Gives the mask known contents first, so that an unwanted resize or clearing by RenderText
    // would be noticed.
    setMask(font.Mask(), {{1, 2, 3}});
    font.Mask().RenderText(QStringLiteral("abc"));
    EXPECT_EQ(maskRows(font.Mask()), (Rows{{1, 2, 3}}));
}

TEST(MaskRender, HugeTextIsRefusedBeforeAllocating)
{
    FontBench bench(QStringLiteral("DejaVu Sans"), 2000);
    bench.font.SetQuality(0);
    // At a height of 2000, 400 wide letters are far too much even without supersampling, so a
    // smaller factor cannot rescue this text and the call must throw.
    const QString text(400, QLatin1Char('W'));
    EXPECT_THROW(bench.font.Mask().RenderText(text), ETextTooLarge);
}

TEST(MaskRender, LargeTextFallsBackToLessSupersampling)
{
    // 4 x 4 supersampling of this text would need a scratch canvas beyond the
    // limit; with less the mask is still drawn.
    FontBench bench(QStringLiteral("DejaVu Sans"), 1500);
    bench.font.SetQuality(0);
    const QString text(2, QLatin1Char('W'));
    // Measuring has to settle on the same factor as rendering, otherwise the size reported here
    // would not be that of the mask drawn below.
    const TextMeasure m = bench.font.Mask().MeasureText(text);
    EXPECT_EQ(m.scale, 3);
    bench.font.Mask().RenderText(text);
    EXPECT_EQ(bench.font.Mask().Width(), m.size.width());
    // The full value of the 3 x 3 reduction shows which one ran.
    EXPECT_EQ(textfxtest::maxValue(bench.font.Mask()), 254);
}

// Rows are rounded up to a multiple of 4 bytes: a width of 5 takes (5 + 3) / 4 * 4 = 8, and a
// width of 4 stays at 4. Code that steps from row to row must therefore go by Stride and not by
// Width.
TEST(MaskRows, PaddedToFourBytesAndCheckedForRange)
{
    for (int w : {1, 3, 4, 5, 8, 13}) {
        TIAMask mask;
        mask.SetSize(w, 3);
        EXPECT_EQ(mask.Stride(), (w + 3) / 4 * 4) << w;
        EXPECT_EQ(mask.Row(1) - mask.Row(0), mask.Stride()) << w;
        EXPECT_EQ(mask.Row(2) - mask.Row(1), mask.Stride()) << w;
        // The nearest row numbers on either side of the valid range 0 to 2.
        for (int bad : {-1, 3}) {
            try {
                mask.Row(bad);
                // Reached only if Row did not throw. It records the failure and lets the loop
                // carry on with the other widths.
                ADD_FAILURE() << "row " << bad << " of 3 accepted";
            } catch (const EInvalidLine& e) {
                EXPECT_STREQ(e.what(), "Invalid line!");
            }
        }
    }
}

TEST(MaskEffects, Outline)
{
    // In an inner row, columns 1 and 2 both have 0 on the left and 255 on the right. The
    // horizontal and the two diagonal differences are 255 and the vertical one is 0, so the result
    // is 765 div 4 = 191. Column 2 reaches that only if the old values are read: with the new 191
    // already to its left it would come out as 143.
    const Rows edge = {{0, 0, 255, 255, 255},
                       {0, 0, 255, 255, 255},
                       {0, 0, 255, 255, 255},
                       {0, 0, 255, 255, 255},
                       {0, 0, 255, 255, 255}};
    // Inner pixels get the mean of four opposite-neighbour differences; the
    // outermost rows and columns keep their values.
    const Rows edgeOutline = {{0, 0, 255, 255, 255},
                              {0, 191, 191, 0, 255},
                              {0, 191, 191, 0, 255},
                              {0, 191, 191, 0, 255},
                              {0, 0, 255, 255, 255}};
    // The centre's own value takes no part in the differences, and its neighbours are all 0, so an
    // isolated dot disappears.
    const Rows dot = {{0, 0, 0}, {0, 200, 0}, {0, 0, 0}};
    const Rows dotCorner = {{200, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // One diagonal difference only: 200 div 4.
    const Rows dotCornerOutline = {{200, 0, 0}, {0, 50, 0}, {0, 0, 0}};
    // With only two rows, or two columns, every pixel lies on the border and the mask must come
    // back unchanged.
    const Rows twoRows = {{0, 255, 0, 255}, {255, 0, 255, 0}};
    const Rows twoColumns = {{0, 255}, {255, 0}, {0, 255}, {255, 0}};
    struct { const char* name; Rows in, out; } cases[] = {
        {"edge", edge, edgeOutline},
        {"flat dot", dot, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"corner dot", dotCorner, dotCornerOutline},
        {"two rows", twoRows, twoRows},
        {"two columns", twoColumns, twoColumns},
    };
    for (const auto& c : cases) {
        TIAMask mask;
        setMask(mask, c.in);
        mask.MakeOutline();
        EXPECT_EQ(maskRows(mask), c.out) << c.name;
    }
}

TEST(MaskEffects, Mirrors)
{
    // Three columns and four rows: the middle column stays in place in a horizontal mirror, and an
    // even number of rows swaps in pairs. The stored rows are 4 bytes long, so mirroring over the
    // stride instead of the width would pull a padding byte into the picture.
    const Rows in = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    struct { bool horz, vert; Rows out; } cases[] = {
        {true, false, {{3, 2, 1}, {6, 5, 4}, {9, 8, 7}, {12, 11, 10}}},
        {false, true, {{10, 11, 12}, {7, 8, 9}, {4, 5, 6}, {1, 2, 3}}},
        {true, true, {{12, 11, 10}, {9, 8, 7}, {6, 5, 4}, {3, 2, 1}}},
    };
    for (const auto& c : cases) {
        TIAMask mask;
        setMask(mask, in);
        if (c.horz)
            mask.MirrorHorz();
        if (c.vert)
            mask.MirrorVert();
        EXPECT_EQ(maskRows(mask), c.out) << c.horz << c.vert;
    }
}

TEST(MaskEffects, SprayByOneNeverTakesFromTheLeftOrAbove)
{
    // Every value distinct, so each sprayed pixel tells where it came from.
    Rows in(16, std::vector<int>(16));
    // The largest value is 16 * 15 + 15 = 255, so a 16 x 16 mask is the biggest square whose
    // pixels can all differ in one byte.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            in[std::size_t(y)][std::size_t(x)] = 16 * y + x;
    std::set<std::pair<int, int>> moves;
    for (std::uint32_t seed : {1u, 77u, 123456u}) {
        TIAMask mask;
        setMask(mask, in);
        Random random;
        random.seed(seed);
        mask.SprayMask(1, random);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Undoes the numbering to find the source. If pixel (3, 2) holds 52, it came from
                // column 52 % 16 = 4 and row 52 / 16 = 3, a move of (1, 1).
                const int v = mask.Row(y)[x];
                const int dx = v % 16 - x, dy = v / 16 - y;
                ASSERT_TRUE(dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1)
                    << "pixel " << x << "," << y << " came from " << dx << "," << dy;
                // The last column and row have nothing beyond them to take from, so their moves
                // are restricted and are left out of the tally.
                if (x < 15 && y < 15)
                    moves.insert({dx, dy});
            }
    }
    // Itself, right, below and both all occur.
    EXPECT_EQ(moves.size(), 4u);
}

TEST(MaskEffects, SprayIsRepeatableFromASeedAndStaysInTheMask)
{
    Rows in(9, std::vector<int>(11));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 11; ++x)
            in[std::size_t(y)][std::size_t(x)] = (x * 37 + y * 11) % 256;
    TIAMask a, b;
    setMask(a, in);
    setMask(b, in);
    // Two generators with the same seed, because a shared one would already have been advanced by
    // the first spray when the second began.
    Random ra(99), rb(99);
    a.SprayMask(100, ra);
    b.SprayMask(100, rb);
    EXPECT_EQ(maskRows(a), maskRows(b));
    EXPECT_NE(maskRows(a), in);
}

TEST(MaskEffects, BlurWeightsOfTheStrength)
{
    // Pixel 2 is 0 among 255s (its blurred value is 204); pixel 8 is 255
    // among 0s (blurred 51). One row: the rows above and below repeat it.
    const Rows in = {{255, 255, 0, 255, 255, 0, 0, 0, 255, 0, 0}};
    // The weight is strength * 255 / 100 with halves going to the even number, and the results fit
    // (old * (256 - weight) + blurred * weight) div 256. At strength 50, pixel 8 gives (255 * 128
    // + 51 * 128) / 256 = 153. At 100 the same formula would turn pixel 2 into 204 * 255 / 256 =
    // 203, which is why full weight is a case of its own.
    struct { int strength, weight, pixel2, pixel8; } cases[] = {
        {10, 26, 20, 234},  // 25.5 rounds to the even 26
        {30, 76, 60, 194},  // 76.5 -> 76
        {50, 128, 102, 153},
        {70, 178, 141, 113},
        {90, 230, 183, 71},
        {100, 255, 204, 51}, // full weight takes the blurred value as it is
    };
    for (const auto& c : cases) {
        TIAMask mask;
        setMask(mask, in);
        mask.BlurMask(c.strength);
        EXPECT_EQ(mask.Row(0)[2], c.pixel2) << "strength " << c.strength << " (weight " << c.weight << ")";
        EXPECT_EQ(mask.Row(0)[8], c.pixel8) << "strength " << c.strength << " (weight " << c.weight << ")";
    }
}

// The window is 5 x 5 and positions outside the mask repeat the nearest edge pixel. For the corner
// dot, pixel (0, 0) meets the 255 in 3 * 3 = 9 of 25 samples, giving 91.8 and so 92; its right
// neighbour meets it in 2 * 3 = 6, giving 61. The flat 2 x 2 mask is smaller than the window and
// must still keep its value.
TEST(MaskEffects, FullBlurIsTheRoundedMeanOfTheClampedNeighbourhood)
{
    struct { const char* name; Rows in, out; } cases[] = {
        {"one row, edge values repeated", {{0, 0, 0, 0, 255}}, {{0, 0, 51, 102, 153}}},
        {"corner dot",
         {{255, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
         {{92, 61, 31, 0}, {61, 41, 20, 0}, {31, 20, 10, 0}, {0, 0, 0, 0}}},
        {"flat", {{77, 77}, {77, 77}}, {{77, 77}, {77, 77}}},
    };
    for (const auto& c : cases) {
        TIAMask mask;
        setMask(mask, c.in);
        mask.BlurMask(100);
        EXPECT_EQ(maskRows(mask), c.out) << c.name;
    }
}

TEST(MaskAssign, CopiesQualitySizeAndData)
{
    TIAMask source;
    source.SetQuality(0);
    setMask(source, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}});
    TIAMask copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Quality(), 0);
    EXPECT_EQ(maskRows(copy), maskRows(source));
    // A write to the copy must not show in the source, so the two masks may not share their pixel
    // storage.
    copy.Row(0)[0] = 99;
    EXPECT_EQ(source.Row(0)[0], 1);
}

} // namespace
