/*
 * Checks text watermarks by comparing pictures pixel by pixel before and after DrawTextWatermark.
 * greyPicture and textSettings build the input, markBox works out the box the text should take,
 * and changedBox finds where pixels really changed. The tests go through font, opacity, place,
 * inputs that draw nothing, changes of pixel format, a palette PNG written and read back, an
 * oversized text, and masks reused within a run. Each drawing call takes a WatermarkPass, which
 * holds a random generator and may point to a run's stored masks.
 */
#include "orvane/engine/Watermark.h"
#include "imaging/PictureIO.h"
#include "orvane/textfx/uFont.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace orvane;

namespace {

WorkingPicture greyPicture(int w, int h, int v)
{
    WorkingPicture p;
    p.image = QImage(w, h, QImage::Format_RGB888);
    p.image.fill(QColor(v, v, v));
    p.params.width = w;
    p.params.height = h;
    return p;
}

JobSettings textSettings(int trans, int angle = 0, int posit = 9)
{
    JobSettings s;
    s.WatermarkChecked = true;
    s.WmType = 0;
    s.WmText = QStringLiteral("Orvane Photo");
    s.FontName = QStringLiteral("Arial");
    s.FontSize = 28;
    s.FontStyle = FontBold;
    s.FontColor = 16777215;
    s.WmTrans = trans;
    s.WmAngle = angle;
    s.WmPosit = posit;
    return s;
}

// The box the renderer reports for the watermark set-up, measured the way a
// caller of the renderer does.
QSize markBox(const JobSettings& s, const QString& text)
{
    QImage scratch(1, 1, QImage::Format_RGB888);
    textfx::PictureCanvas canvas(&scratch);
    canvas.font = watermarkFont(s);
    textfx::TIAFontEx font(&canvas);
    // Quality, angle and shadow have to match the set-up used for drawing, or the placement test
    // would check against another box.
    font.SetQuality(0);
    font.Effect().SetAngle(s.WmAngle);
    font.Effect().Shadow().SetEnabled(true);
    font.Effect().Shadow().SetOffsetX(2);
    font.Effect().Shadow().SetOffsetY(2);
    return font.TextExtent(text);
}

// Adds a 1 x 1 rectangle for each differing pixel, which gives the smallest rectangle around all
// changes. Equal pictures give a null rectangle. The loops run over the size of before, so after
// must be at least as large.
QRect changedBox(const QImage& before, const QImage& after)
{
    QRect box;
    // In RGB32 the top byte is fixed at 255, so a pixel compares as one number whatever format it
    // came from, and a difference in alpha alone does not count.
    const QImage a = before.convertToFormat(QImage::Format_RGB32), b = after.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (ra[x] != rb[x])
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

TEST(TextWatermark, FontOfTheSettings)
{
    JobSettings s = textSettings(100);
    s.FontStyle = FontItalic | FontUnderline | FontStrikeOut;
    s.FontColor = 255;
    const textfx::CanvasFont font = watermarkFont(s);
    EXPECT_EQ(font.height, 37);  // 28 pt at 96 per inch
    EXPECT_EQ(font.weight, 400);
    EXPECT_TRUE(font.italic && font.underline && font.strikeOut);
    EXPECT_EQ(font.color, 255);
    EXPECT_EQ(font.orientation, 0);
    s.FontStyle = FontBold;
    EXPECT_EQ(watermarkFont(s).weight, 700);
}

// Exact blending at WmTrans 60 would give 200 * 0.7 = 140 for the shadow and 200 + 55 * 0.6 = 233
// for the text. The expected 141 and 232 come from whole-number arithmetic, so this test also
// fixes the rounding.
TEST(TextWatermark, OpacityOfTextAndHalfOpaqueBlackShadow)
{
    WatermarkPass pass;
    // On grey 200, white text and the black shadow at fully covered pixels:
    // WmTrans 100: shadow e = 127 gives 100, text 255 (also over the shadow).
    // WmTrans 60: shadow at 30 % gives 141, text at 60 % gives 232, text over shadow 208.
    struct { int trans, shadowOnly, textOnly, both; } cases[] = {
        {100, 100, 255, 255},
        {60, 141, 232, 208},
    };
    for (const auto& c : cases) {
        WorkingPicture picture = greyPicture(320, 200, 200);
        const JobSettings s = textSettings(c.trans, 0, 5);
        DrawTextWatermark(picture, s, QStringLiteral("/x/y.jpg"), pass);
        ASSERT_EQ(picture.image.format(), QImage::Format_RGB888);
        std::map<int, int> counts;
        int lo = 255, hi = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const QRgb p = picture.image.pixel(x, y);
                ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
                // Smooth letter edges may give values in between, but none may be darker than the
                // full shadow or lighter than the full text, which is what lo and hi catch.
                if (qRed(p) != 200) {
                    ++counts[qRed(p)];
                    lo = std::min(lo, qRed(p));
                    hi = std::max(hi, qRed(p));
                }
            }
        EXPECT_EQ(lo, c.shadowOnly) << c.trans;
        EXPECT_EQ(hi, c.textOnly) << c.trans;
        // At WmTrans 60 the value for text over shadow lies between lo and hi, so only its count
        // can show it.
        EXPECT_GT(counts[c.shadowOnly], 20) << c.trans;
        EXPECT_GT(counts[c.textOnly], 20) << c.trans;
        EXPECT_GT(counts[c.both], 5) << c.trans;
    }
}

TEST(TextWatermark, PlacedByTheRendererBox)
{
    WatermarkPass pass;
    const int angles[] = {0, 30, 90, -45};
    const int positions[] = {9, 1, 5, 7};
    for (int angle : angles)
        for (int posit : positions) {
            WorkingPicture picture = greyPicture(640, 480, 90);
            const QImage before = picture.image.copy();
            const JobSettings s = textSettings(100, angle, posit);
            DrawTextWatermark(picture, s, QString(), pass);
            // The text holds no macro, so the setting is also the drawn text. With a macro the box
            // would have to be measured from the expanded text.
            const QSize box = markBox(s, s.WmText);
            textfx::Random unused;
            const QPoint at = PlaceWatermark(640, 480, box.width(), box.height(), posit, unused);
            const QRect changed = changedBox(before, picture.image);
            ASSERT_FALSE(changed.isEmpty()) << angle;
            EXPECT_TRUE(QRect(at, box).contains(changed)) << "angle " << angle << " position " << posit;
            // Upright, the ink reaches close to the corner it is anchored to.
            if (posit == 9 && angle == 0) {
                // right() is the last changed column, 639 at most, so it must be 628 or more; the
                // last changed row must likewise be 468 or more.
                EXPECT_GE(changed.right(), 640 - 12);
                EXPECT_GE(changed.bottom(), 480 - 12);
            }
            if (angle == 90) {
                EXPECT_GT(box.height(), 3 * box.width());
            }
        }
}

TEST(TextWatermark, NothingToDrawLeavesThePicture)
{
    WatermarkPass pass;
    struct { const char* text; int trans; } cases[] = {
        {"Visible", 0},                // WmTrans 0
        {"", 100},                      // empty text
        {"{$ED}{$EC}", 100},            // EXIF texts of a picture without EXIF
    };
    for (const auto& c : cases) {
        WorkingPicture picture = greyPicture(200, 100, 120);
        const QImage before = picture.image.copy();
        JobSettings s = textSettings(c.trans);
        s.WmText = QString::fromUtf8(c.text);
        DrawTextWatermark(picture, s, QStringLiteral("/p.jpg"), pass);
        // QImage equality covers size and format too, so even a conversion without any ink would
        // fail here.
        EXPECT_EQ(picture.image, before) << c.text;
    }
}

TEST(TextWatermark, BlackAndWhiteBecomesTrueColourAndAlphaStays)
{
    WatermarkPass pass;
    WorkingPicture mono;
    mono.image = QImage(200, 120, QImage::Format_Mono);
    mono.image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Index 0 is black, so the black shadow cannot show on this picture. White text at half
    // opacity turns into grey, which two colours cannot hold.
    mono.image.fill(0);
    mono.params.bitsPerSample = 1;
    mono.params.samplesPerPixel = 1;
    DrawTextWatermark(mono, textSettings(50, 0, 5), QString(), pass);
    EXPECT_EQ(mono.image.format(), QImage::Format_RGB888);
    // The parameters have to follow the image from 1 x 1 to 8 x 3 bits, because the writer is
    // given both together.
    EXPECT_EQ(mono.params.bitsPerSample, 8);
    EXPECT_EQ(mono.params.samplesPerPixel, 3);
    int grey = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const int v = qRed(mono.image.pixel(x, y));
            grey += v > 0 && v < 255;
        }
    EXPECT_GT(grey, 100);

