/*
 * Checks the geometry of resizing, cropping and changing the resolution of a working picture.
 * ResampleTargetSize works out a size from the picture, the requested box and a type number, and
 * ResampleToSize applies it; CropToSize cuts or pads to an exact size, and ApplyNewDPI scales so
 * that the printed size is kept. The tests compare pixels as well as sizes, and check that params
 * follows the image. They also hold the rule that a refused request leaves the picture as it was.
 */
#include "orvane/engine/Resampler.h"
#include "orvane/engine/ResizeGeometry.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// Each pixel names its own coordinates (up to 4095 x 4095).
QImage coded(int w, int h, QImage::Format format = QImage::Format_RGB888)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // Red and green take the low 8 bits of x and y, blue the high 4 bits of each. Pixel (1000,
    // 300) gets red 232, green 44 and blue 3 * 16 + 1 = 49. Alpha stays within 100 to 199, so in
    // ARGB32 no source pixel can pass for the opaque white padding.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8), 100 + (x + y) % 100));
    return img.convertToFormat(format);
}

WorkingPicture picture(QImage img)
{
    WorkingPicture pic;
    // The size must be read before the move below, which takes the data out of img.
    pic.params.width = img.width();
    pic.params.height = img.height();
    pic.image = std::move(img);
    return pic;
}

} // namespace

TEST(ResizeGeometry, TargetSizeRules)
{
    struct Case {
        int w, h, W, H, type;
        QSize expected;
    };
    // Type 0 takes both numbers as they are, type 1 fits the height and ignores W, type 2 fits the
    // width and ignores H. Type 3 fits into the box, turned to match a portrait picture. For
    // 1920x1080 at height 480, type 1 gives 480 * 1920 / 1080 = 853.3, cut to 853. Where the
    // derived side comes out as 0, as in 5 * 100 / 1000, the picture's own side is kept.
    const Case cases[] = {
        {4000, 3000, 640, 480, 3, {640, 480}},
        {3000, 4000, 640, 480, 3, {480, 640}},   // box turned
        {1000, 1000, 640, 480, 3, {480, 480}},   // 53-bit arithmetic would give 479
        {1920, 1080, 640, 480, 3, {640, 360}},
        {100, 100, 640, 480, 3, {480, 480}},     // enlarged
        {640, 480, 640, 480, 3, {640, 480}},     // already the box
        {1920, 1080, 1234, 480, 1, {853, 480}},
        {3000, 4000, 640, 777, 2, {640, 853}},
        {1920, 1080, 640, 480, 0, {640, 480}},   // distorted
        {5, 1000, 640, 100, 1, {5, 100}},        // width computes to 0 and stays
        {1000, 5, 100, 640, 2, {100, 5}},
        {1920, 1080, 640, 480, -1, {640, 360}},  // no choice counts as type 3
        {1920, 1080, 640, 480, 6, {1920, 1080}}, // any other value keeps the size
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResampleTargetSize(c.w, c.h, c.W, c.H, c.type), c.expected)
            << c.w << "x" << c.h << " into " << c.W << "x" << c.H << " type " << c.type;
}

