// WebP through libwebp: cwebp's and img2webp's files read as dwebp reads
// them, metadata chunks both ways, our files open in dwebp.
#include "ModernCodecTestSupport.h"

#include "support/MetadataFixtures.h"

#include "imaging/Metadata.h"

using namespace imaging;
using namespace moderntest;
using testsupport::TempDir;

namespace {


// One flat colour per frame makes it plain which frame was decoded, and any pixel can stand for
// the whole.
QImage flat(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(colour);
    return img;
}

// Lossy WebP may change the colour of pixels nobody sees; what counts is
// the colour where the pixel shows (alpha at least half).
double visibleMeanDiff(const QImage& a, const QImage& b)
{
    // ARGB32 gives both sides straight alpha, and a picture without alpha counts as opaque. The
    // loops run over the size of a, so callers check that the sizes agree first.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    int n = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            // The alpha of the second picture decides, so the reference goes in as b. Alpha 127 is
            // left out, 128 counts.
            if (qAlpha(q) < 128)
                continue;
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            // Three channels per counted pixel make the result a mean per channel: one pixel off
            // by 3, 0 and 3 gives 6 / 3 = 2.0.
            n += 3;
        }
    // With no visible pixel there is nothing to divide by, and the result is 0.0, which passes any
    // positive limit.
    return n ? sum / n : 0.0;
}

// Takes the largest difference rather than a mean, so one wrong pixel is enough to fail. A picture
// without alpha counts as 255 throughout. The sizes must agree, as above.
int maxAlphaDiff(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i)
            most = std::max(most, std::abs(qAlpha(x.pixel(i, j)) - qAlpha(y.pixel(i, j))));
    return most;
}

} // namespace