    WorkingPicture alpha;
    alpha.image = QImage(200, 120, QImage::Format_ARGB32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            alpha.image.setPixel(x, y, qRgba(10, 20, 30, (x + y) % 256));
    const QImage before = alpha.image.copy();
    DrawTextWatermark(alpha, textSettings(100, 0, 5), QString(), pass);
    ASSERT_EQ(alpha.image.format(), QImage::Format_ARGB32);
    int changed = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            ASSERT_EQ(qAlpha(alpha.image.pixel(x, y)), qAlpha(before.pixel(x, y))) << x << "," << y;
            changed += alpha.image.pixel(x, y) != before.pixel(x, y);
        }
    EXPECT_GT(changed, 100);
}

namespace {

// A 1-bit palette PNG of one flat colour whose palette has the given entries.
QByteArray onePalettePng(int w, int h, const QList<QRgb>& palette)
{
    auto crc = [](const QByteArray& bytes) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (const char ch : bytes) {
            c ^= std::uint8_t(ch);
            // 0u - (c & 1u) is all ones for a set low bit and zero otherwise, so the polynomial is
            // mixed in without a branch.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    auto u32 = [](std::uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* type, const QByteArray& data) {
        // The checksum covers type and data, while the length counts the data alone.
        const QByteArray body = QByteArray(type) + data;
        png += u32(std::uint32_t(data.size())) + body + u32(crc(body));
    };
    // The length 5 is needed because the bytes hold zeros, at which a plain C string would end.
    // They say 1 bit a sample, colour type 3 for a palette, and zero for compression, filter and
    // interlace.
    chunk("IHDR", u32(std::uint32_t(w)) + u32(std::uint32_t(h)) + QByteArray("\x01\x03\x00\x00\x00", 5));
    QByteArray entries;
    for (const QRgb c : palette)
        entries.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    chunk("PLTE", entries);
    // A row is one filter byte and the pixels packed eight to a byte: 1 + 30 = 31 bytes for a
    // width of 240, or 3720 for 120 rows.
    const QByteArray rows = QByteArray(h * (1 + (w + 7) / 8), '\0'); // filter 0, index 0 everywhere
    chunk("IDAT", qCompress(rows).mid(4));                              // the zlib stream without Qt's length
    chunk("IEND", {});
    return png;
}

} // namespace

