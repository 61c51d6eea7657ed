#include "RasterCodecTestSupport.h"

using namespace imaging;
using namespace rastertest;
using testsupport::TempDir;

TEST(Wbmp, RoundTripOfBlackAndWhiteAndOfColour)
{
    // 200 pixels wide needs a two-byte width field.
    const QImage bw = blackWhite(200, 9);
    DecodedPicture d = decodeBytes(encodePicture(bw, depth(1, 1), FileType::WBMP), "x.wbmp");
    EXPECT_EQ(d.params.fileType, FileType::WBMP);
    EXPECT_EQ(d.params.bitsPerPixel(), 1);
    EXPECT_EQ(d.image.format(), QImage::Format_Mono);
    expectPixels(d.image, bw);

    // A Mono picture whose table is white, black is stored by colour, not by bit.
    QImage reversed = bw.copy();
    reversed.invertPixels();
    reversed.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    expectPixels(decodeBytes(encodePicture(reversed, depth(1, 1), FileType::WBMP), "x.wbmp").image, bw);

    // Colour is dithered to black and white; pure black and white stay as they are.
    const QImage colour = bw.convertToFormat(QImage::Format_RGB888);
    expectPixels(decodeBytes(encodePicture(colour, depth(8, 3), FileType::WBMP), "x.wbmp").image, colour);
    d = decodeBytes(encodePicture(testsupport::makePhotoLike(40, 30), depth(8, 3), FileType::WBMP), "x.wbmp");
    EXPECT_EQ(d.image.format(), QImage::Format_Mono);
}

TEST(Wbmp, IsRecognisedWithoutItsExtensionOnlyWhenTheSizeMatches)
{
    const QByteArray file = encodePicture(blackWhite(20, 10), depth(1, 1), FileType::WBMP);
    EXPECT_EQ(decodeBytes(file, "unnamed").params.fileType, FileType::WBMP);
    EXPECT_THROW(decodeBytes(file + "junk", "unnamed"), ImagingError);
}

TEST(Wbmp, DamagedFilesGiveAClearError)
{
    const QByteArray file = encodePicture(blackWhite(64, 64), depth(1, 1), FileType::WBMP);
    expectTruncationFails(file, "x.wbmp", {0.01, 0.5, 0.99});
    const QByteArray bad[] = {
        bytes("\x01\x00\x02\x02\x00\x00"),             // another type
        bytes("\x00\x00\x00\x02\x00\x00"),             // zero width
        bytes("\x00\x00\xFF\xFF\xFF\xFF\x7F\x01\x00"), // size field longer than four bytes
        bytes("\x00\x00\x81\xFF\x7F\x81\xFF\x7F\x00"), // 32767 x 32767: beyond the pixel limit
    };
    for (const QByteArray& b : bad)
        EXPECT_THROW(decodeBytes(b, "x.wbmp"), ImagingError) << b.toHex().toStdString();
}

TEST(Wbmp, InteroperatesWithImageMagick)
{
    TempDir dir;
    const QImage bw = blackWhite(45, 13);
    ASSERT_TRUE(writePicture(bw, depth(1, 1), dir.file("ours.wbmp")));
    expectPixels(testsupport::magickDecode(dir.file("ours.wbmp")), bw);

    const QString photo = savePng(dir, "photo.png", testsupport::makePhotoLike(37, 23));
    ASSERT_TRUE(magick({photo, "-threshold", "50%", dir.file("theirs.wbmp")}));
    expectPixels(readPicture(dir.file("theirs.wbmp")).image, testsupport::magickDecode(dir.file("theirs.wbmp")));
}
