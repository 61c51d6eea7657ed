// Sideways and wide-gamut pictures through a whole run, as orvane-batch
// processes them: what every output format makes of the EXIF orientation and
// of the ICC profile, checked with ImageMagick, libtiff's tools, poppler and
// Little CMS.
#include "orvane/cli/BatchCli.h"
#include "orvane/cli/ProcessCommand.h"

#include "imaging/Metadata.h"
#include "imaging/Orientation.h"
#include "imaging/PictureIO.h"
#include "support/MetadataFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace orvane;
using testsupport::maxChannelDiff;
using testsupport::TempDir;

namespace {

// Each channel in six levels: at most 216 colours, so that even GIF output
// holds every colour exactly and any difference is the run's.
QImage posterized(const QImage& picture)
{
    QImage p = picture.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < p.height(); ++y) {
        uchar* row = p.scanLine(y);
        for (int i = 0; i < 3 * p.width(); ++i)
            row[i] = uchar((row[i] * 5 + 127) / 255 * 51);
    }
    return p;
}

class OrientationAndColourRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ORVANE_HOME", home.path().toUtf8());
        QDir().mkpath(home.file("Data"));
        ASSERT_TRUE(testsupport::haveTool(QStringLiteral("convert")));
    }
    void TearDown() override { qunsetenv("ORVANE_HOME"); }

    // Runs orvane-batch on one source with these options into a fresh folder;
    // returns the folder.
    QString process(const QString& source, const QStringList& sets)
    {
        const QString out = dir.file(QStringLiteral("out%1").arg(++m_runs));
        EXPECT_TRUE(QDir().mkpath(out));
        QStringList args{"-q", "-o", out, "--set", "ResizeChecked=0", "--set", "KeepDateTime=0"};
        for (const QString& s : sets)
            args << "--set" << s;
        args << source;
        QString text, errors;
        QTextStream o(&text), e(&errors);
        EXPECT_EQ(cli::runCommandLine(args, o, e, {}), 0) << errors.toStdString();
        return out;
    }

    // The one file a run wrote into the folder.
    static QString writtenIn(const QString& folder)
    {
        const QStringList files = QDir(folder).entryList(QDir::Files);
        EXPECT_EQ(files.size(), 1) << folder.toStdString();
        return files.isEmpty() ? QString() : folder + QLatin1Char('/') + files.first();
    }

    // The page picture of a PDF, exactly as stored.
    QImage pdfPagePicture(const QString& pdf)
    {
        const QString prefix = pdf + QStringLiteral("-image");
        if (testsupport::runTool(QStringLiteral("pdfimages"), {"-png", pdf, prefix}) != 0)
            return {};
        return QImage(prefix + QStringLiteral("-000.png")).convertToFormat(QImage::Format_RGB888);
    }

    QImage magickUpright(const QString& path)
    {
        const QString png = dir.file(QStringLiteral("upright%1.png").arg(++m_runs));
        if (testsupport::runTool(QStringLiteral("convert"), {path + "[0]", "-auto-orient", png}) != 0)
            return {};
        return QImage(png).convertToFormat(QImage::Format_RGB888);
    }

    TempDir dir, home;
    int m_runs = 0;
};

} // namespace