// Decodes each cwebp file twice, with dwebp and with our reader, and wants equal pixels even for
// the lossy rows: the loss happens in cwebp, before either decoder sees the data.
TEST(Webp, ReadsAsDwebp)
{
    MODERN_NEED_TOOLS("cwebp", "dwebp");
    TempDir dir;
    const QString photo = writeWithOurs(dir, "photo.png", testsupport::makePhotoLike(211, 143, 4));
    const QString alpha = writeWithOurs(dir, "alpha.png", testsupport::translucentPicture(80, 60));
    struct Case {
        const char* name;
        QStringList args;
        const char* detail;
        int samples;
    };
    // The args hold the input path as well. -exact makes cwebp keep the colour under transparent
    // pixels, which it may otherwise change.
    const Case cases[] = {
        {"lossy.webp", {"-q", "80", photo}, "Lossy", 3},
        {"lossless.webp", {"-lossless", photo}, "Lossless", 3},
        {"lossy-alpha.webp", {"-q", "70", alpha}, "Lossy", 4},
        {"lossless-alpha.webp", {"-lossless", "-exact", alpha}, "Lossless", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(run("cwebp", QStringList{"-quiet"} + c.args + QStringList{"-o", file}));
        // PAM can carry alpha, so one output format serves the three-channel and the four-channel
        // rows.
        const QImage reference = decodedBy("dwebp", {"-quiet", "-pam", file, "-o", file + ".pam"}, file + ".pam");
        const DecodedPicture ours = readOurs(file);
        EXPECT_EQ(ours.params.fileType, FileType::WEBP);
        EXPECT_EQ(ours.params.typeDetail, QLatin1String(c.detail));
        EXPECT_EQ(ours.params.samplesPerPixel, c.samples);
        EXPECT_EQ(ours.image.format(), c.samples == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB888);
        // The channel comparison below needs equal sizes, so a mismatch ends the test here.
        ASSERT_EQ(ours.image.size(), reference.size());
        EXPECT_EQ(testsupport::maxChannelDiff(ours.image, reference), 0);
    }
}

// The two frames differ by 190 in red and in blue, so a reader that returned the second one or a
// blend would fail. Lossless frames allow the exact comparison.
TEST(Webp, AnAnimationGivesItsFirstFrame)
{
    MODERN_NEED_TOOLS("img2webp");
    TempDir dir;
    const QString first = writeWithOurs(dir, "1.png", flat(40, 30, qRgb(200, 30, 40)));
    const QString second = writeWithOurs(dir, "2.png", flat(40, 30, qRgb(10, 60, 230)));
    const QString anim = dir.file("anim.webp");
    ASSERT_TRUE(run("img2webp", {"-lossless", first, second, "-o", anim}));
    const DecodedPicture ours = readOurs(anim);
    EXPECT_TRUE(ours.params.typeDetail.contains(QLatin1String("Animated")));
    ASSERT_EQ(ours.image.size(), QSize(40, 30));
    EXPECT_EQ(testsupport::maxChannelDiff(ours.image, flat(40, 30, qRgb(200, 30, 40))), 0);
}

// What is read from webpmux's file is then written by our encoder and read back by webpmux, so the
// second half builds on the equalities checked in the first.
TEST(Webp, MetadataChunksBothWays)
{
    MODERN_NEED_TOOLS("cwebp", "webpmux");
    TempDir dir;
    // The EXIF names 64 x 40, the size of both pictures below. The writer puts the size of the
    // written pixels into the EXIF, so another size here would break the byte comparison.
    const QByteArray exif = testsupport::cameraExif(3, QSize(64, 40));
    const QByteArray xmp("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    const QByteArray icc = testsupport::displayP3Profile();
    ASSERT_TRUE(testsupport::writeBytes(dir.file("e.bin"), exif));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("x.bin"), xmp));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("i.bin"), icc));

    // Theirs, read by us.
    const QString png = writeWithOurs(dir, "p.png", testsupport::makePhotoLike(64, 40));
    ASSERT_TRUE(run("cwebp", {"-quiet", png, "-o", dir.file("plain.webp")}));
    // Each webpmux call adds one chunk to the output of the call before, so exi.webp ends up with
    // all three.
    ASSERT_TRUE(run("webpmux", {"-set", "exif", dir.file("e.bin"), dir.file("plain.webp"), "-o", dir.file("e.webp")}));
    ASSERT_TRUE(run("webpmux", {"-set", "xmp", dir.file("x.bin"), dir.file("e.webp"), "-o", dir.file("ex.webp")}));
    ASSERT_TRUE(run("webpmux", {"-set", "icc", dir.file("i.bin"), dir.file("ex.webp"), "-o", dir.file("exi.webp")}));
    // WebP places EXIF and XMP after the picture data, so reading the header must look past the
    // pixels to find them.
    const Metadata read = readPictureHeader(dir.file("exi.webp")).params.metadata;
    EXPECT_EQ(read.exif, exif);
    EXPECT_EQ(read.xmp, xmp);
    EXPECT_EQ(read.icc, icc);

    // Ours, read by webpmux.
    EncodingParams p;
    p.metadata = read;
    const QString ours = writeWithOurs(dir, "ours.webp", testsupport::makePhotoLike(64, 40), p);
    for (const auto& [what, expected] : {std::pair{"exif", exif}, std::pair{"xmp", xmp}, std::pair{"icc", icc}}) {
        const QString out = dir.file(QStringLiteral("got.") + QLatin1String(what));
        // -get writes the bare payload, which can be compared whole with the bytes that went in.
        ASSERT_TRUE(run("webpmux", {"-get", QLatin1String(what), ours, "-o", out}));
        EXPECT_EQ(testsupport::readBytes(out), expected) << what;
    }
    // The file must still decode as a picture with the three chunks around the pixels.
    EXPECT_FALSE(decodedBy("dwebp", {"-quiet", ours, "-o", ours + ".png"}, ours + ".png").isNull());
}

