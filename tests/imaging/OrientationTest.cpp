/*
 * Checks that sideways or mirrored pictures are turned upright and that the orientation noted
 * beside the pixels stays in step with them. One small picture gets the orientations 1 to 8 in
 * turn, first in a TIFF that is read, then in a TIFF that is written, with ImageMagick and libtiff
 * as outside judges. The last test works on EXIF blocks in memory: it sets the tag, compares two
 * readers of it, then turns a camera JPEG upright and looks at size, thumbnail and XMP.
 */
#include "imaging/Metadata.h"
#include "imaging/Orientation.h"
#include "imaging/PictureIO.h"

#include "RasterCodecTestSupport.h"
#include "support/MetadataFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace imaging;
using namespace rastertest;
using testsupport::TempDir;

namespace {

// Seven by four pixels, every one different, so any wrong turn or mirror shows.
QImage asymmetric()
{
    // Unequal sides make a quarter turn show in the size too. The largest values are red 190,
    // green 185 and blue 216, so no channel wraps around.
    QImage p(7, 4, QImage::Format_RGB888);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            p.setPixel(x, y, qRgb(30 * x + 10, 60 * y + 5, (x * 4 + y) * 8));
    return p;
}

// Asks libtiff directly, so a mistake shared by our reader and writer cannot hide. Gives -1 when
// the file does not open and 0 when the tag is absent; neither is a valid orientation.
int tiffOrientationTag(const QString& path)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tif)
        return -1;
    std::uint16_t o = 0;
    const int found = TIFFGetField(tif, TIFFTAG_ORIENTATION, &o);
    TIFFClose(tif);
    return found ? int(o) : 0;
}

} // namespace

TEST(Orientation, EveryOrientationTurnsAsImageMagickAutoOrients)
{
    ASSERT_TRUE(testsupport::haveTool(QStringLiteral("convert")));
    TempDir dir;
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const QString path = dir.file(QStringLiteral("o%1.tif").arg(o));
        ASSERT_TRUE(testsupport::writeTaggedTiff(path, asymmetric(), o));
        DecodedPicture picture = readPicture(path);
        EXPECT_EQ(exifOrientation(picture.params.metadata.exif), o) << "the reader keeps the file's orientation";
        // Orientation 1 is upright already, so turnUpright must report that it changed nothing.
        EXPECT_EQ(turnUpright(picture), o != 1);
        const QImage expected = magickDecodeOriented(path);
        expectPixels(picture.image, expected);
        // The orientations 5 to 8 swap the sides, 7 x 4 becoming 4 x 7, and the stored size has to
        // follow the image.
        EXPECT_EQ(QSize(picture.params.width, picture.params.height), expected.size());
        // A tag left at its old value would make the next reader turn the picture a second time.
        EXPECT_EQ(exifOrientation(picture.params.metadata.exif), 1);
        EXPECT_EQ(uprightImage(asymmetric(), o).convertToFormat(QImage::Format_RGB888),
                  expected.convertToFormat(QImage::Format_RGB888));
    }
}

TEST(Orientation, TiffOutputCarriesTheOrientation)
{
    TempDir dir;
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        EncodingParams params;
        // For 1 an empty block stays without a tag (see the table in the next test), so the 1
        // expected in the file cannot come from the block.
        params.metadata.exif = exifWithOrientation({}, o);
        const QString path = dir.file(QStringLiteral("w%1.tif").arg(o));
        ASSERT_TRUE(writePicture(asymmetric(), params, path));
        EXPECT_EQ(tiffOrientationTag(path), o);
        expectPixels(magickDecodeOriented(path), uprightImage(asymmetric(), o));
    }
}

TEST(Orientation, TheExifTagIsSetAsExiv2ReadsIt)
{
    const QImage stored = testsupport::makePhotoLike(40, 30, 1);
    const QByteArray jpeg = testsupport::jpegWithOrientation(stored, 8);
    const DecodedPicture camera =
        decodePicture({reinterpret_cast<const unsigned char*>(jpeg.constData()), std::size_t(jpeg.size())},
                      QStringLiteral("phone.jpg"), ReadScope::Orvane, false);
    const QByteArray cameraExif = camera.params.metadata.exif;
    // Both facts must hold at the start, or the later checks that they are gone would prove
    // nothing.
    ASSERT_EQ(testsupport::exifOrientationFacts(cameraExif).orientation, 8);
    ASSERT_TRUE(testsupport::exifOrientationFacts(cameraExif).thumbnail);

    struct Case {
        const char* name;
        QByteArray exif;
        int set;
        int expected;  // as Exiv2 reads it afterwards; -1: no tag
    };
    const Case cases[] = {
        {"no block, upright", {}, 1, -1},
        {"no block, turned", {}, 6, 6},
        {"camera block", cameraExif, 3, 3},
        {"camera block back to upright", cameraExif, 1, 1},
        {"block without the tag, upright", testsupport::cameraExif(0, {40, 30}), 1, -1},
        {"block without the tag, turned", testsupport::cameraExif(0, {40, 30}), 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray set = exifWithOrientation(c.exif, c.set);
        EXPECT_EQ(testsupport::exifOrientationFacts(set).orientation, c.expected);
        // A missing tag reads as upright, so -1 in the table stands for 1 here.
        EXPECT_EQ(exifOrientation(set), c.expected < 0 ? 1 : c.expected);
        if (!c.exif.isEmpty()) {
            EXPECT_TRUE(set.contains("Orvane Test Phone"));
        }
    }
    // The header puts the first directory at offset 127 of a block of 8 bytes. Such a block comes
    // back unchanged.
    const QByteArray garbage("MM\0*\0\0\0\x7f", 8);
    EXPECT_EQ(exifWithOrientation(garbage, 6), garbage);
    EXPECT_EQ(exifOrientation(garbage), 1);

    // Turned upright, the camera's block says so and gives the new size; its
    // sideways thumbnail goes, its other tags stay. XMP, which viewers read
    // too, is reset alike.
    DecodedPicture picture = camera;
    picture.params.metadata.xmp =
        "<x:xmpmeta><rdf:Description tiff:Orientation=\"8\"/><tiff:Orientation> 8 </tiff:Orientation></x:xmpmeta>";
    ASSERT_TRUE(turnUpright(picture));
    EXPECT_EQ(picture.image.size(), QSize(30, 40));
    const auto facts = testsupport::exifOrientationFacts(picture.params.metadata.exif);
    EXPECT_EQ(facts.orientation, 1);
    EXPECT_EQ(QSize(facts.pixelX, facts.pixelY), QSize(30, 40));
    EXPECT_FALSE(facts.thumbnail);
    EXPECT_TRUE(picture.params.metadata.exif.contains("Orvane Test Phone"));
    EXPECT_EQ(picture.params.metadata.xmp,
              "<x:xmpmeta><rdf:Description tiff:Orientation=\"1\"/><tiff:Orientation> 1 </tiff:Orientation></x:xmpmeta>");
    // The first call left the orientation at 1, so a second one finds nothing to do.
    EXPECT_FALSE(turnUpright(picture));
}
