/*
 * Tests the reduction of pictures to palettes: exact palettes when the colours fit, quantised ones
 * when they do not, ordered dithering to black and white, a separate entry for transparency, and
 * octree palettes with error diffusion. The helpers make pictures with a known number of colours
 * and turn indexed results back into RGB, so that results can be compared pixel by pixel with the
 * source. Where no exact result exists, the tests check limits, nearest entries and mean errors.
 * The last one follows a photo through reduction, GIF writing and reading.
 */
#include "imaging/Quantize.h"
#include "imaging/PictureIO.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>
#include <cmath>

using namespace imaging;

namespace {

// A picture made of `count` distinct colours in stripes and blocks.
QImage fewColours(int width, int height, int count)
{
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* p = img.scanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            // Stripes three pixels wide, shifted by seven colours from one row to the next.
            const int k = (x / 3 + y * 7) % count;
            p[0] = uchar((k * 37) & 0xFF);
            p[1] = uchar((k * 91 + 13) & 0xFF);
            // Blue is the colour's own number, so up to 256 colours are certain to differ whatever
            // red and green wrap around to.
            p[2] = uchar(k);
        }
    }
    return img;
}

// Alpha is forced to 255, so pixels that differ in alpha alone count as one colour and the set can
// be compared with a palette of opaque entries.
QSet<QRgb> coloursOf(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> set;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            set.insert(line[x] | 0xFF000000u);
    }
    return set;
}

// Undoes the indexing. The indices lie row after row without padding, at y * width + x, whereas
// the rows of a QImage may be padded, so each output row is fetched anew.
QImage expand(const IndexedPicture& ip)
{
    QImage img(ip.width, ip.height, QImage::Format_RGB888);
    for (int y = 0; y < ip.height; ++y) {
        uchar* p = img.scanLine(y);
        for (int x = 0; x < ip.width; ++x, p += 3) {
            const QRgb c = ip.palette[ip.indices[std::size_t(y) * std::size_t(ip.width) + std::size_t(x)]];
            p[0] = uchar(qRed(c));
            p[1] = uchar(qGreen(c));
            p[2] = uchar(qBlue(c));
        }
    }
    return img;
}

// The squared distance is enough for comparing and needs no root. Its largest value, 3 * 255 * 255
// = 195075, fits an int easily.
int distance2(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

// Goes through RGB so that it does not matter which index of the Mono table is white. Looking at
// the red byte alone is enough for a picture of pure black and white.
double whiteFraction(const QImage& mono)
{
    const QImage rgb = mono.convertToFormat(QImage::Format_RGB888);
    long long white = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* p = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            white += p[3 * x] == 255;
    }
    return double(white) / (double(rgb.width()) * rgb.height());
}

} // namespace

TEST(Quantize, PaletteIsExactWhenThePictureHasFewEnoughColours)
{
    struct Case {
        const char* name;
        QImage picture;
        int maxColors;
    };
    QImage mono(33, 9, QImage::Format_Mono);
    // White is index 0 here, the reverse of the table that ditherToMono gives, so code that takes
    // the bits for brightness would invert the picture. The 33 pixels of a row also leave its last
    // byte mostly unused.
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    for (int x = 0; x < 33; x += 2)
        mono.setPixel(x, 4, 1);
    QImage indexed(20, 10, QImage::Format_Indexed8);
    // Four entries but a limit of 3: the result can be exact only if the table is not simply
    // copied.
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(7, 7, 7), qRgb(9, 9, 9)});
    for (int y = 0; y < 10; ++y)
        std::fill_n(indexed.scanLine(y), 20, uchar(y % 3)); // the fourth entry is never used
    // One pixel in each row, on the diagonal, then loses its alpha but keeps its colour, and the
    // limit of 12 leaves no room for a thirteenth entry.
    QImage argb = fewColours(40, 30, 12).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y) // alpha must not make colours distinct
        reinterpret_cast<QRgb*>(argb.scanLine(y))[y] &= 0x00FFFFFFu;
    // Apart from the constant picture, each case has exactly as many colours as it is allowed, so
    // one entry too many would already spoil it.
    const Case cases[] = {
        {"constant", fewColours(50, 40, 1), 2},
        {"two colours in two", fewColours(50, 40, 2), 2},
        {"16 in 16", fewColours(64, 64, 16), 16},
        {"256 in 256", fewColours(256, 64, 256), 256},
        {"mono", mono, 2},
        {"indexed, unused entry left out", indexed, 3},
        {"argb", argb, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexedPicture ip = toIndexed(c.picture, c.maxColors);
        EXPECT_TRUE(ip.exact);
        EXPECT_LE(ip.palette.size(), c.maxColors);
        // Compared as sets because the order of the palette is left open.
        EXPECT_EQ(QSet<QRgb>(ip.palette.begin(), ip.palette.end()), coloursOf(c.picture));
        EXPECT_EQ(testsupport::maxChannelDiff(expand(ip), c.picture.convertToFormat(QImage::Format_RGB888)), 0);
    }
}