// The white mark with its black shadow needs colours that a palette of one or two entries cannot
// offer, yet the flat blue must come through drawing, writing and reading unchanged.
TEST(TextWatermark, APaletteOfOneOrTwoColoursKeepsItsColours)
{
    const QRgb blue = qRgb(0x33, 0x66, 0xCC);
    testsupport::TempDir dir;
    for (const QList<QRgb>& palette : {QList<QRgb>{blue}, QList<QRgb>{blue, qRgb(255, 255, 255)}}) {
        SCOPED_TRACE(palette.size());
        const QString source = dir.file(QStringLiteral("flat%1.png").arg(palette.size()));
        ASSERT_TRUE(testsupport::writeBytes(source, onePalettePng(240, 120, palette)));
        WorkingPicture p = imaging::readPicture(source);
        ASSERT_EQ(p.image.pixel(0, 0) | 0xFF000000u, blue);
        WatermarkPass pass;
        DrawTextWatermark(p, textSettings(100, 0, 5), QString(), pass);
        const QString written = dir.file(QStringLiteral("marked%1.png").arg(palette.size()));
        ASSERT_TRUE(imaging::writePicture(p.image, p.params, written));
        const QImage back = imaging::readPicture(written).image;
        EXPECT_EQ(back.pixel(0, 0) | 0xFF000000u, blue);
        EXPECT_EQ(back.pixel(239, 119) | 0xFF000000u, blue);
        EXPECT_FALSE(changedBox(p.image, back).isValid()) << "the mark is written as drawn";
    }
}