// "Long side" and "Percentage" take the width field alone; "Do not enlarge
// smaller pictures" keeps every side from growing, under every type.
TEST(ResizeGeometry, LongSidePercentageAndNoEnlarging)
{
    struct Case {
        int w, h, W, H, type;
        bool noEnlarge;
        QSize expected;
    };
    // Type 4 reads W as the long side and type 5 as a percentage; H plays no part in either. At 50
    // percent 333 gives 166.5, cut to 166, and a side that would reach 0 becomes 1. With
    // noEnlarge, the types that keep the aspect return the picture's own size, while type 0 limits
    // each side separately.
    const Case cases[] = {
        {4000, 3000, 800, 100, 4, false, {800, 600}},
        {3000, 4000, 800, 100, 4, false, {600, 800}},   // portrait: the height is the long side
        {1000, 1000, 300, 100, 4, false, {300, 300}},
        {20000, 3, 100, 100, 4, false, {100, 1}},       // the short side never vanishes
        {200, 100, 1000, 100, 4, false, {1000, 500}},   // enlarged
        {200, 100, 1000, 100, 4, true, {200, 100}},     // ... unless asked not to
        {4000, 3000, 25, 9999, 5, false, {1000, 750}},
        {333, 101, 50, 2, 5, false, {166, 50}},         // cut toward zero
        {3, 3, 10, 2, 5, false, {1, 1}},
        {100, 80, 250, 2, 5, false, {250, 200}},
        {100, 80, 250, 2, 5, true, {100, 80}},
        {100, 80, 640, 480, 3, true, {100, 80}},
        {1920, 1080, 640, 480, 3, true, {640, 360}},    // reducing is not touched
        {100, 80, 640, 480, 1, true, {100, 80}},
        {500, 80, 640, 40, 0, true, {500, 40}},         // exact size: each side at most the picture's
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResampleTargetSize(c.w, c.h, c.W, c.H, c.type, c.noEnlarge), c.expected)
            << c.w << "x" << c.h << " with " << c.W << "x" << c.H << " type " << c.type << " no enlarging "
            << c.noEnlarge;

    // A picture kept at its size keeps its pixels exactly.
    WorkingPicture small = picture(testsupport::makePhotoLike(120, 90));
    const QImage before = small.image;
    // Keeping the size is a success and returns true, unlike the refusals tested below.
    ASSERT_TRUE(ResampleToSize(small, 640, 480, 3, 5, true));
    EXPECT_EQ(small.image, before);
}

TEST(ResizeGeometry, ResampleToSizeResizesAndRecordsTheSize)
{
    struct Case {
        QSize source;
        int W, H, type, filter;
        QSize expected;
        QImage::Format format;
    };
    const Case cases[] = {
        {{1920, 1080}, 640, 480, 3, 7, {640, 360}, QImage::Format_RGB888},
        {{300, 400}, 640, 480, 3, 5, {480, 640}, QImage::Format_RGB888},  // turned box, enlarged
        {{1000, 1000}, 640, 480, 3, -1, {480, 480}, QImage::Format_RGB888},  // no filter choice: the box kernel
        {{200, 150}, 64, 48, 0, 0, {64, 48}, QImage::Format_RGB888},
    };
    for (const Case& c : cases) {
        WorkingPicture pic = picture(testsupport::makePhotoLike(c.source.width(), c.source.height()));
        ASSERT_TRUE(ResampleToSize(pic, c.W, c.H, c.type, c.filter));
        EXPECT_EQ(pic.image.size(), c.expected);
        EXPECT_EQ(pic.image.format(), c.format);
        EXPECT_EQ(QSize(pic.params.width, pic.params.height), c.expected);
    }
    // A missing filter choice uses "Nearest(recommend)".
    WorkingPicture a = picture(testsupport::makePhotoLike(300, 200));
    WorkingPicture b = a;
    ASSERT_TRUE(ResampleToSize(a, 90, 60, 0, -1));
    ASSERT_TRUE(ResampleToSize(b, 90, 60, 0, 7));
    EXPECT_EQ(a.image, b.image);
}

TEST(ResizeGeometry, RefusalsLeaveThePictureUntouched)
{
    const WorkingPicture original = picture(testsupport::makePhotoLike(120, 80));
    struct Case {
        const char* what;
        int W, H;
    };
    // Each size is tried with both ResampleToSize and CropToSize, which share these limits. The
    // last one would need 8.1 billion pixels.
    const Case cases[] = {{"width below 2", 1, 300}, {"height below 2", 300, 0}, {"beyond the pixel limit", 90000, 90000}};
    for (const Case& c : cases) {
        WorkingPicture pic = original;
        EXPECT_FALSE(ResampleToSize(pic, c.W, c.H, 0, 5)) << c.what;
        EXPECT_EQ(pic.image, original.image) << c.what;
        EXPECT_EQ(pic.params.width, 120);
        pic = original;
        EXPECT_FALSE(CropToSize(pic, c.W, c.H, 1, 1)) << c.what;
        EXPECT_EQ(pic.image, original.image) << c.what;
        EXPECT_EQ(pic.params.height, 80);
    }
    // Kept aspect: a tiny height turns into a width beyond every limit.
    WorkingPicture pic = original;
    pic.image = testsupport::makePhotoLike(60000, 2);
    const QImage before = pic.image;
    // Both requested numbers pass by themselves, but type 1 derives a width of 60000 * 30000 / 2 =
    // 900 million. The limit therefore has to be checked on the computed size, not just on the
    // request.
    EXPECT_FALSE(ResampleToSize(pic, 2, 30000, 1, 5));
    EXPECT_EQ(pic.image, before);
}