TEST(Quantize, QuantisedPaletteNeverExceedsTheLimitAndMapsToTheNearestEntry)
{
    const QImage photo = testsupport::makePhotoLike(120, 90, 7);
    double previousError = 1e9;
    // The sizes must rise, because each round's error has to be below that of the round before.
    // The starting value of 1e9 lets the first round pass.
    for (int n : {2, 4, 16, 64, 256}) {
        SCOPED_TRACE(n);
        const IndexedPicture ip = toIndexed(photo, n);
        EXPECT_FALSE(ip.exact);
        ASSERT_FALSE(ip.palette.isEmpty());
        EXPECT_LE(ip.palette.size(), n);
        ASSERT_EQ(ip.indices.size(), std::size_t(120 * 90));
        // Every pixel went to a nearest entry (brute force over the palette).
        for (int y = 0; y < photo.height(); ++y) {
            const uchar* p = photo.constScanLine(y);
            for (int x = 0; x < photo.width(); ++x, p += 3) {
                const QRgb c = qRgb(p[0], p[1], p[2]);
                const int chosen = ip.indices[std::size_t(y) * 120 + std::size_t(x)];
                // Has to stop the test here, since the index is used on the palette just below.
                ASSERT_LT(chosen, ip.palette.size());
                int best = INT_MAX;
                for (QRgb e : ip.palette)
                    best = std::min(best, distance2(c, e));
                // Compares distances and not indices: two entries may be equally near, and either
                // is then right.
                ASSERT_EQ(distance2(c, ip.palette[chosen]), best) << x << "," << y;
            }
        }
        // More colours, closer picture.
        const double error = testsupport::meanChannelDiff(expand(ip), photo);
        EXPECT_LT(error, previousError);
        previousError = error;
    }
    EXPECT_LT(previousError, 4.0); // 256 colours of a smooth photo are hard to tell apart
}

TEST(Quantize, ReducedPictureIsIndexedExactlyAgain)
{
    const QImage photo = testsupport::makePhotoLike(160, 100, 3);
    for (int n : {2, 8, 16, 256}) {
        SCOPED_TRACE(n);
        // Reducing and then indexing is how a picture reaches a palette format, so the second step
        // must find at most n colours and lose nothing more.
        const QImage reduced = reduceColors(photo, n);
        EXPECT_EQ(reduced.format(), QImage::Format_RGB888);
        EXPECT_LE(coloursOf(reduced).size(), n);
        const IndexedPicture again = toIndexed(reduced, n);
        EXPECT_TRUE(again.exact);
        EXPECT_EQ(testsupport::maxChannelDiff(expand(again), reduced), 0);
        // Indexing the photo directly must choose the same colours as reduceColors, pixel for
        // pixel.
        EXPECT_EQ(testsupport::maxChannelDiff(expand(toIndexed(photo, n)), reduced), 0);
    }
    // ARGB32 keeps its alpha, only colours are reduced; Mono is left alone.
    QImage argb = photo.convertToFormat(QImage::Format_ARGB32);
    // Row 5, column 9: the pixel read back below as pixel(9, 5).
    reinterpret_cast<QRgb*>(argb.scanLine(5))[9] = qRgba(10, 20, 30, 77);
    const QImage reducedArgb = reduceColors(argb, 16);
    ASSERT_EQ(reducedArgb.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(reducedArgb.pixel(9, 5)), 77);
    EXPECT_LE(coloursOf(reducedArgb).size(), 16);
    const QImage mono = ditherToMono(photo);
    EXPECT_EQ(reduceColors(mono, 16), mono);
}

