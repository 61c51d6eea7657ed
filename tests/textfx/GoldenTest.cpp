#include "MaskTestUtil.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvane::textfx;

namespace {

// A ring with a bar through it, its coverage taken from 4 x 4 samples per
// pixel: a shape with soft edges that does not depend on any font.
void drawShape(TIAMask& mask)
{
    const int w = 30, h = 22;
    mask.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const int px = 4 * x + sx - 60, py = 4 * y + sy - 44; // centre (15, 11) in quarter pixels
                    const int r2 = px * px + py * py;
                    const bool ring = r2 <= 40 * 40 && r2 >= 24 * 24;
                    const bool bar = py >= -6 && py < 6 && px > -56 && px < 56;
                    inside += ring || bar;
                }
            mask.Row(y)[x] = std::uint8_t(inside * 255 / 16);
        }
}

QImage background()
{
    QImage picture(48, 36, QImage::Format_RGB888);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x)
            picture.setPixel(x, y, ((x / 6 + y / 6) % 2) ? qRgb(40 + 4 * x, 90, 200 - 5 * y) : qRgb(230, 220, 5 * x));
    return picture;
}

// Shadow, gradient fill and outline through the mask and blend, and what a
// change to the blend arithmetic would alter.
TEST(Golden, ShapeThroughMaskAndBlend)
{
    QImage picture = background();
    PictureCanvas canvas(&picture);
    canvas.brush.style = BrushStyle::Clear;
    TIAFontEx font(&canvas);

    drawShape(font.Mask());
    TIAMask shadow(&font);
    shadow.Assign(font.Mask());
    shadow.BlurMask(60);
    font.Blend().BlendColor(9, 9, shadow, 55, rgbToColor(0, 0, 90));

    font.Effect().Gradual().SetStyle(gsCenterToLR);
    font.Effect().Gradual().SetStartColor(rgbToColor(255, 240, 0));
    font.Effect().Gradual().SetEndColor(rgbToColor(200, 0, 30));
    font.FillGradient();
    font.Blend().BlendBitmap(5, 5, font.Mask(), 85);

    font.Mask().MakeOutline();
    font.Blend().BlendColor(5, 5, font.Mask(), 70, clWhite);

    const QString golden = testsupport::fixturePath(QStringLiteral("textfx/blend_golden.png"));
    if (qEnvironmentVariableIsSet("ORVANE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(picture.save(golden));
        FAIL() << "wrote " << golden.toStdString() << "; look at it, then run again without ORVANE_UPDATE_GOLDEN";
    }
    const QImage expected(golden);
    ASSERT_FALSE(expected.isNull()) << golden.toStdString();
    ASSERT_EQ(expected.size(), picture.size());
    // Integer arithmetic from end to end: the result is exact.
    EXPECT_EQ(testsupport::maxChannelDiff(expected, picture), 0);
}

} // namespace