TEST_F(OrientationAndColourRun, SidewaysPhotoThroughEveryOutputFormat)
{
    // Stored 40 x 24 and to be turned a quarter clockwise: upright 24 x 40.
    const QImage stored = posterized(testsupport::makePhotoLike(40, 24, 3));
    const QString source = dir.file("side.tif");
    ASSERT_TRUE(testsupport::writeTaggedTiff(source, stored, 6));
    const QImage upright = magickUpright(source);
    ASSERT_EQ(upright.size(), QSize(24, 40));

    struct Case {
        const char* name;
        QStringList sets;
        bool turned;      // written upright with orientation 1; else as stored, still saying 6
        int tolerance;    // per channel, for JPEG's loss
    };
    const Case cases[] = {
        {"JPG keeps the tag", {"OutputFormat=0", "JPEGQuality=18"}, false, 12},
        {"PNG keeps the tag", {"OutputFormat=2"}, false, 0},
        {"TIF keeps the tag", {"OutputFormat=3"}, false, 0},
        {"BMP", {"OutputFormat=1"}, true, 0},
        {"GIF", {"OutputFormat=4"}, true, 0},
        {"PCX", {"OutputFormat=5"}, true, 0},
        {"TGA", {"OutputFormat=6"}, true, 0},
        {"PDF", {"OutputFormat=7", "PDFComp=0"}, true, 0},
        {"JPG with AutoRotate", {"OutputFormat=0", "JPEGQuality=18", "AutoRotate=1"}, true, 12},
        {"PNG with AutoRotate", {"OutputFormat=2", "AutoRotate=1"}, true, 0},
        {"TIF with AutoRotate", {"OutputFormat=3", "AutoRotate=1"}, true, 0},
        {"TIF TIF without metadata", {"OutputFormat=3", "RemoveExif=1"}, true, 0},
        // WebP and AVIF hold EXIF, but viewers do not all turn them by it.
        {"WEBP", {"OutputFormat=8", "WebPLossless=1"}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString written = writtenIn(process(source, c.sets));
        ASSERT_FALSE(written.isEmpty());
        if (written.endsWith(QLatin1String(".pdf"))) {
            EXPECT_EQ(maxChannelDiff(pdfPagePicture(written), upright), 0);
            continue;
        }
        const imaging::DecodedPicture back = imaging::readPicture(written);
        EXPECT_EQ(imaging::exifOrientation(back.params.metadata.exif), c.turned ? 1 : 6);
        EXPECT_LE(maxChannelDiff(back.image, c.turned ? upright : stored), c.tolerance);
        // What a viewer that honours the tag shows is upright (ImageMagick 6
        // reads no orientation from PNG files).
        if (!written.endsWith(QLatin1String(".png"))) {
            EXPECT_LE(maxChannelDiff(magickUpright(written), upright), c.tolerance);
        }
    }
    // AVIF, lossy even at quality 100 (its colours are subsampled): upright, saying so.
    const imaging::DecodedPicture avif = imaging::readPicture(writtenIn(process(source, {"OutputFormat=9", "AVIFQuality=18"})));
    EXPECT_EQ(imaging::exifOrientation(avif.params.metadata.exif), 1);
    ASSERT_EQ(avif.image.size(), upright.size());
    EXPECT_LT(testsupport::meanChannelDiff(avif.image, upright), 8.0);
}

TEST_F(OrientationAndColourRun, SizeBoxAndCropApplyToTheUprightPicture)
{
    const QImage stored = posterized(testsupport::makePhotoLike(40, 24, 4));
    const QString source = dir.file("side.tif");
    ASSERT_TRUE(testsupport::writeTaggedTiff(source, stored, 8));
    const QImage upright = magickUpright(source);
    ASSERT_EQ(upright.size(), QSize(24, 40));

    // A crop of the top-left 20 x 10 takes what the user sees there.
    const QString cropped = writtenIn(process(
        source, {"OutputFormat=1", "ResizeChecked=1", "RsMode=0", "RsWidth=20", "RsHeight=10", "RsAlign=0",
                 "RsValign=0"}));
    EXPECT_EQ(maxChannelDiff(imaging::readPicture(cropped).image, upright.copy(0, 0, 20, 10)), 0);

    // A 12 x 12 box fits the upright 24 x 40 picture to 7 x 12 (stored, it would be 12 x 7).
    const QString boxed = writtenIn(process(source, {"OutputFormat=6", "ResizeChecked=1", "RsMode=1", "RsType=3",
                                                     "RsWidth=12", "RsHeight=12"}));
    EXPECT_EQ(imaging::readPicture(boxed).image.size(), QSize(7, 12));
}

TEST_F(OrientationAndColourRun, PhonePhotoWithAutoRotateIsWrittenUprightAndSaysSo)
{
    const QImage stored = testsupport::makePhotoLike(64, 48, 5);
    const QString source = dir.file("phone.jpg");
    ASSERT_TRUE(testsupport::writeBytes(source, testsupport::jpegWithOrientation(stored, 6)));
    const QImage upright = magickUpright(source);
    ASSERT_EQ(upright.size(), QSize(48, 64));

    const QString turned = writtenIn(process(source, {"AutoRotate=1", "JPEGQuality=18"}));
    const imaging::DecodedPicture back = imaging::readPicture(turned);
    EXPECT_LT(testsupport::meanChannelDiff(back.image, upright), 2.0);
    const testsupport::ExifOrientationFacts facts = testsupport::exifOrientationFacts(back.params.metadata.exif);
    EXPECT_EQ(facts.orientation, 1);
    EXPECT_EQ(QSize(facts.pixelX, facts.pixelY), QSize(48, 64));
    EXPECT_FALSE(facts.thumbnail) << "the camera's sideways thumbnail is not kept";
    // ImageMagick, honouring the tag, does not turn it a second time.
    EXPECT_LT(testsupport::meanChannelDiff(magickUpright(turned), upright), 2.0);

    // Without the option the JPEG keeps its pixels and its tag.
    const QString kept = writtenIn(process(source, {"JPEGQuality=18"}));
    const auto keptFacts = testsupport::exifOrientationFacts(imaging::readPicture(kept).params.metadata.exif);
    EXPECT_EQ(keptFacts.orientation, 6);
    EXPECT_TRUE(keptFacts.thumbnail);
    EXPECT_EQ(imaging::readPicture(kept).image.size(), QSize(64, 48));
}

TEST_F(OrientationAndColourRun, WideGamutColoursSurviveEveryOutputFormat)
{
    const QImage raw = posterized(testsupport::makePhotoLike(48, 32, 6));
    struct Profile {
        const char* name;
        QByteArray icc;
    };
    const Profile profiles[] = {{"Adobe RGB", testsupport::adobeRgbProfile()},
                                {"Display P3", testsupport::displayP3Profile()}};
    struct Case {
        const char* name;
        QStringList sets;
        bool profileKept;  // the file holds the profile and the raw pixels; else sRGB pixels and no profile
        int tolerance;
    };
    const Case cases[] = {
        {"BMP", {"OutputFormat=1"}, false, 1},
        {"GIF", {"OutputFormat=4"}, false, 1},
        {"PCX", {"OutputFormat=5"}, false, 1},
        {"TGA", {"OutputFormat=6"}, false, 1},
        {"PDF", {"OutputFormat=7", "PDFComp=0"}, false, 1},
        {"PNG without metadata", {"OutputFormat=2", "RemoveExif=1"}, false, 1},
        {"JPG without metadata", {"OutputFormat=0", "JPEGQuality=18", "RemoveExif=1"}, false, 14},
        {"PNG", {"OutputFormat=2"}, true, 0},
        {"TIF", {"OutputFormat=3"}, true, 0},
        {"JPG", {"OutputFormat=0", "JPEGQuality=18"}, true, 14},
        {"WEBP", {"OutputFormat=8", "WebPLossless=1"}, true, 0},
        {"WEBP without metadata", {"OutputFormat=8", "WebPLossless=1", "RemoveExif=1"}, false, 1},
    };
    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        const QImage inSrgb = testsupport::lcmsToSrgb(raw, profile.icc);
        ASSERT_GT(maxChannelDiff(inSrgb, raw), 20) << "the picture's colours depend on its profile";
        imaging::EncodingParams params;
        params.metadata.icc = profile.icc;
        const QString source = dir.file(QString::fromLatin1(profile.name).remove(' ') + ".png");
        ASSERT_TRUE(imaging::writePicture(raw, params, source));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QString written = writtenIn(process(source, c.sets));
            ASSERT_FALSE(written.isEmpty());
            const QImage& expected = c.profileKept ? raw : inSrgb;
            if (written.endsWith(QLatin1String(".pdf"))) {
                EXPECT_LE(maxChannelDiff(pdfPagePicture(written), expected), c.tolerance);
                continue;
            }
            const imaging::DecodedPicture back = imaging::readPicture(written);
            EXPECT_EQ(back.params.metadata.icc, c.profileKept ? profile.icc : QByteArray());
            EXPECT_LE(maxChannelDiff(back.image, expected), c.tolerance);
            EXPECT_LT(testsupport::meanChannelDiff(back.image, expected), 1.5);
        }
        // AVIF holds the profile too; its loss is far smaller than a conversion would be.
        const imaging::DecodedPicture avif =
            imaging::readPicture(writtenIn(process(source, {"OutputFormat=9", "AVIFQuality=18"})));
        EXPECT_EQ(avif.params.metadata.icc, profile.icc);
        EXPECT_LT(testsupport::meanChannelDiff(avif.image, raw), 8.0);
        EXPECT_LT(testsupport::meanChannelDiff(avif.image, raw), testsupport::meanChannelDiff(inSrgb, raw));
    }
}