TEST(Quantize, ConstantPictureStaysConstant)
{
    QImage flat(37, 23, QImage::Format_RGB888);
    flat.fill(QColor(91, 140, 203));
    for (int n : {2, 16, 256})
        EXPECT_EQ(testsupport::maxChannelDiff(reduceColors(flat, n), flat), 0) << n;
    const IndexedPicture ip = toIndexed(flat, 4);
    // Four entries were allowed, but one colour must give one entry, with no near duplicates.
    ASSERT_EQ(ip.palette.size(), 1);
    EXPECT_EQ(ip.palette[0], qRgb(91, 140, 203));
    // With the exact colour in the palette there is no error to pass on, so diffusion must not add
    // any noise.
    const QImage octree = mapFloydSteinberg(flat, octreePalette(flat, 236));
    EXPECT_EQ(testsupport::maxChannelDiff(octree, flat), 0);
    QImage black(19, 19, QImage::Format_RGB888), white(19, 19, QImage::Format_RGB888);
    black.fill(Qt::black);
    white.fill(Qt::white);
    // Exact comparison of doubles is fine here: the fraction is 0 / 361 for black and 361 / 361
    // for white.
    EXPECT_EQ(whiteFraction(ditherToMono(black)), 0.0);
    EXPECT_EQ(whiteFraction(ditherToMono(white)), 1.0);
}