TEST(ResizeGeometry, CropKeepsOrPlacesTheAlignedBand)
{
    struct Case {
        QSize source;
        int align, valign;
        QPoint srcOffset;  // first kept source pixel (when cutting)
        QPoint dstOffset;  // where the source lands (when extending)
    };
    // Each axis is handled by itself: a longer source is cut, a shorter one padded. Centred on
    // 640x480, a 1000 wide source loses (1000 - 640) / 2 = 180 columns on the left, and a 300 wide
    // one starts at (640 - 300) / 2 = 170.
    const Case cases[] = {
        {{1000, 800}, 1, 2, {180, 320}, {0, 0}},     // Center, Bottom
        {{300, 200}, 1, 2, {0, 0}, {170, 280}},      // placed on white
        {{1000, 800}, -1, -1, {0, 0}, {0, 0}},       // no choice counts as Left, Top
        {{1000, 800}, 2, 0, {360, 0}, {0, 0}},       // Right, Top
        {{1000, 200}, 2, 1, {360, 0}, {0, 140}},     // cut one way, pad the other
        {{301, 201}, 1, 1, {0, 0}, {169, 139}},      // odd differences round down
        {{640, 480}, 2, 2, {0, 0}, {0, 0}},          // same size: unchanged
    };
    for (const QImage::Format format : {QImage::Format_RGB888, QImage::Format_ARGB32}) {
        for (const Case& c : cases) {
            const QImage src = coded(c.source.width(), c.source.height(), format);
            WorkingPicture pic = picture(src);
            ASSERT_TRUE(CropToSize(pic, 640, 480, c.align, c.valign));
            ASSERT_EQ(pic.image.size(), QSize(640, 480));
            EXPECT_EQ(pic.image.format(), format);
            EXPECT_EQ(QSize(pic.params.width, pic.params.height), QSize(640, 480));
            int wrong = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    // Maps a result pixel back to the source pixel it should show. In the second
                    // case (170, 280) maps to (0, 0), while (169, 280) maps to x = -1, lies
                    // outside and must be white.
                    const QPoint s = QPoint(x, y) - c.dstOffset + c.srcOffset;
                    const bool inside = s.x() >= 0 && s.y() >= 0 && s.x() < src.width() && s.y() < src.height()
                                        && x >= c.dstOffset.x() && y >= c.dstOffset.y();
                    const QRgb expected = inside ? src.pixel(s) : qRgba(255, 255, 255, 255);
                    wrong += pic.image.pixel(x, y) != expected;
                }
            EXPECT_EQ(wrong, 0) << c.source.width() << "x" << c.source.height() << " align " << c.align << "/"
                                << c.valign << " format " << format;
        }
    }
}

TEST(ResizeGeometry, CropOfBlackAndWhiteStaysBlackAndWhiteAndPadsWithItsWhite)
{
    for (const bool whiteFirst : {true, false}) {
        QImage mono(30, 20, QImage::Format_Mono);
        const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
        mono.setColorTable(whiteFirst ? QList<QRgb>{white, black} : QList<QRgb>{black, white});
        // Both table orders are tried because the padding has to look up which index is white; a
        // fixed index would pad with black in one of the two rounds.
        const uint blackIndex = whiteFirst ? 1 : 0;
        mono.fill(blackIndex);
        mono.setPixel(0, 5, 1 - blackIndex);  // the first kept row starts white
        WorkingPicture pic = picture(mono);
        // Source pixel (0, 5) lands at (20, 0), the one white pixel expected beyond the padding.
        // Column 20 is not on a byte boundary, so the packed bits have to be shifted rather than
        // copied as whole bytes.
        ASSERT_TRUE(CropToSize(pic, 50, 10, 2, 1));  // Right, Middle: pad 20 left, cut 5 from the top
        ASSERT_EQ(pic.image.format(), QImage::Format_Mono);
        ASSERT_EQ(pic.image.size(), QSize(50, 10));
        int wrong = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 50; ++x)
                wrong += pic.image.pixel(x, y)
                         != ((x < 20 || (x == 20 && y == 0)) ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 255));
        EXPECT_EQ(wrong, 0) << "white first: " << whiteFirst;
    }
}

