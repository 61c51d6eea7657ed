// JPEG XL through libjxl: cjxl's files read as djxl reads them, the first
// frame of an animation, and the colour encoding of the decoded pixels.
#include "ModernCodecTestSupport.h"

#include "imaging/Metadata.h"

using namespace imaging;
using namespace moderntest;
using testsupport::TempDir;

namespace {


QImage greyOf(const QImage& picture)
{
    // Going through one channel makes red, green and blue equal, but the result still has three
    // channels in memory. It is samplesPerPixel = 1 at the call to writeWithOurs that asks for a
    // single one.
    QImage grey = picture.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB888);
    return grey;
}

} // namespace

TEST(Jxl, ReadsAsDjxl)
{
    MODERN_NEED_TOOLS("cjxl", "djxl", "convert");
    TempDir dir;
    const QImage photo = testsupport::makePhotoLike(203, 137, 2);
    const QString png = writeWithOurs(dir, "photo.png", photo);
    const QString alpha = writeWithOurs(dir, "alpha.png", testsupport::translucentPicture(64, 40));
    EncodingParams greyDepth;
    greyDepth.samplesPerPixel = 1;
    const QString grey = writeWithOurs(dir, "grey.png", greyOf(photo), greyDepth);
    // Scaling by 0.9 at sixteen bits gives values between the eight-bit levels: 101 becomes 25957,
    // then about 23361, which lies between 90 * 257 = 23130 and 91 * 257 = 23387.
    ASSERT_TRUE(run("convert", {png, "-depth", "16", "-evaluate", "multiply", "0.9", dir.file("deep.png")}));
    struct Case {
        const char* name;
        QString input;
        QStringList options;
        int samples;
    };
    // The distance must stay the last option in each row, because the lossless check in the loop
    // reads options.last().
    const Case cases[] = {
        {"lossless.jxl", png, {"-d", "0"}, 3},
        {"lossy.jxl", png, {"-d", "1"}, 3},
        {"alpha.jxl", alpha, {"-d", "0"}, 4},
        {"grey.jxl", grey, {"-d", "0"}, 1},
        {"deep.jxl", dir.file("deep.png"), {"-d", "0"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(run("cjxl", QStringList{c.input, file} + c.options));
        // The suffix is appended, not replaced: alpha.jxl gives alpha.jxl.png. Replacing it would
        // overwrite alpha.png, which is the input and is read again below.
        const QImage reference = decodedBy("djxl", {file, file + ".png"}, file + ".png");
        const DecodedPicture ours = readOurs(file);
        EXPECT_EQ(ours.params.fileType, FileType::JXL);
        EXPECT_EQ(ours.params.samplesPerPixel, c.samples);
        ASSERT_EQ(ours.image.size(), reference.size());
        // The same decoder; sixteen bits and XYB come to eight bits by rounding
        // on each side, a level apart at most.
        EXPECT_LE(testsupport::maxChannelDiff(ours.image, reference), 1);
        // Distance 0 keeps the input's samples, so no tolerance is needed. The deep case is left
        // out because its sixteen bits are rounded on the way to eight.
        if (c.options.last() == QLatin1String("0") && QByteArray(c.name) != "deep.jxl") {
            EXPECT_EQ(testsupport::maxChannelDiff(ours.image, testsupport::magickDecode(c.input)), 0) << "lossless";
        }
        const DecodedPicture header = readPictureHeader(file);
        EXPECT_EQ(QSize(header.params.width, header.params.height), reference.size());
    }
    // This has to follow the loop, which creates deep.jxl. The header reports the depth of the
    // file, not that of the eight-bit comparison above.
    EXPECT_EQ(readPictureHeader(dir.file("deep.jxl")).params.bitsPerSample, 16);
}

TEST(Jxl, AnAnimationGivesItsFirstFrame)
{
    MODERN_NEED_TOOLS("cjxl", "convert");
    TempDir dir;
    // Each frame is one flat colour, so the GIF palette can hold it exactly and the final
    // comparison can demand a difference of 0. Returning the second frame would show up as 250 in
    // red and blue.
    QImage one(36, 24, QImage::Format_RGB888), two(36, 24, QImage::Format_RGB888);
    one.fill(qRgb(250, 200, 0));
    two.fill(qRgb(0, 50, 250));
    const QString a = writeWithOurs(dir, "1.png", one), b = writeWithOurs(dir, "2.png", two);
    ASSERT_TRUE(run("convert", {"-delay", "20", a, b, dir.file("anim.gif")}));
    ASSERT_TRUE(run("cjxl", {dir.file("anim.gif"), dir.file("anim.jxl"), "-d", "0"}));
    const DecodedPicture ours = readOurs(dir.file("anim.jxl"));
    EXPECT_TRUE(ours.params.typeDetail.contains(QLatin1String("Animated")));
    ASSERT_EQ(ours.image.size(), one.size());
    EXPECT_EQ(testsupport::maxChannelDiff(ours.image, one), 0);
}

TEST(Jxl, PixelsOutsideSrgbCarryTheirProfile)
{
    MODERN_NEED_TOOLS("cjxl", "djxl", "convert");
    TempDir dir;
    const QString png = writeWithOurs(dir, "p.png", testsupport::makePhotoLike(48, 32));
    ASSERT_TRUE(run("cjxl", {png, dir.file("srgb.jxl"), "-d", "0"}));
    // The pixels are the same as in srgb.jxl; only the declared primaries differ from sRGB.
    ASSERT_TRUE(run("cjxl", {png, dir.file("p3.jxl"), "-d", "0", "-x", "color_space=RGB_D65_DCI_Rel_SRG"}));
    EXPECT_TRUE(readOurs(dir.file("srgb.jxl")).params.metadata.icc.isEmpty());
    const QByteArray icc = readOurs(dir.file("p3.jxl")).params.metadata.icc;
    // Stopping here keeps an empty profile from matching an empty read of p3.icc below.
    ASSERT_FALSE(icc.isEmpty());
    // djxl writes the same description into its PNG.
    ASSERT_TRUE(run("djxl", {dir.file("p3.jxl"), dir.file("p3.png")}));
    ASSERT_TRUE(run("convert", {dir.file("p3.png"), dir.file("p3.icc")}));
    EXPECT_EQ(icc, testsupport::readBytes(dir.file("p3.icc")));
}

TEST(Jxl, DamagedFilesAreRefusedClearly)
{
    MODERN_NEED_TOOLS("cjxl");
    TempDir dir;
    const QString png = writeWithOurs(dir, "p.png", testsupport::makePhotoLike(500, 400));
    ASSERT_TRUE(run("cjxl", {png, dir.file("p.jxl"), "-d", "1"}));
    const QByteArray whole = testsupport::readBytes(dir.file("p.jxl"));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("cut.jxl"), whole.left(whole.size() / 2)));
    EXPECT_TRUE(readError(dir.file("cut.jxl")).contains(QLatin1String("JPEG XL file is truncated or damaged")))
        << readError(dir.file("cut.jxl")).toStdString();
    QByteArray scrambled = whole;
    // The first 40 bytes stay intact, then bytes 40, 47, 54 and so on are inverted, leaving the
    // length unchanged.
    for (qsizetype i = 40; i < scrambled.size(); i += 7)
        scrambled[i] = char(~scrambled[i]);
    ASSERT_TRUE(testsupport::writeBytes(dir.file("scrambled.jxl"), scrambled));
    const QString error = readError(dir.file("scrambled.jxl"));
    // Scrambled data may still decode, so both outcomes pass; if there is an error, it must name
    // the format.
    EXPECT_TRUE(error.isEmpty() || error.contains(QLatin1String("JPEG XL"))) << error.toStdString();
    // The budget is set only now so that the reads above run without it. Both reads below use the
    // same intact file, so only the need for pixels separates failure from success.
    const ScopedEnv budget("ORVANE_MAX_MEMORY_MB", "2");
    EXPECT_TRUE(readError(dir.file("p.jxl")).contains(QLatin1String("MB of memory")));
    EXPECT_TRUE(readError(dir.file("p.jxl"), true).isEmpty()) << "the list needs no pixels";
}