// At 1638 pt the letters are 1638 * 96 / 72 = 2184 pixels high, and there are 200 of them. The
// error has to come before the first pixel of the picture is changed.
TEST(TextWatermark, TooLargeIsAnErrorAndLosesNothing)
{
    WatermarkPass pass;
    WorkingPicture picture = greyPicture(300, 200, 10);
    const QImage before = picture.image.copy();
    JobSettings s = textSettings(100);
    s.FontSize = 1638;
    s.WmText = QString(200, QLatin1Char('W'));
    EXPECT_THROW(DrawTextWatermark(picture, s, QString(), pass), std::runtime_error);
    EXPECT_EQ(picture.image, before);
}

// A run keeps the masks it draws. Pictures marked through the run's context
// must be those marked without it, while the text (through a macro), the
// font, the angle, the colour and the opacity change between them.
TEST(TextWatermark, KeptMasksGiveTheSamePixels)
{
    struct { int angle, size, trans, colour; bool italic; const char* path; } cases[] = {
        {0, 28, 70, 16777215, false, "/a/one.jpg"},
        {0, 28, 70, 16777215, false, "/a/two.jpg"},  // another expanded text
        {0, 28, 70, 16777215, false, "/a/one.jpg"},  // the first one again
        {30, 28, 70, 16777215, false, "/a/one.jpg"},
        {0, 20, 70, 16777215, false, "/a/one.jpg"},
        {0, 28, 70, 255, false, "/a/one.jpg"},       // colour and opacity are not part of the mask
        {0, 28, 40, 16777215, false, "/a/one.jpg"},
        {0, 28, 70, 16777215, true, "/a/one.jpg"},
    };
    WatermarkContext run(5);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        // Odd pictures take position 0, even ones 9. Picture 5 shares a mask with picture 0 in
        // spite of this, so the place cannot be part of what identifies a mask.
        JobSettings s = textSettings(c.trans, c.angle, i % 2 ? 0 : 9);
        s.WmText = QStringLiteral("\u00a9 Orvane {$FU}");
        s.FontSize = c.size;
        s.FontColor = c.colour;
        if (c.italic)
            s.FontStyle |= FontItalic;
        WorkingPicture kept, drawn;
        kept.image = drawn.image = testsupport::makePhotoLike(420, 260, unsigned(i + 3));
        WatermarkPass withMasks = run.forPicture(i);
        // The null pointer stands for no stored masks, so the text is drawn afresh. The generator
        // has the same seed 5 and picture number as the run's, which keeps random choices equal on
        // both sides.
        WatermarkPass without{textfx::Random::forPosition(5, i), nullptr};
        DrawTextWatermark(kept, s, QString::fromLatin1(c.path), withMasks);
        DrawTextWatermark(drawn, s, QString::fromLatin1(c.path), without);
        EXPECT_EQ(kept.image, drawn.image) << "picture " << i;
        // Two unmarked pictures would be equal as well, so this makes sure that a mark was drawn.
        EXPECT_NE(kept.image, testsupport::makePhotoLike(420, 260, unsigned(i + 3))) << "picture " << i;
    }
    // Two texts, then a new angle, size and slant: five drawings for eight pictures.
    EXPECT_EQ(run.masks().size(), 5u);
}

// Real watermarks on a photo-like picture; with ORVANE_SAVE_WATERMARKS set to
// a folder they are also written there as PNG for a look.
TEST(TextWatermark, PhotoAtSeveralAngles)
{
    WatermarkPass pass;
    const QString saveDir = qEnvironmentVariable("ORVANE_SAVE_WATERMARKS");
    for (int angle : {0, 30, 90}) {
        WorkingPicture picture;
        picture.image = testsupport::makePhotoLike(480, 320, 7);
        const QImage before = picture.image.copy();
        JobSettings s = textSettings(70, angle, angle == 90 ? 6 : 9);
        s.WmText = QStringLiteral("© Orvane {$FU}");
        DrawTextWatermark(picture, s, QStringLiteral("/p/beach.jpg"), pass);
        const QRect changed = changedBox(before, picture.image);
        // This is the area of the box around all changes, not a count of changed pixels.
        EXPECT_GT(changed.width() * changed.height(), 1000) << angle;
        if (!saveDir.isEmpty())
            picture.image.save(QDir(saveDir).filePath(QStringLiteral("text_%1.png").arg(angle)));
    }
}

} // namespace
