// Turning a picture upright by its EXIF Orientation value, and reading and
// patching that value in an EXIF block.
#include "ModernCodecTestSupport.h"

#include "imaging/Metadata.h"
#include "imaging/Orientation.h"

using namespace imaging;

namespace {

// Where the stored pixel at row r, column c of a w x h picture is shown, by
// the meaning of each value: which side row 0 and column 0 are shown on.
QPoint shownAt(int orientation, int r, int c, int w, int h)
{
    switch (orientation) {
    case 2: return {w - 1 - c, r};          // top, right
    case 3: return {w - 1 - c, h - 1 - r};  // bottom, right
    case 4: return {c, h - 1 - r};          // bottom, left
    case 5: return {r, c};                  // left, top
    case 6: return {h - 1 - r, c};          // right, top
    case 7: return {h - 1 - r, w - 1 - c};  // right, bottom
    case 8: return {r, w - 1 - c};          // left, bottom
    default: return {c, r};
    }
}

} // namespace

TEST(Orientation, EveryValueShowsEachPixelWhereItsMeaningSays)
{
    const int w = 3, h = 2;
    QImage stored(w, h, QImage::Format_RGB888);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            stored.setPixel(c, r, qRgb(40 * c, 100 * r, 7));
    for (int o = 0; o <= 9; ++o) {
        const QImage shown = orientedUpright(stored, o);
        EXPECT_EQ(shown.format(), QImage::Format_RGB888) << o;
        EXPECT_EQ(shown.size(), orientationSwapsSides(o) ? QSize(h, w) : QSize(w, h)) << o;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                EXPECT_EQ(shown.pixel(shownAt(o, r, c, w, h)), stored.pixel(c, r)) << o << " " << r << " " << c;
    }
}

TEST(Orientation, ExifValueIsReadAndPatchedInPlace)
{
    for (int o = 1; o <= 8; ++o) {
        const QByteArray block = testsupport::exifWithOrientationTag(o);
        EXPECT_EQ(exifOrientation(block), o);
        const QByteArray upright = exifWithOrientation(block, 1);
        EXPECT_EQ(exifOrientation(upright), 1);
        EXPECT_EQ(upright.size(), block.size());
        EXPECT_EQ(upright.mid(upright.size() - 8), block.mid(block.size() - 8)) << "nothing else changes";
        const QByteArray prefixed = QByteArrayLiteral("Exif\0\0") + block;
        EXPECT_EQ(exifWithOrientation(prefixed, 1), QByteArrayLiteral("Exif\0\0") + upright);
    }
    EXPECT_EQ(exifOrientation(QByteArray("II*\0\x08\0\0\0\0\0", 10)), 0) << "no tag";
    EXPECT_EQ(exifOrientation(QByteArray("garbage")), 0);
    EXPECT_EQ(exifWithOrientation(QByteArray("garbage"), 1), QByteArray("garbage"));
}
