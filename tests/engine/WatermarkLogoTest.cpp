/*
 * Checks how a logo is loaded, has its background colour removed and is blended into a picture. A
 * LogoPicture keeps the picture as read from the file beside a prepared copy, and
 * DrawLogoWatermark blends the logo into a WorkingPicture as the JobSettings direct. The expected
 * pixels are exact, worked out by hand from the blend and placement arithmetic. The tests draw at
 * positions 1 to 9, which are fixed places, so the random generator they pass along does not
 * affect the results.
 */
#include "orvane/engine/ProgramFolder.h"
#include "orvane/engine/Watermark.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace orvane;

namespace {

// The picture has no alpha channel, and its params stay at their defaults.
WorkingPicture rgbPicture(int w, int h, QRgb colour)
{
    WorkingPicture p;
    p.image = QImage(w, h, QImage::Format_RGB888);
    p.image.fill(QColor(colour));
    return p;
}

// The background removal options keep their defaults here, so a test that wants removal must set
// them itself.
JobSettings logoSettings(int trans, int posit)
{
    JobSettings s;
    s.WatermarkChecked = true;
    s.WmType = 1;
    s.WmTrans = trans;
    s.WmPosit = posit;
    return s;
}

QImage logoOf(int w, int h, QRgb argb)
{
    QImage logo(w, h, QImage::Format_ARGB32);
    logo.fill(argb);
    return logo;
}

// Removal compares red, green and blue exactly and ignores alpha: the half-transparent white goes
// too, while a pixel one step off white stays. A removed pixel keeps its colour and only its alpha
// becomes 0.
TEST(LogoBackground, RemovedWithoutToleranceFromTheFileContents)
{
    QImage file(4, 1, QImage::Format_ARGB32);
    file.setPixel(0, 0, qRgba(255, 255, 255, 255));
    file.setPixel(1, 0, qRgba(255, 255, 254, 255));  // one step off white
    file.setPixel(2, 0, qRgba(0, 0, 0, 255));
    file.setPixel(3, 0, qRgba(255, 255, 255, 128));
    LogoPicture logo;
    logo.setFilePicture(file);

    // The steps share one LogoPicture and their order matters, because each starts from the state
    // the previous one left. The key has red in the low byte, the reverse of QRgb: 16777215 is
    // white, and the last key has blue 254, so it matches only the second pixel.
    struct { bool remove; int key; QRgb expected[4]; } steps[] = {
        {true, 16777215, {qRgba(255, 255, 255, 0), qRgba(255, 255, 254, 255), qRgba(0, 0, 0, 255), qRgba(255, 255, 255, 0)}},
        // Off again: the white shows at once, without reading the file.
        {false, 16777215, {qRgba(255, 255, 255, 255), qRgba(255, 255, 254, 255), qRgba(0, 0, 0, 255), qRgba(255, 255, 255, 128)}},
        // Another key starts from the file, not from the last result.
        {true, 0, {qRgba(255, 255, 255, 255), qRgba(255, 255, 254, 255), qRgba(0, 0, 0, 0), qRgba(255, 255, 255, 128)}},
        // blue * 65536 + green * 256 + red
        {true, 254 * 65536 + 255 * 256 + 255, {qRgba(255, 255, 255, 255), qRgba(255, 255, 254, 0), qRgba(0, 0, 0, 255), qRgba(255, 255, 255, 128)}},
    };
    for (const auto& step : steps) {
        // Taken before the prepared copy is updated, so it must follow the options passed in and
        // not those of the previous step.
        const QImage composing = logo.composingPicture(step.remove, step.key);
        logo.applyBackgroundRemoval(step.remove, step.key);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(logo.LogoBitmap().pixel(x, 0), step.expected[x]) << step.remove << " " << step.key << " " << x;
            EXPECT_EQ(composing.pixel(x, 0), step.expected[x]) << step.remove << " " << step.key << " " << x;
        }
        // The file's picture must survive each step unchanged, or switching removal off could not
        // bring the pixels back.
        EXPECT_EQ(logo.fileBitmap(), file);
    }
}