TEST_F(OrientationAndColourRun, AnInvalidProfileIsNeverWritten)
{
    ASSERT_TRUE(testsupport::haveTool(QStringLiteral("tiffinfo")));
    const QImage picture = testsupport::makePhotoLike(32, 20, 7);
    QByteArray wrongSize = testsupport::adobeRgbProfile();
    qToBigEndian<quint32>(quint32(wrongSize.size() + 8), wrongSize.data());  // 8 bytes more than there are
    struct Case {
        const char* name;
        QByteArray icc;
    };
    const Case cases[] = {{"one byte", QByteArray(1, '\x2a')}, {"size not matching its header", wrongSize}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir.file(QStringLiteral("bad%1.tif").arg(++m_runs));
        ASSERT_TRUE(testsupport::writeTaggedTiff(source, picture, 0, c.icc));
        for (const char* format : {"OutputFormat=3", "OutputFormat=0", "OutputFormat=2"}) {
            SCOPED_TRACE(format);
            const QString written = writtenIn(process(source, {format}));
            EXPECT_TRUE(imaging::readPicture(written).params.metadata.icc.isEmpty());
            if (!written.endsWith(QLatin1String(".tif"))) {
                continue;
            }
            QByteArray info;
            ASSERT_EQ(testsupport::runTool(QStringLiteral("tiffinfo"), {written}, &info), 0);
            EXPECT_FALSE(info.contains("ICC Profile")) << info.toStdString();
            EXPECT_EQ(testsupport::runTool(QStringLiteral("identify"), {"-regard-warnings", written}), 0);
        }
    }
}