TEST(Quantize, OrderedDitherFollowsTheGreyLevel)
{
    // Level 64, for example, asks for 64 / 255 = 0.251 white; 16 of the 64 places in a tile give
    // 0.25, well within the allowed 1 / 64 = 0.0156.
    for (int level : {32, 64, 128, 192, 230}) {
        SCOPED_TRACE(level);
        QImage grey(64, 64, QImage::Format_RGB888);
        grey.fill(QColor(level, level, level));
        const QImage mono = ditherToMono(grey);
        ASSERT_EQ(mono.format(), QImage::Format_Mono);
        ASSERT_EQ(mono.colorTable(), (QVector<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
        // Within one level of the 64 the matrix has.
        EXPECT_NEAR(whiteFraction(mono), level / 255.0, 1.0 / 64 + 1e-9);
        // Ordered, not random: an 8 x 8 tile repeats.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(mono.pixelIndex(x, y), mono.pixelIndex(x % 8, y % 8));
    }
    // A Mono picture with white as 0 keeps its look in the black = 0 palette.
    QImage mono(20, 5, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    // A single black pixel, away from the edges and off centre, shows a mirrored picture as well
    // as an inverted one.
    mono.setPixel(3, 2, 1);
    const QImage normalised = ditherToMono(mono);
    EXPECT_EQ(normalised.colorTable()[0], qRgb(0, 0, 0));
    // Compared by colour, because the indices themselves have to be swapped.
    EXPECT_EQ(testsupport::maxChannelDiff(normalised, mono), 0);
}

TEST(Quantize, TransparentPixelsGetAnEntryOfTheirOwn)
{
    QImage argb = fewColours(30, 20, 7).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 5; ++x)
            reinterpret_cast<QRgb*>(argb.scanLine(y))[x] = qRgba(0, 0, 0, x * 40); // 0..160: four below 128
    // Seven colours and the opaque black of the left columns: eight, plus transparency.
    const IndexedPicture ip = toIndexedWithTransparency(argb, 9, 128);
    ASSERT_GE(ip.transparentIndex, 0);
    // A full palette of nine: no colour was merged and no entry was spent twice.
    EXPECT_EQ(ip.palette.size(), 9);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const QRgb c = reinterpret_cast<const QRgb*>(argb.constScanLine(y))[x];
            const int index = ip.indices[std::size_t(y) * 30 + std::size_t(x)];
            // The first four columns have alpha 0, 40, 80 and 120 and must share the transparent
            // entry. Column 4 has 160 and counts as opaque; its alpha is masked out before its
            // black is compared with the palette.
            if (qAlpha(c) < 128)
                ASSERT_EQ(index, ip.transparentIndex) << x << "," << y;
            else
                ASSERT_EQ(ip.palette[index] & 0xFFFFFFu, c & 0xFFFFFFu) << x << "," << y;
        }
    // Too many opaque colours for the entries left: quantised, still within the limit.
    const IndexedPicture few = toIndexedWithTransparency(argb, 4, 128);
    EXPECT_LE(few.palette.size(), 4);
    // The transparent entry comes last, after the colours, which have at most three places here.
    EXPECT_EQ(few.transparentIndex, few.palette.size() - 1);
    // Without transparent pixels it is plain toIndexed.
    EXPECT_EQ(toIndexedWithTransparency(fewColours(9, 9, 3).convertToFormat(QImage::Format_ARGB32), 4).transparentIndex,
              -1);
}

TEST(Quantize, OctreePaletteAndErrorDiffusionKeepTheColours)
{
    // Few colours: the octree at full resolution finds them exactly.
    const QImage few = fewColours(50, 30, 20);
    const QVector<QRgb> exact = octreePalette(few, 236);
    EXPECT_EQ(QSet<QRgb>(exact.begin(), exact.end()), coloursOf(few));
    // Each pixel finds its own colour in the palette, so no error is spread to its neighbours.
    EXPECT_EQ(testsupport::maxChannelDiff(mapFloydSteinberg(few, exact), few), 0);

    const QImage photo = testsupport::makePhotoLike(200, 150, 11);
    const QVector<QRgb> palette = octreePalette(photo, 236);
    EXPECT_LE(palette.size(), 236);
    EXPECT_GT(palette.size(), 100); // a photo fills most of the palette
    const QImage mapped = mapFloydSteinberg(photo, palette);
    ASSERT_EQ(mapped.format(), QImage::Format_Indexed8);
    // The order must be kept too, as the indices refer to it.
    EXPECT_EQ(mapped.colorTable(), palette);
    EXPECT_LT(testsupport::meanChannelDiff(mapped, photo), 6.0);

    // Diffusion keeps the mean: 50 % grey over black and white comes out half white.
    QImage grey(64, 64, QImage::Format_RGB888);
    grey.fill(QColor(128, 128, 128));
    // Black is index 0 and white index 1, so adding up the indices below counts the white pixels.
    const QImage dithered = mapFloydSteinberg(grey, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    long long white = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            white += dithered.pixelIndex(x, y);
    // 128 / 255 of the 4096 pixels is 2056; the tolerance of 0.02 allows about 82 more or fewer.
    EXPECT_NEAR(double(white) / (64 * 64), 128.0 / 255, 0.02);
}

// A photo written as a 256-colour GIF, as the run writes it: colours reduced
// once, the writer's palette then exact, and the file read back close to the
// source (peak signal-to-noise ratio of at least 36 dB).
TEST(Quantize, PhotoAsGifOf256ColoursKeepsItsQuality)
{
    for (unsigned seed : {1u, 5u, 9u}) {
        SCOPED_TRACE(seed);
        const QImage photo = testsupport::makePhotoLike(640, 360, seed);
        const QImage reduced = reduceColors(photo, 256);
        EXPECT_LE(coloursOf(reduced).size(), 256);
        EncodingParams params;
        // One sample of 8 bits per pixel asks for a palette picture of up to 256 colours.
        params.bitsPerSample = 8;
        params.samplesPerPixel = 1;
        const QByteArray gif = encodePicture(reduced, params, FileType::GIF);
        const DecodedPicture back = decodePicture(
            Span{reinterpret_cast<const unsigned char*>(gif.constData()), std::size_t(gif.size())}, QStringLiteral("a.gif"),
            ReadScope::Orvane, false);
        // GIF compression loses nothing, so once the colours fit the palette the file must give
        // back exactly the reduced picture. The loss measured below therefore comes from
        // reduceColors alone, and reduced can stand in for the picture read back.
        EXPECT_EQ(back.image.convertToFormat(QImage::Format_RGB888), reduced);
        double sum = 0;
        // Goes row by row over three bytes a pixel, which leaves out any padding at the end of the
        // rows.
        for (int y = 0; y < photo.height(); ++y) {
            const uchar* p = photo.constScanLine(y);
            const uchar* q = reduced.constScanLine(y);
            for (int i = 0; i < 3 * photo.width(); ++i)
                sum += double(p[i] - q[i]) * double(p[i] - q[i]);
        }
        // The divisor is the mean squared error per channel. 36 dB corresponds to 65025 / 10^3.6,
        // about 16.3, or a typical error of 4 levels out of 255.
        const double psnr = 10 * std::log10(255.0 * 255.0 / (sum / (3.0 * photo.width() * photo.height())));
        EXPECT_GE(psnr, 36.0);
    }
}