TEST(LogoWatermark, MasterAlphaAndSourceOver)
{
    textfx::Random random;
    // v + (s - v) * a / 255 rounded, a = alpha * (WmTrans * 255 div 100) / 255 rounded
    struct { int trans; QRgb logo; QRgb out; } cases[] = {
        {100, qRgba(255, 10, 0, 255), qRgb(255, 10, 0)},   // replaces the pixel
        {0, qRgba(255, 10, 0, 255), qRgb(0, 100, 200)},     // changes nothing
        {50, qRgba(255, 255, 255, 255), qRgb(127, 177, 227)}, // m = 127
        {80, qRgba(0, 0, 0, 255), qRgb(0, 20, 40)},         // m = 204
        {100, qRgba(255, 0, 0, 128), qRgb(128, 50, 100)},   // the logo's own alpha
        {100, qRgba(255, 0, 0, 0), qRgb(0, 100, 200)},      // transparent logo pixel
    };
    // Worked through for WmTrans 50: m = 12750 div 100 = 127 and a = 127 for an opaque logo. Red
    // becomes 0 + 255 * 127 / 255 = 127, green 100 + 155 * 127 / 255 = 177, and blue 200 + 55 *
    // 127 / 255 = 227.
    for (const auto& c : cases) {
        LogoPicture logo;
        logo.setFilePicture(logoOf(3, 2, c.logo));
        WorkingPicture picture = rgbPicture(9, 7, qRgb(0, 100, 200));
        EXPECT_TRUE(DrawLogoWatermark(picture, logoSettings(c.trans, 5), logo, random));
        ASSERT_EQ(picture.image.format(), QImage::Format_RGB888);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                // Position 5 centres the 3 x 2 logo in 9 x 7: x starts at (9 - 3) div 2 = 3 and y
                // at (7 - 2) div 2 = 2. Pixels outside that box must keep the background colour.
                const bool inside = x >= 3 && x < 6 && y >= 2 && y < 4;
                ASSERT_EQ(picture.image.pixel(x, y), inside ? c.out : qRgb(0, 100, 200))
                    << "WmTrans " << c.trans << " at " << x << "," << y;
            }
    }
}

