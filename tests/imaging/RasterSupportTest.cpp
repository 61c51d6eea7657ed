// The toolkit every codec shares: the route from a picture to what a palette
// writer stores, and the checked allocation of a picture.
#include "RasterCodecTestSupport.h"

#include "imaging/Quantize.h"
#include "imaging/codecs/RasterSupport.h"

#include <set>

using imaging::ImagingError;
using imaging::IndexedPicture;
using imaging::raster::indexedForWriting;
using imaging::raster::newImage;

namespace {

// The colour each pixel is stored as.
QRgb storedAt(const IndexedPicture& ip, int x, int y)
{
    return ip.palette[ip.row(y)[x]] | 0xFF000000u;
}

} // namespace

TEST(RasterSupport, NewImageChecksTheLimitsBeforeAllocating)
{
    const QImage ok = newImage(7, 3, QImage::Format_Mono, "BMP");
    EXPECT_EQ(ok.size(), QSize(7, 3));
    EXPECT_EQ(ok.format(), QImage::Format_Mono);
    struct Case {
        int width, height;
        const char* words;
    } cases[] = {{0, 5, "invalid picture size"}, {5, -1, "invalid picture size"},
                 {1 << 15, (1 << 13) + 1, "too large"}, {1 << 30 | 1, 1, "too large"}};
    for (const Case& c : cases) {
        try {
            newImage(c.width, c.height, QImage::Format_ARGB32, "TGA");
            ADD_FAILURE() << c.width << " x " << c.height << " was allocated";
        } catch (const ImagingError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("TGA"))) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.words))) << e.what();
        }
    }
    // Within the pixel limit but beyond the memory budget.
    qputenv("ORVANE_MAX_MEMORY_MB", "1");
    EXPECT_NO_THROW(newImage(2048, 1024, QImage::Format_Mono, "PCX"));
    EXPECT_THROW(newImage(600, 600, QImage::Format_ARGB32, "PCX"), ImagingError);
    qunsetenv("ORVANE_MAX_MEMORY_MB");
}

TEST(RasterSupport, PalettePicturesKeepTheirTable)
{
    QImage indexed(4, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(9, 9, 9)});
    indexed.fill(1);
    indexed.scanLine(1)[3] = 7; // beyond the table: the last entry, never an index the file lacks
    const IndexedPicture ip = indexedForWriting(indexed, 16);
    EXPECT_TRUE(ip.exact);
    EXPECT_EQ(ip.palette, indexed.colorTable());
    EXPECT_EQ(ip.row(0)[0], 1);
    EXPECT_EQ(ip.row(1)[3], 2);

    // A Mono picture with white as 0 keeps that order (its bits are not rewritten).
    const QImage mono = rastertest::blackWhite(9, 4, true);
    const IndexedPicture im = indexedForWriting(mono, 256);
    ASSERT_EQ(im.palette.size(), 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(storedAt(im, x, y), mono.pixel(x, y)) << x << "," << y;

    // Without a table an Indexed8 picture is what Qt shows for it.
    QImage bare(3, 1, QImage::Format_Indexed8);
    bare.scanLine(0)[0] = 0;
    bare.scanLine(0)[1] = 128;
    bare.scanLine(0)[2] = 255;
    const QImage shown = bare.convertToFormat(QImage::Format_RGB32);
    const IndexedPicture ib = indexedForWriting(bare, 256);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(storedAt(ib, x, 0), shown.pixel(x, 0)) << x;
}

TEST(RasterSupport, TrueColourIsReducedAndTwoColoursAreDithered)
{
    const QImage five = rastertest::fewColours(20, 10, 5);
    const IndexedPicture exact = indexedForWriting(five, 16);
    EXPECT_TRUE(exact.exact);
    EXPECT_EQ(exact.palette.size(), 5);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(storedAt(exact, x, y), five.pixel(x, y));

    // Two colours of a many-coloured picture: black and white by dithering,
    // never two averages of the picture's colours.
    const QImage many = rastertest::fewColours(32, 16, 40);
    const IndexedPicture two = indexedForWriting(many, 2);
    const QImage dithered = imaging::ditherToMono(many);
    ASSERT_EQ(two.palette.size(), 2);
    std::set<QRgb> used;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(storedAt(two, x, y), dithered.pixel(x, y)) << x << "," << y;
            used.insert(storedAt(two, x, y));
        }
    EXPECT_EQ(used, (std::set<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
}

// Every palette writer stores the same pixels for the same depth: there is
// one route from a picture to its palette.
TEST(RasterSupport, EveryPaletteWriterStoresTheSamePixelsForTheSameDepth)
{
    testsupport::TempDir dir;
    const QImage photo = testsupport::makePhotoLike(48, 32, 3);
    struct Depth {
        int bits;
        std::vector<const char*> extensions;
    };
    const Depth depths[] = {
        {1, {"bmp", "png", "gif", "tif"}},
        {4, {"bmp", "png", "gif", "tif"}},
        {8, {"bmp", "png", "gif", "tif", "pcx", "tga"}},
    };
    for (const Depth& d : depths) {
        QImage first;
        for (const char* ext : d.extensions) {
            SCOPED_TRACE(std::to_string(d.bits) + " bits, " + ext);
            const QString path = dir.file(QStringLiteral("p%1.%2").arg(d.bits).arg(QLatin1String(ext)));
            ASSERT_TRUE(imaging::writePicture(photo, rastertest::depth(d.bits, 1), path));
            const QImage back = imaging::readPicture(path).image.convertToFormat(QImage::Format_RGB888);
            ASSERT_EQ(back.size(), photo.size());
            if (first.isNull())
                first = back;
            else
                EXPECT_EQ(testsupport::maxChannelDiff(back, first), 0);
        }
    }
}