TEST(ResizeGeometry, ApplyNewDpiKeepsThePrintedSize)
{
    struct Case {
        QSize size;
        int dpiX, dpiY, newDpi;
        QSize expectedSize;
        int expectedDpiX, expectedDpiY;
    };
    // The scale is newDpi / dpiY, and the horizontal resolution is scaled along: 72 / 150 = 0.48
    // turns 300 dpi into 144, and 600 / 300 and 288 / 144 are both 2 inches. The height is rounded
    // first and the width follows from it by the aspect: 10x5 at scale 0.5 gives height 2 and
    // width 2 * 10 / 5 = 4, not 5.
    const Case cases[] = {
        {{3000, 2000}, 300, 300, 72, {720, 480}, 72, 72},
        {{600, 300}, 300, 150, 72, {288, 144}, 144, 72},  // unequal resolutions keep their ratio
        {{10, 5}, 96, 2, 1, {4, 2}, 48, 1},               // height 2.5 rounds to the even 2
        {{14, 7}, 96, 2, 1, {8, 4}, 48, 1},               // height 3.5 rounds to the even 4
        {{200, 100}, 72, 72, 72, {200, 100}, 72, 72},
    };
    for (const Case& c : cases) {
        WorkingPicture pic = picture(testsupport::makePhotoLike(c.size.width(), c.size.height()));
        pic.params.dpiX = c.dpiX;
        pic.params.dpiY = c.dpiY;
        ApplyNewDPI(pic, c.newDpi);
        EXPECT_EQ(pic.image.size(), c.expectedSize) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(QSize(pic.params.width, pic.params.height), c.expectedSize);
        EXPECT_EQ(pic.params.dpiX, c.expectedDpiX);
        EXPECT_EQ(pic.params.dpiY, c.expectedDpiY);
    }
}

TEST(ResizeGeometry, ApplyNewDpiUsesTheTriangleKernel)
{
    const QImage src = testsupport::makePhotoLike(300, 200, 9);
    WorkingPicture pic = picture(src);
    pic.params.dpiX = pic.params.dpiY = 300;
    ApplyNewDPI(pic, 72);
    EXPECT_EQ(pic.image, resampleImage(src, 72, 48, int(ResampleFilter::Triangle)));
}

TEST(ResizeGeometry, ApplyNewDpiLeavesAPictureWithoutResolutionAlone)
{
    // One missing value is enough to leave everything alone, including the resolution that is set;
    // the new 72 is not written either.
    for (const QPoint dpi : {QPoint(0, 0), QPoint(300, 0), QPoint(0, 300)}) {
        WorkingPicture pic = picture(testsupport::makePhotoLike(300, 200));
        pic.params.dpiX = dpi.x();
        pic.params.dpiY = dpi.y();
        const QImage before = pic.image;
        ApplyNewDPI(pic, 72);
        EXPECT_EQ(pic.image, before);
        EXPECT_EQ(pic.params.dpiX, dpi.x());
        EXPECT_EQ(pic.params.dpiY, dpi.y());
        EXPECT_EQ(pic.params.width, 300);
    }
}

TEST(ResizeGeometry, ApplyNewDpiRefusesASizeBeyondTheLimitsAndKeepsThePicture)
{
    WorkingPicture pic = picture(testsupport::makePhotoLike(400, 300));
    pic.params.dpiX = pic.params.dpiY = 1;
    const QImage before = pic.image;
    // Going from 1 to 999 dpi would make 399600 x 299700 pixels. Here the refusal is an exception,
    // not the false that ResampleToSize returns, and it must come before the image or its
    // resolution is changed.
    EXPECT_THROW(ApplyNewDPI(pic, 999), ResampleError);
    EXPECT_EQ(pic.image, before);
    EXPECT_EQ(pic.params.dpiY, 1);
}