TEST(LogoWatermark, LargerThanThePictureIsClipped)
{
    textfx::Random random;
    // A logo of distinct pixels so the picture shows which part landed.
    QImage big(12, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            big.setPixel(x, y, qRgba(20 * x, 20 * y, 7, 255));
    LogoPicture logo;
    logo.setFilePicture(big);
    // The origin is where the logo's top left corner falls in the 5 x 4 picture. Position 9 gives
    // 5 - 12 = -7 and 4 - 10 = -6; position 5 halves these, truncating toward zero, to -3 and -3.
    struct { int posit; QPoint origin; } cases[] = {
        {1, {0, 0}},     // clipped right and bottom
        {9, {-7, -6}},   // starts at negative coordinates, clipped left and top
        {5, {-3, -3}},
    };
    for (const auto& c : cases) {
        WorkingPicture picture = rgbPicture(5, 4, qRgb(1, 1, 1));
        ASSERT_TRUE(DrawLogoWatermark(picture, logoSettings(100, c.posit), logo, random));
        // The logo is opaque and covers the whole picture in each case, so no background may
        // remain. At position 9 picture pixel (0, 0) shows logo pixel (7, 6), coloured (140, 120,
        // 7).
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(picture.image.pixel(x, y), big.pixel(x - c.origin.x(), y - c.origin.y()))
                    << "position " << c.posit << " at " << x << "," << y;
    }
}

TEST(LogoWatermark, PictureKinds)
{
    textfx::Random random;
    LogoPicture logo;
    logo.setFilePicture(logoOf(4, 4, qRgba(255, 0, 0, 255)));

    // On a picture with alpha the logo replaces the colour but the picture's own alpha of 90
    // stays, even under an opaque logo.
    WorkingPicture alpha;
    alpha.image = QImage(6, 6, QImage::Format_ARGB32);
    alpha.image.fill(qRgba(0, 0, 255, 90));
    ASSERT_TRUE(DrawLogoWatermark(alpha, logoSettings(100, 1), logo, random));
    ASSERT_EQ(alpha.image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(alpha.image.pixel(0, 0), qRgba(255, 0, 0, 90));
    EXPECT_EQ(alpha.image.pixel(5, 5), qRgba(0, 0, 255, 90));

    // A two-colour picture cannot hold the red logo, so drawing turns it into RGB888, and the
    // params must follow to 24 bits per pixel.
    WorkingPicture mono;
    mono.image = QImage(6, 6, QImage::Format_Mono);
    mono.image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // For an indexed image fill takes a table index, so 1 means white here.
    mono.image.fill(1);
    mono.params.bitsPerSample = 1;
    mono.params.samplesPerPixel = 1;
    ASSERT_TRUE(DrawLogoWatermark(mono, logoSettings(100, 9), logo, random));
    EXPECT_EQ(mono.image.format(), QImage::Format_RGB888);
    EXPECT_EQ(mono.params.bitsPerSample * mono.params.samplesPerPixel, 24);
    // Position 9 puts the 4 x 4 logo at 6 - 4 = 2, covering 2 to 5 on both axes; (0, 0) lies
    // outside it.
    EXPECT_EQ(mono.image.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(mono.image.pixel(0, 0), qRgb(255, 255, 255));

    // No logo read yet composes nothing; no picture is a failure.
    WorkingPicture plain = rgbPicture(5, 5, qRgb(3, 4, 5));
    // A deep copy, so drawing into plain cannot change the picture it is compared with.
    const QImage before = plain.image.copy();
    EXPECT_TRUE(DrawLogoWatermark(plain, logoSettings(100, 1), LogoPicture(), random));
    EXPECT_EQ(plain.image, before);
    WorkingPicture none;
    EXPECT_FALSE(DrawLogoWatermark(none, logoSettings(100, 1), logo, random));
}

TEST(LogoWatermark, OptionsOfTheMomentApply)
{
    textfx::Random random;
    // The logo was last prepared without removal; the settings ask for it.
    LogoPicture logo;
    logo.setFilePicture(logoOf(2, 2, qRgba(255, 255, 255, 255)));
    WorkingPicture picture = rgbPicture(4, 4, qRgb(0, 0, 0));
    JobSettings s = logoSettings(100, 1);
    s.RemoveBgChecked = true;
    s.WmBgColor = 16777215;
    ASSERT_TRUE(DrawLogoWatermark(picture, s, logo, random));
    // The whole logo is the key colour, so with removal on nothing is drawn and the picture is
    // still black for the second draw.
    EXPECT_EQ(picture.image.pixel(0, 0), qRgb(0, 0, 0));
    s.RemoveBgChecked = false;
    // The same logo object must show its white again, so the first draw may not leave its removal
    // behind.
    ASSERT_TRUE(DrawLogoWatermark(picture, s, logo, random));
    EXPECT_EQ(picture.image.pixel(0, 0), qRgb(255, 255, 255));
}

// Failure comes in two forms: a missing file, a folder or an empty path returns false, while a
// file that exists but holds no readable picture throws std::runtime_error. In both, the logo
// loaded before stays in place.
TEST(LoadLogo, MissingOrUnreadableFilesKeepThePreviousLogo)
{
    testsupport::TempDir dir;
    LogoPicture logo;
    logo.setFilePicture(logoOf(3, 3, qRgba(1, 2, 3, 255)));
    const QImage previous = logo.fileBitmap();

    EXPECT_FALSE(logo.LoadLogo(dir.file(QStringLiteral("nothing-here.png"))));
    EXPECT_FALSE(logo.LoadLogo(dir.path()));
    EXPECT_FALSE(logo.LoadLogo(QString()));
    EXPECT_EQ(logo.fileBitmap(), previous);

    const QString damaged = dir.file(QStringLiteral("damaged.png"));
    // The 8-byte PNG signature is followed by 24 bytes of text, 32 in all, so the file starts like
    // a PNG but cannot be decoded.
    ASSERT_TRUE(testsupport::writeBytes(damaged, QByteArray("\x89PNG\r\n\x1a\n but then nothing useful", 32)));
    const QString text = dir.file(QStringLiteral("notes.png"));
    ASSERT_TRUE(testsupport::writeBytes(text, QByteArray("just some words, no picture")));
    for (const QString& path : {damaged, text}) {
        try {
            logo.LoadLogo(path);
            // Reached only if LoadLogo returned at all, whether true or false: for these files it
            // has to throw.
            ADD_FAILURE() << path.toStdString() << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_GT(std::strlen(e.what()), 10u);
        }
        EXPECT_EQ(logo.fileBitmap(), previous);
    }
}

TEST(LoadLogo, PngWithTransparency)
{
    testsupport::TempDir dir;
    QImage made(6, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            made.setPixel(x, y, qRgba(40 * x, 60 * y, 200, x == 0 ? 0 : 50 * y + 100));
    const QString path = dir.file(QStringLiteral("logo.png"));
    ASSERT_TRUE(made.save(path));
    LogoPicture logo;
    ASSERT_TRUE(logo.LoadLogo(path));
    ASSERT_EQ(logo.LogoBitmap().size(), made.size());
    // Column 0 is fully transparent and is left out here, because only its alpha is required to
    // survive loading, not the colour behind it. The other columns have alpha 100 to 250 by row
    // and must match exactly.
    for (int y = 0; y < 4; ++y)
        for (int x = 1; x < 6; ++x)
            EXPECT_EQ(logo.LogoBitmap().pixel(x, y), made.pixel(x, y)) << x << "," << y;
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(qAlpha(logo.LogoBitmap().pixel(0, y)), 0);
}

// The default logo shipped in Data/ reads, has see-through and solid parts,
// and marks a photo; with ORVANE_SAVE_WATERMARKS set the result is kept.
TEST(LoadLogo, DefaultLogoMarksAPhoto)
{
    textfx::Random random;
    const QString path = QStringLiteral(ORVANE_SOURCE_DIR "/data/Data/dontcopy.png");
    LogoPicture logo;
    ASSERT_TRUE(logo.LoadLogo(path));
    int clear = 0, solid = 0;
    for (int y = 0; y < logo.LogoBitmap().height(); ++y)
        for (int x = 0; x < logo.LogoBitmap().width(); ++x) {
            // Faint pixels with alpha 1 to 128 count as neither clear nor solid.
            const int a = qAlpha(logo.LogoBitmap().pixel(x, y));
            clear += a == 0;
            solid += a > 128;
        }
    EXPECT_GT(clear, 100);
    EXPECT_GT(solid, 100);

    WorkingPicture picture;
    picture.image = testsupport::makePhotoLike(480, 320, 3);
    const QImage before = picture.image.copy();
    ASSERT_TRUE(DrawLogoWatermark(picture, logoSettings(80, 9), logo, random));
    EXPECT_GT(testsupport::meanChannelDiff(before, picture.image), 0.5);
    const QString saveDir = qEnvironmentVariable("ORVANE_SAVE_WATERMARKS");
    if (!saveDir.isEmpty())
        picture.image.save(QDir(saveDir).filePath(QStringLiteral("logo.png")));
}

} // namespace
