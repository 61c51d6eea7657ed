/*
 * Checks picture geometry on small images and selection rectangles: turning, mirroring, cutting
 * out and pasting pixels, rounding a selection to whole pixels and dragging its handles.
 * numberedPicture supplies the source images, and expected results come from coordinate formulas,
 * hand-worked tables or operations that cancel themselves out. The tests share no state, so they
 * can run in any order.
 */
#include "EditorTestSupport.h"

#include "lumifix/PictureOps.h"

#include <gtest/gtest.h>

using namespace lumifix;
using lumifixtest::numberedPicture;

TEST(PictureOps, RotateMovesEveryPixelClockwise)
{
    const QImage src = numberedPicture(5, 3);
    // The old height becomes the width, and source (x, y) lands at (height - 1 - y, x). The top
    // left pixel (0, 0) of this 5 by 3 picture therefore goes to (2, 0), the top right.
    const QImage out = rotatedClockwise(src);
    ASSERT_EQ(out.size(), QSize(3, 5));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(out.pixel(3 - 1 - y, x), src.pixel(x, y)) << x << "," << y;
}

TEST(PictureOps, FlipsMirrorEveryPixel)
{
    const QImage src = numberedPicture(4, 3);
    const QImage v = flippedVertically(src), h = flippedHorizontally(src);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            ASSERT_EQ(v.pixel(x, 3 - 1 - y), src.pixel(x, y));
            ASSERT_EQ(h.pixel(4 - 1 - x, y), src.pixel(x, y));
        }
}

TEST(PictureOps, FourRotationsAndTwoFlipsRestore)
{
    const QImage src = numberedPicture(7, 4);
    QImage r = src;
    for (int i = 0; i < 4; ++i)
        r = rotatedClockwise(r);
    EXPECT_EQ(r, src);
    EXPECT_EQ(flippedVertically(flippedVertically(src)), src);
    EXPECT_EQ(flippedHorizontally(flippedHorizontally(src)), src);
    EXPECT_TRUE(rotatedClockwise(QImage()).isNull());
}

TEST(PictureOps, CommandRectRoundsEveryEdgeUp)
{
    struct Case {
        SelRect in;
        QRect out;
    };
    // Sizes are differences of the rounded edges. 10.2 and 30.1 become 11 and 31, so the width is
    // 20; 10.5 and 10.2 both become 11, so the width is 0 and not negative.
    const Case cases[] = {
        {{10, 20, 30, 40}, QRect(10, 20, 20, 20)},
        {{10.2, 20.9, 30.1, 40.5}, QRect(11, 21, 20, 20)},
        {{10.0, 5.5, 10.0, 5.5}, QRect(10, 6, 0, 0)},  // empty stays empty
        {{10.5, 5.0, 10.2, 9.0}, QRect(11, 5, 0, 4)},  // right below left after rounding: width 0
        {{0.0, 0.0, 0.01, 0.99}, QRect(0, 0, 1, 1)},
    };
    for (const auto& c : cases) {
        const QRect r = commandRect(c.in);
        EXPECT_EQ(r.topLeft(), c.out.topLeft()) << c.in.left << " " << c.in.top;
        EXPECT_EQ(r.size(), c.out.size()) << c.in.left << " " << c.in.top;
    }
}

TEST(PictureOps, NormalizeOrdersTheCorners)
{
    // The two axes are ordered independently: this case swaps both pairs, the next one only top
    // and bottom.
    EXPECT_EQ(NormalizeSelRect({30, 40, 10, 20}), (SelRect{10, 20, 30, 40}));
    EXPECT_EQ(NormalizeSelRect({10, 40, 30, 20}), (SelRect{10, 20, 30, 40}));
}

TEST(PictureOps, CopyRegionIsExactAndTransparentOutsideThePicture)
{
    const QImage src = numberedPicture(6, 5);
    const QImage inside = copyRegion(src, QRect(1, 2, 3, 2));
    EXPECT_EQ(inside, src.copy(1, 2, 3, 2));

    // Only 2 by 2 pixels of this request lie inside the 6 by 5 picture, yet the result keeps the
    // requested size. Its pixel (2, 0) would be source (6, 3), past the right edge, and (0, 2)
    // would be (4, 5), below the last row.
    const QImage over = copyRegion(src, QRect(4, 3, 4, 4));
    ASSERT_EQ(over.size(), QSize(4, 4));
    EXPECT_EQ(over.pixel(0, 0), src.pixel(4, 3));
    EXPECT_EQ(over.pixel(1, 1), src.pixel(5, 4));
    EXPECT_EQ(over.pixel(2, 0), 0u);
    EXPECT_EQ(over.pixel(0, 2), 0u);
    EXPECT_TRUE(copyRegion(src, QRect(2, 2, 0, 3)).isNull());
}

TEST(PictureOps, ReplaceRegionWritesAlphaAndClips)
{
    QImage pic = numberedPicture(6, 5);
    const QImage before = pic.copy();
    QImage patch(4, 4, QImage::Format_ARGB32);
    // Alpha 0 tells replacing from blending, since blending this patch over the picture would
    // change nothing. ARGB32 is not premultiplied, so the colour 1, 2, 3 survives at alpha 0.
    patch.fill(qRgba(1, 2, 3, 0));
    replaceRegion(pic, patch, QPoint(4, 3));
    ASSERT_EQ(pic.size(), QSize(6, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool covered = x >= 4 && y >= 3;
            ASSERT_EQ(pic.pixel(x, y), covered ? qRgba(1, 2, 3, 0) : before.pixel(x, y)) << x << "," << y;
        }
    replaceRegion(pic, patch, QPoint(-10, -10));  // entirely outside: nothing
    EXPECT_EQ(pic.pixel(0, 0), before.pixel(0, 0));
}

TEST(SelectionLayer, ResizingByHandlesKeepsTheMinimumSize)
{
    using D = SelectionLayer::Drag;
    const SelRect s{20, 20, 60, 50};
    struct Case {
        D drag;
        double dx, dy;
        SelRect out;
    };
    // The dragged edge stops 10 units short of the opposite one, which never moves. Left + 100
    // would reach 120 but is held at 60 - 10 = 50. Corners limit each axis separately: BottomLeft
    // is held at 50 while its bottom still follows to 51. Move shifts all four edges and keeps the
    // size.
    const Case cases[] = {
        {D::Move, 5.5, -3, {25.5, 17, 65.5, 47}},
        {D::Right, -100, 0, {20, 20, 30, 50}},
        {D::Left, 100, 0, {50, 20, 60, 50}},
        {D::Top, 0, 100, {20, 40, 60, 50}},
        {D::Bottom, 0, -100, {20, 20, 60, 30}},
        {D::TopLeft, -5, -6, {15, 14, 60, 50}},
        {D::BottomRight, 3, 4, {20, 20, 63, 54}},
        {D::BottomLeft, 35, 1, {50, 20, 60, 51}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectionLayer::dragged(s, c.drag, c.dx, c.dy), c.out) << int(c.drag);
}
