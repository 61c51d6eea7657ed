/*
 * Checks where PlaceWatermark puts a box of w x h in a picture of W x H. Positions 1 to 9 are
 * fixed anchors, tested against a table; other values draw a place from the generator passed in,
 * tested by range, by coverage and by the order of the draws. The seeds are fixed, so a failure
 * repeats on each run.
 */
#include "orvane/engine/Watermark.h"

#include <gtest/gtest.h>

#include <set>

using namespace orvane;

namespace {

TEST(WatermarkPlacement, AnchoredPositions)
{
    // The anchors run row by row: (posit - 1) mod 3 selects left, centre or right, and (posit - 1)
    // div 3 selects top, middle or bottom. Position 8 is thus bottom centre: x = (640 - 200) div 2
    // = 220, y = 480 - 40 = 440.
    struct { int W, H, w, h, posit, x, y; } cases[] = {
        // 640 x 480 with a 200 x 40 box (shadow included)
        {640, 480, 200, 40, 1, 0, 0},
        {640, 480, 200, 40, 2, 220, 0},
        {640, 480, 200, 40, 3, 440, 0},
        {640, 480, 200, 40, 4, 0, 220},
        {640, 480, 200, 40, 5, 220, 220},
        {640, 480, 200, 40, 6, 440, 220},
        {640, 480, 200, 40, 7, 0, 440},
        {640, 480, 200, 40, 8, 220, 440},
        {640, 480, 200, 40, 9, 440, 440},
        // W - w = 7: 7 div 2 = 3
        {107, 57, 100, 50, 5, 3, 3},
        // Larger than the picture: negative places, div truncating toward zero
        {100, 50, 107, 57, 5, -3, -3},
        {100, 50, 107, 57, 9, -7, -7},
        {100, 50, 107, 57, 3, -7, 0},
        {100, 50, 107, 57, 8, -3, -7},
        {100, 50, 107, 57, 1, 0, 0},
    };
    for (const auto& c : cases) {
        textfx::Random random;
        EXPECT_EQ(PlaceWatermark(c.W, c.H, c.w, c.h, c.posit, random), QPoint(c.x, c.y))
            << c.W << "x" << c.H << " box " << c.w << "x" << c.h << " position " << c.posit;
    }
}

TEST(WatermarkPlacement, RandomPositionsStayInRange)
{
    // 0 and anything outside 0..9 place at random in 0..W-w-1 and 0..H-h-1.
    for (int posit : {0, -1, 10}) {
        std::set<int> xs, ys;
        textfx::Random random;
        // Adding 100 keeps the seed positive for -1, and each position gets its own sequence.
        random.seed(std::uint32_t(posit + 100));
        for (int i = 0; i < 400; ++i) {
            const QPoint p = PlaceWatermark(30, 12, 20, 8, posit, random);
            ASSERT_TRUE(p.x() >= 0 && p.x() <= 9 && p.y() >= 0 && p.y() <= 3) << p.x() << "," << p.y();
            xs.insert(p.x());
            ys.insert(p.y());
        }
        // The free space is 30 - 20 = 10 by 12 - 8 = 4, so 10 and 4 distinct values mean that each
        // allowed place was reached.
        EXPECT_EQ(xs.size(), 10u) << posit;
        EXPECT_EQ(ys.size(), 4u) << posit;
    }
}

TEST(WatermarkPlacement, RandomEdgeRanges)
{
    struct { int W, H, w, h; } cases[] = {
        {50, 40, 50, 10},   // exactly as wide: x is 0
        {50, 40, 10, 40},   // exactly as tall: y is 0
        {50, 40, 80, 90},   // larger: 0 rather than a negative place
    };
    // An axis with no room to spare must give 0 whatever the seed, while the other axis may still
    // vary.
    for (const auto& c : cases)
        for (std::uint32_t seed = 1; seed < 50; ++seed) {
            textfx::Random random;
            random.seed(seed);
            const QPoint p = PlaceWatermark(c.W, c.H, c.w, c.h, 0, random);
            if (c.w >= c.W) {
                ASSERT_EQ(p.x(), 0);
            }
            if (c.h >= c.H) {
                ASSERT_EQ(p.y(), 0);
            }
            ASSERT_GE(p.x(), 0);
            ASSERT_GE(p.y(), 0);
        }
}

TEST(WatermarkPlacement, XIsDrawnBeforeY)
{
    for (std::uint32_t seed : {3u, 1000u, 65537u}) {
        textfx::Random random, same;
        random.seed(seed);
        same.seed(seed);
        // An empty box leaves a range of 1000 on both axes, matching the two next(1000) calls on
        // the twin generator below.
        const QPoint p = PlaceWatermark(1000, 1000, 0, 0, 0, random);
        const int first = same.next(1000);
        const int second = same.next(1000);
        EXPECT_EQ(p, QPoint(first, second)) << seed;
        // If both draws were equal, swapping x and y would go unnoticed.
        EXPECT_NE(first, second) << seed;
    }
}

} // namespace