// Compares dwebp's result with the picture we encoded, not with a second decoder, so the limits
// measure our encoder's loss.
TEST(Webp, OurFilesOpenInDwebpAtTheirQuality)
{
    MODERN_NEED_TOOLS("dwebp");
    TempDir dir;
    const QImage photo = testsupport::makePhotoLike(257, 171, 9);
    const QImage alpha = testsupport::translucentPicture(90, 70);
    // best and worst serve the size comparison at the end; the table uses the other two.
    EncodingParams lossy, best, worst, lossless;
    lossy.webpQuality = 80;
    best.webpQuality = 95;
    worst.webpQuality = 20;
    lossless.webpLossless = true;
    struct Case {
        const char* name;
        QImage picture;
        EncodingParams params;
        double meanDiff;
    };
    // A meanDiff of 0.0 asks for exact pixels; another value is the limit for the mean difference
    // where the pixel shows.
    const Case cases[] = {
        {"lossy.webp", photo, lossy, 5.0},
        {"lossless.webp", photo, lossless, 0.0},
        {"lossless-alpha.webp", alpha, lossless, 0.0},
        {"lossy-alpha.webp", alpha, lossy, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeWithOurs(dir, QString::fromLatin1(c.name), c.picture, c.params);
        const QImage back = decodedBy("dwebp", {"-quiet", "-pam", file, "-o", file + ".pam"}, file + ".pam");
        ASSERT_EQ(back.size(), c.picture.size());
        if (c.meanDiff == 0.0)
            EXPECT_EQ(testsupport::maxChannelDiff(back, c.picture), 0);
        else
            EXPECT_LT(visibleMeanDiff(back, c.picture), c.meanDiff);
        EXPECT_EQ(maxAlphaDiff(back, c.picture), 0) << "alpha is kept losslessly";
    }
    // The same photo must come out smaller at 20 than at 95, which shows that the quality setting
    // reaches the encoder.
    EXPECT_LT(encodePicture(photo, worst, FileType::WEBP).size(), encodePicture(photo, best, FileType::WEBP).size());
    // "RIFF", the size and "WEBP" fill bytes 0 to 11, so bytes 12 to 15 name the first chunk; VP8L
    // is the lossless one.
    EXPECT_TRUE(encodePicture(photo, lossless, FileType::WEBP).mid(12, 4) == "VP8L");
}

TEST(Webp, DamagedFilesAndImpossibleSizesAreRefusedClearly)
{
    MODERN_NEED_TOOLS("cwebp");
    TempDir dir;
    const QString png = writeWithOurs(dir, "p.png", testsupport::makePhotoLike(300, 200));
    ASSERT_TRUE(run("cwebp", {"-quiet", "-q", "70", png, "-o", dir.file("p.webp")}));
    const QByteArray whole = testsupport::readBytes(dir.file("p.webp"));
    // Writing to the copy detaches it, so whole stays intact for the truncated case.
    QByteArray header = whole;
    // 12 bytes of RIFF header, 8 of chunk header, 3 of frame tag and 3 of start code put the width
    // at byte 26. FF 3F, low byte first, reads as 16383 instead of 300.
    header[26] = char(0xFF);  // the VP8 frame's width field, beyond the data
    header[27] = char(0x3F);
    for (const auto& [name, bytes] : {std::pair{"truncated.webp", whole.left(whole.size() / 2)},
                                      std::pair{"resized.webp", header}}) {
        ASSERT_TRUE(testsupport::writeBytes(dir.file(QLatin1String(name)), bytes));
        const QString error = readError(dir.file(QLatin1String(name)));
        EXPECT_TRUE(error.contains(QLatin1String("WebP"))) << name << ": " << error.toStdString();
    }
    // One pixel more than the 16383 WebP allows. The size alone must cause the refusal, so the
    // pixels are not filled.
    const QImage wide(16384, 2, QImage::Format_RGB888);
    try {
        encodePicture(wide, EncodingParams(), FileType::WEBP);
        ADD_FAILURE() << "a picture wider than WebP allows was written";
    } catch (const ImagingError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("16383"))) << e.what();
    }
    // 600 x 400 pixels need 0.7 MB as ours and as much again inside the lossless decoder.
    const QString big = writeWithOurs(dir, "big.png", testsupport::makePhotoLike(600, 400));
    ASSERT_TRUE(run("cwebp", {"-quiet", "-lossless", big, "-o", dir.file("big.webp")}));
    // Set after both WebP files exist, so the limit bears on the reads below and not on making the
    // files.
    const ScopedEnv budget("ORVANE_MAX_MEMORY_MB", "1");
    EXPECT_TRUE(readError(dir.file("big.webp")).contains(QLatin1String("MB of memory")));
    // 300 x 200 pixels of three bytes are 180,000 bytes, well under the limit.
    EXPECT_TRUE(readError(dir.file("p.webp")).isEmpty()) << "a lossy picture of 0.2 MB fits";
}

// A resized picture's EXIF names its new size, in WebP as in AVIF.
TEST(WebpAndAvif, ExifSaysTheSizeOfThePixelsWritten)
{
    EncodingParams p;
    p.metadata.exif = testsupport::cameraExif(1, QSize(4000, 3000));
    // Makes sure the EXIF starts out with the other size; otherwise finding 40 below would prove
    // nothing.
    ASSERT_EQ(testsupport::exifOrientationFacts(p.metadata.exif).pixelX, 4000);
    const QImage small = testsupport::makePhotoLike(40, 30);
    for (const FileType type : {FileType::WEBP, FileType::AVIF}) {
        const QByteArray bytes = encodePicture(small, p, type);
        const QByteArray exif =
            decodePicture(Span{reinterpret_cast<const uchar*>(bytes.constData()), std::size_t(bytes.size())}, "x",
                          ReadScope::Orvane, true)
                .params.metadata.exif;
        const testsupport::ExifOrientationFacts facts = testsupport::exifOrientationFacts(exif);
        EXPECT_EQ(facts.pixelX, 40) << int(type);
        EXPECT_EQ(facts.pixelY, 30) << int(type);
    }
}
