// HEIF and AVIF through libheif: what Debian's encoders make reads as
// Debian's decoders read it, upright exactly once, with alpha, profile and
// colour description; our AVIF files open in avifdec and heif-convert.
#include "ModernCodecTestSupport.h"

#include "support/MetadataFixtures.h"

#include "imaging/ColorManagement.h"
#include "imaging/Limits.h"
#include "imaging/Metadata.h"
#include "imaging/codecs/heif/HeifCodec.h"

#include <QFile>
#include <QTransform>

using namespace imaging;
using namespace moderntest;
using testsupport::TempDir;

namespace {

// EXPECT lets the test go on after a failed write, so the path comes back either way and the step
// that reads the file fails on its own as well.
QString writeFile(const TempDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.file(name);
    EXPECT_TRUE(testsupport::writeBytes(path, bytes));
    return path;
}


} // namespace

// Each file is decoded twice, by heif-convert into a PNG and by readOurs, and the two results are
// compared pixel by pixel. The PNG source is not the yardstick, since the encoders are run lossy
// and shift the values before either decoder sees them.
TEST(Heif, ReadsAsLibheifsOwnDecoder)
{
    MODERN_NEED_TOOLS("heif-enc", "avifenc", "heif-convert");
    TempDir dir;
    const QString png = writeWithOurs(dir, "photo.png", testsupport::makePhotoLike(320, 240, 7));
    struct Case {
        const char* name;
        const char* program;
        QStringList args;
        FileType type;
        int bits;
    };
    // The arguments hold full paths inside dir and the path of the source PNG, so both must exist
    // before this table is built. The last number is the depth asked of the encoder, which the
    // decoder has to report back.
    const Case cases[] = {
        {"photo.heic", "heif-enc", {"-q", "85", png, "-o", dir.file("photo.heic")}, FileType::HEIF, 8},
        {"eight.avif", "avifenc", {"-d", "8", "-s", "8", png, dir.file("eight.avif")}, FileType::AVIF, 8},
        {"ten.avif", "avifenc", {"-d", "10", "-s", "8", png, dir.file("ten.avif")}, FileType::AVIF, 10},
        {"twelve.avif", "avifenc", {"-d", "12", "-s", "8", "-y", "420", png, dir.file("twelve.avif")}, FileType::AVIF,
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT returns from the whole test, so the cases after it do not run; the trace
        // above names the one that stopped it.
        ASSERT_TRUE(run(QString::fromLatin1(c.program), c.args));
        const QString file = dir.file(QString::fromLatin1(c.name));
        // The reference goes to the full name plus ".png", such as photo.heic.png, so it cannot
        // overwrite photo.png, which later cases still encode from.
        const QImage reference = decodedBy("heif-convert", {file, file + ".png"}, file + ".png");
        ASSERT_FALSE(reference.isNull());
        const DecodedPicture ours = readOurs(file);
        EXPECT_EQ(ours.params.fileType, c.type);
        EXPECT_EQ(ours.params.bitsPerSample, c.bits);
        // The 10 and 12 bit files also arrive as 8 bits per channel; only params remembers the
        // depth in the file.
        EXPECT_EQ(ours.image.format(), QImage::Format_RGB888);
        ASSERT_EQ(ours.image.size(), reference.size());
        // Eight bits are the same numbers; deeper ones are rounded to eight
        // by each side on its own, a level apart at most.
        EXPECT_LE(testsupport::maxChannelDiff(ours.image, reference), c.bits == 8 ? 0 : 1);
        // The header path is separate from the full decode and has to agree with it on size and
        // type.
        const DecodedPicture header = readPictureHeader(file);
        EXPECT_EQ(QSize(header.params.width, header.params.height), reference.size());
        EXPECT_EQ(header.params.fileType, c.type);
    }
}

// libheif turns a picture by its rotation and mirror properties; heif-enc of a
// turned JPEG keeps only the JPEG's EXIF orientation. Either way the picture
// comes upright once, and the EXIF it carries says 1.
TEST(Heif, UprightOnceByPropertyOrByExif)
{
    MODERN_NEED_TOOLS("heif-enc", "avifenc", "heif-convert");
    TempDir dir;
    // The sides differ on purpose: a quarter turn makes 96 x 64 into 64 x 96, so a missing or
    // doubled turn shows in the size as well as in the layout.
    const QImage source = testsupport::quarterPicture(96, 64);
    EncodingParams withExif;
    withExif.metadata.exif = testsupport::cameraExif(6, QSize(96, 64));
    const QString jpeg = writeWithOurs(dir, "turned.jpg", source, withExif);
    const QString png = writeWithOurs(dir, "plain.png", source);
    // Orientation 6 asks for a quarter turn clockwise, the opposite of the irot used below. If
    // both were applied they would cancel out, and the picture would come back as 96 x 64 in the
    // source layout, which the loop would catch.
    const QString exif6 = writeFile(dir, "exif6.bin", testsupport::cameraExif(6, QSize(96, 64)));
    ASSERT_TRUE(run("heif-enc", {"-q", "90", jpeg, "-o", dir.file("exif.heic")}));
    // irot 1 turns a quarter anticlockwise; the EXIF block beside it must not turn it again.
    ASSERT_TRUE(run("avifenc", {"-s", "8", "--irot", "1", "--exif", exif6, png, dir.file("irot.avif")}));
    ASSERT_TRUE(run("avifenc", {"-s", "8", "--imir", "1", png, dir.file("imir.avif")}));

    // Qt's y axis points down, so a positive angle turns clockwise and 270 degrees is one quarter
    // anticlockwise.
    const QImage clockwise = source.transformed(QTransform().rotate(90));
    const QImage anticlockwise = source.transformed(QTransform().rotate(270));
    struct Case {
        const char* name;
        QString expected;
    };
    // The mirrored case takes its expected layout from heif-convert instead of a transform written
    // here. That call runs while the table is built, so imir.avif has to be encoded by then.
    const Case cases[] = {
        {"exif.heic", testsupport::quarterLayout(clockwise)},
        {"irot.avif", testsupport::quarterLayout(anticlockwise)},
        {"imir.avif", testsupport::quarterLayout(decodedBy("heif-convert", {dir.file("imir.avif"), dir.file("imir.png")}, dir.file("imir.png")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(QString::fromLatin1(c.name));
        const DecodedPicture ours = readOurs(file);
        // Layouts are compared rather than pixels, because lossy encoding shifts the values but
        // leaves the quarters where they are.
        EXPECT_EQ(testsupport::quarterLayout(ours.image), c.expected);
        // Mirroring keeps 96 x 64; the other two files are turned and must measure 64 x 96.
        EXPECT_EQ(ours.image.size(), QString::fromLatin1(c.name).startsWith("imir") ? source.size() : clockwise.size());
        const DecodedPicture header = readPictureHeader(file);
        EXPECT_EQ(QSize(header.params.width, header.params.height), ours.image.size()) << "the list shows it upright";
        // imir.avif is made without an EXIF block, so the orientation is checked here only when
        // there is one.
        if (!ours.params.metadata.exif.isEmpty()) {
            EXPECT_EQ(exifOrientation(ours.params.metadata.exif), 1);
        }
    }
    // The property case is what libheif's own decoder shows.
    const QImage reference = decodedBy("heif-convert", {dir.file("irot.avif"), dir.file("irot.png")}, dir.file("irot.png"));
    // This ties the transform used as the expected value to an outside decoder, so a wrong idea of
    // the irot direction cannot pass unnoticed.
    EXPECT_EQ(testsupport::quarterLayout(reference), testsupport::quarterLayout(anticlockwise));
    // The two files made with an EXIF block are checked again without the condition used in the
    // loop.
    EXPECT_EQ(exifOrientation(readOurs(dir.file("exif.heic")).params.metadata.exif), 1);
    EXPECT_EQ(exifOrientation(readOurs(dir.file("irot.avif")).params.metadata.exif), 1);
}

TEST(Heif, AlphaComesStraightAndExact)
{
    MODERN_NEED_TOOLS("avifenc", "heif-enc");
    TempDir dir;
    const QImage source = testsupport::translucentPicture(64, 48);
    const QString png = writeWithOurs(dir, "alpha.png", source);
    // With -l the encoder loses nothing, which is what allows the comparison below to demand a
    // difference of 0.
    ASSERT_TRUE(run("avifenc", {"-l", "-s", "8", png, dir.file("lossless.avif")}));
    ASSERT_TRUE(run("heif-enc", {"-q", "90", png, "-o", dir.file("alpha.heic")}));
    const DecodedPicture lossless = readOurs(dir.file("lossless.avif"));
    // Format_ARGB32 holds colour not multiplied by alpha. A red of 200 at alpha 128 stays 200,
    // where a premultiplied format would hold about 100 and could not give back the exact source.
    ASSERT_EQ(lossless.image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(lossless.params.samplesPerPixel, 4);
    EXPECT_EQ(testsupport::maxChannelDiff(lossless.image, source), 0);
    const DecodedPicture lossy = readOurs(dir.file("alpha.heic"));
    ASSERT_EQ(lossy.image.format(), QImage::Format_ARGB32);
    // Quality 90 is lossy, so only the mean difference is bounded; single pixels may stray
    // further.
    EXPECT_LT(testsupport::meanChannelDiff(lossy.image, source), 3.0);
}

TEST(Heif, ProfileOrColourDescriptionTravels)
{
    MODERN_NEED_TOOLS("avifenc");
    TempDir dir;
    const QString png = writeWithOurs(dir, "p.png", testsupport::makePhotoLike(48, 32));
    const QString icc = writeFile(dir, "profile.icc", testsupport::adobeRgbProfile());
    ASSERT_TRUE(run("avifenc", {"-s", "9", "--icc", icc, png, dir.file("icc.avif")}));
    // This file and the next differ only in the first number, the colour primaries: 12 is Display
    // P3 and 1 is that of sRGB. The primaries alone therefore decide whether a profile is made.
    ASSERT_TRUE(run("avifenc", {"-s", "9", "--cicp", "12/13/6", png, dir.file("p3.avif")}));
    ASSERT_TRUE(run("avifenc", {"-s", "9", "--cicp", "1/13/6", png, dir.file("srgb.avif")}));

    // An embedded profile must come through byte for byte, not as an equivalent one built anew.
    EXPECT_EQ(readOurs(dir.file("icc.avif")).params.metadata.icc, testsupport::adobeRgbProfile());
    // A Display P3 description becomes a profile that says so, already when listed.
    const QByteArray p3 = readPictureHeader(dir.file("p3.avif")).params.metadata.icc;
    EXPECT_TRUE(describesOtherThanSrgb(p3));
    // The full read has to give the same profile bytes as the header read.
    EXPECT_EQ(readOurs(dir.file("p3.avif")).params.metadata.icc, p3);
    EXPECT_TRUE(readOurs(dir.file("srgb.avif")).params.metadata.icc.isEmpty()) << "plain sRGB needs no profile";
}

TEST(Heif, DamagedAndOversizedFilesAreRefusedClearly)
{
    MODERN_NEED_TOOLS("heif-enc");
    TempDir dir;
    const QString png = writeWithOurs(dir, "p.png", testsupport::makePhotoLike(400, 300));
    ASSERT_TRUE(run("heif-enc", {"-q", "60", png, "-o", dir.file("p.heic")}));
    const QByteArray whole = testsupport::readBytes(dir.file("p.heic"));
    // The copy is patched in place with values of equal length, so offsets stored elsewhere in the
    // file still hold and whole stays intact for the other cases.
    QByteArray oversized = whole;
    // The search finds the four-letter type of the first such box. Four bytes of version and flags
    // follow it, which puts the width at +8 and the height at +12; 0x7530 is 30000. The check
    // below stops the test if the box is not found, as the index would then be -1.
    const qsizetype ispe = oversized.indexOf("ispe");
    ASSERT_GT(ispe, 0);
    // Width and height follow the box's version and flags: 30000 x 30000,
    // within libheif's own limit, beyond ours.
    for (int side = 0; side < 2; ++side)
        oversized.replace(ispe + 8 + 4 * side, 4, QByteArray("\x00\x00\x75\x30", 4));
    // Every third byte of the second half is changed, while the length and the first half stay as
    // they were. XOR with a value other than zero alters each byte it touches.
    QByteArray scrambled = whole;
    for (qsizetype i = whole.size() / 2; i < whole.size(); i += 3)
        scrambled[i] = char(scrambled[i] ^ 0x5A);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    const Case cases[] = {
        {"truncated.heic", whole.left(whole.size() / 3), "HEIF"},
        {"scrambled.heic", scrambled, "HEIF"},
        {"oversized.heic", oversized, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, QString::fromLatin1(c.name), c.bytes);
        const QString error = readError(path);
        // A scrambled stream may still decode to some picture; it must not crash or hang.
        if (QByteArray(c.name) != "scrambled.heic" || !error.isEmpty()) {
            // An empty string from readError means the file was read, so a truncated or oversized
            // file that decodes fails here too.
            EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
        }
    }
    // This reads the file that the loop above wrote, so it has to come after it.
    EXPECT_TRUE(readError(dir.file("oversized.heic"), true).contains("too large")) << "already when listed";
    // The memory budget holds the decoder's planes and ours.
    const ScopedEnv budget("ORVANE_MAX_MEMORY_MB", "1");
    // p.heic is undamaged, so the budget is the only reason to refuse it. Its 400 x 300 pixels
    // take 360,000 bytes as 8-bit RGB, which alone would fit in 1 MB.
    EXPECT_TRUE(readError(dir.file("p.heic")).contains("MB of memory"));
    EXPECT_TRUE(readError(dir.file("p.heic"), true).isEmpty()) << "the list needs no pixels";
}

TEST(Avif, OurFilesOpenInAvifdecAndHeifConvert)
{
    MODERN_NEED_TOOLS("avifdec", "heif-convert");
    // Reading AVIF needs no encoder but writing does, so this is asked before the first file is
    // written.
    if (!heif::canEncodeAvif())
        GTEST_SKIP() << "this libheif has no AV1 encoder";
    TempDir dir;
    struct Case {
        const char* name;
        QImage picture;
    };
    // The odd sides of 301 x 201 would reveal a last column or row dropped by rounding to even
    // sizes.
    const Case cases[] = {
        {"photo.avif", testsupport::makePhotoLike(301, 201, 3)},
        {"alpha.avif", testsupport::translucentPicture(64, 48)},
    };
    EncodingParams params;
    params.avifQuality = 90;
    params.avifSpeed = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeWithOurs(dir, QString::fromLatin1(c.name), c.picture, params);
        for (const auto& [program, args] :
             {std::pair{QStringLiteral("avifdec"), QStringList{file, file + ".a.png"}},
              std::pair{QStringLiteral("heif-convert"), QStringList{file, file + ".h.png"}}}) {
            // The last argument is the output file. Each program has its own suffix, so one
            // program's picture cannot be mistaken for the other's.
            const QImage back = decodedBy(program, args, args.last());
            ASSERT_EQ(back.size(), c.picture.size()) << program.toStdString();
            EXPECT_LT(testsupport::meanChannelDiff(back, c.picture), 3.0) << program.toStdString();
        }
    }
}

TEST(Avif, MetadataQualityAndSpeedReachTheFile)
{
    MODERN_NEED_TOOLS("avifdec");
    if (!heif::canEncodeAvif())
        GTEST_SKIP() << "this libheif has no AV1 encoder";
    TempDir dir;
    const QImage photo = testsupport::makePhotoLike(96, 64, 5);
    EncodingParams p;
    // Orientation 1 leaves nothing to turn, so the block can be compared byte for byte below; with
    // 6 the reader would hand it back rewritten to 1.
    p.metadata.exif = testsupport::cameraExif(1, QSize(96, 64));
    p.metadata.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    p.metadata.icc = testsupport::adobeRgbProfile();
    const QString file = writeWithOurs(dir, "meta.avif", photo, p);
    QByteArray info;
    ASSERT_EQ(testsupport::runTool("avifdec", {"--info", file}, &info), 0);
    // The text has to match avifdec's output exactly, including the spaces that pad the column.
    EXPECT_TRUE(info.contains("ICC Profile    : Present")) << info.toStdString();
    EXPECT_TRUE(info.contains("Exif Metadata  : Present")) << info.toStdString();
    EXPECT_TRUE(info.contains("XMP Metadata   : Present")) << info.toStdString();
    const Metadata back = readOurs(file).params.metadata;
    EXPECT_EQ(back.icc, p.metadata.icc);
    EXPECT_EQ(back.exif, p.metadata.exif);
    EXPECT_EQ(back.xmp, p.metadata.xmp);

    // low and high differ only in quality, high and fast only in speed, so each comparison below
    // tests one setting.
    EncodingParams low, high, fast;
    low.avifQuality = 20;
    high.avifQuality = 95;
    fast.avifQuality = 95;
    low.avifSpeed = high.avifSpeed = 6;
    fast.avifSpeed = 9;
    const QByteArray lowBytes = encodePicture(photo, low, FileType::AVIF);
    const QByteArray highBytes = encodePicture(photo, high, FileType::AVIF);
    EXPECT_LT(lowBytes.size(), highBytes.size());
    EXPECT_NE(encodePicture(photo, fast, FileType::AVIF), highBytes) << "another speed, another encoding";
}
