#include "orvane/cli/BatchCli.h"
#include "orvane/cli/ProcessCommand.h"
#include "orvane/engine/ProcessingLog.h"
#include "orvane/engine/ResizeGeometry.h"
#include "orvane/settings/AppSettings.h"
#include "orvane/settings/Presets.h"

#include "imaging/Metadata.h"
#include "imaging/PictureIO.h"
#include "support/MetadataFixtures.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace orvane;
using testsupport::TempDir;

namespace {

// Exit status and captured text of one run.
struct Result {
    int status;
    QString out;
    QString err;
};

// Each test starts with three sources: photos/a.jpg in landscape, photos/2019/b.jpg in portrait
// and photos/2019/c.png.
class ProcessCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be set before the first run: the log and the presets are then read and written
        // below the temporary home and not in the user's own folder.
        qputenv("ORVANE_HOME", home.path().toUtf8());
        QDir().mkpath(home.file("Data"));
        // The command refuses an output folder that does not exist, so it is made here.
        QDir().mkpath(dir.file("out"));
        photo("photos/a.jpg", 800, 600);
        photo("photos/2019/b.jpg", 600, 800);
        photo("photos/2019/c.png", 400, 300, imaging::FileType::PNG);
    }
    // The variable belongs to the whole process and would otherwise carry over to later tests.
    void TearDown() override { qunsetenv("ORVANE_HOME"); }

    // Writes a generated picture below dir. A failed ASSERT leaves just this helper, so the caller
    // goes on.
    void photo(const QString& rel, int w, int h, imaging::FileType type = imaging::FileType::JPEG)
    {
        imaging::EncodingParams p;
        p.jpegQuality = 90;
        ASSERT_TRUE(testsupport::writeBytes(
            dir.file(rel), imaging::encodePicture(testsupport::makePhotoLike(w, h, 9), p, type)));
    }

    // With the default environment nobody can be asked, so an existing destination is skipped
    // unless --on-exists says otherwise.
    Result run(QStringList args, const cli::ProcessEnvironment& env = {})
    {
        Result r;
        QTextStream out(&r.out), err(&r.err);
        r.status = cli::runCommandLine(args, out, err, env);
        // The streams write into r, so they are emptied before it is returned.
        out.flush();
        err.flush();
        return r;
    }

    // Sources and output lie in dir; settings, presets and the log lie in home, so neither
    // disturbs the other.
    TempDir dir, home;
};

} // namespace

// Covers a recursive run with no preset: sizes, sub-folders, format and log.
TEST_F(ProcessCommand, ProcessesAFolderKeepingSubFoldersAndLogsEachFile)
{
    const Result r = run({"-o", dir.file("out"), "--set", "RsWidth=320", "--set", "RsHeight=240", "-r",
                          dir.file("photos")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("3 written, 0 failed, 0 skipped\n"));
    EXPECT_TRUE(r.out.contains("Reading " + dir.file("photos/2019/b.jpg") + " ..."));
    EXPECT_EQ(imaging::readPicture(dir.file("out/a.jpg")).image.size(), QSize(320, 240));
    // The size box turns with the picture: 600 x 800 fits 240 x 320. An unturned 320 x 240 box
    // would give 180 x 240.
    EXPECT_EQ(imaging::readPicture(dir.file("out/2019/b.jpg")).image.size(), QSize(240, 320));
    // c.png comes out as c.jpg because no output format was chosen and the default is JPEG.
    EXPECT_EQ(imaging::readPictureHeader(dir.file("out/2019/c.jpg")).params.fileType, imaging::FileType::JPEG);
    EXPECT_EQ(testsupport::magickDecode(dir.file("out/2019/c.jpg")).size(), QSize(320, 240));

    TJvLogFile log;
    log.setFileName(home.file("Log.dat"));
    ASSERT_EQ(log.Records().Count(), 3);
    // Records follow the processing order, and Detail holds the path written, not the source.
    EXPECT_EQ(log.Records()[2].Detail, dir.file("out/2019/c.jpg"));
    EXPECT_EQ(log.Records()[0].Action, QStringLiteral("Process"));
}

// The resize types that take the width field alone, and the option not to
// enlarge, reach the run through --set.
TEST_F(ProcessCommand, LongSidePercentageAndNoEnlargingFromTheCommandLine)
{
    struct Case {
        QStringList sets;
        QSize a, b;  // 800 x 600 and 600 x 800
    };
    const Case cases[] = {
        {{"RsType=4", "RsWidth=500"}, {500, 375}, {375, 500}},
        {{"RsType=5", "RsWidth=25"}, {200, 150}, {150, 200}},
        {{"RsType=5", "RsWidth=150", "RsNoEnlarge=1"}, {800, 600}, {600, 800}},
        {{"RsType=4", "RsWidth=700", "RsNoEnlarge=1"}, {700, 525}, {525, 700}},
    };
    for (const Case& c : cases) {
        const QString out = dir.file("out/" + c.sets.join("_"));
        QDir().mkpath(out);
        QStringList args{"-o", out, "-r", "-q"};
        for (const QString& set : c.sets)
            args << "--set" << set;
        args << dir.file("photos");
        const Result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(imaging::readPicture(out + "/a.jpg").image.size(), c.a) << c.sets.join(' ').toStdString();
        EXPECT_EQ(imaging::readPicture(out + "/2019/b.jpg").image.size(), c.b) << c.sets.join(' ').toStdString();
    }
}

namespace {

bool haveTools(std::initializer_list<const char*> tools)
{
    for (const char* t : tools)
        if (!testsupport::haveTool(QString::fromLatin1(t)))
            return false;
    return true;
}

} // namespace

// Phone photos: HEIC files, one stored turned with its EXIF saying so, as
// heif-enc makes them of a turned JPEG. They become 1280-wide JPEGs, upright,
// whose EXIF no viewer turns again.
TEST_F(ProcessCommand, HeicPhotosBecomeUprightJpegsOf1280Width)
{
    if (!haveTools({"heif-enc"}))
        GTEST_SKIP() << "heif-enc is not installed (scripts/deps.sh installs it)";
    const QImage scene = testsupport::quarterPicture(1600, 1200);
    imaging::EncodingParams plain, turned;
    plain.jpegQuality = turned.jpegQuality = 92;
    // Stored a quarter turn anticlockwise, shown after turning it back.
    turned.metadata.exif = testsupport::cameraExif(6, QSize(1600, 1200));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("made/landscape.jpg"), imaging::encodePicture(scene, plain, imaging::FileType::JPEG)));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("made/portrait.jpg"),
                                        imaging::encodePicture(scene, turned, imaging::FileType::JPEG)));
    QDir().mkpath(dir.file("phone"));
    for (const char* name : {"landscape", "portrait"})
        ASSERT_EQ(testsupport::runTool("heif-enc", {"-q", "80", dir.file(QStringLiteral("made/%1.jpg").arg(name)), "-o",
                                                    dir.file(QStringLiteral("phone/%1.heic").arg(name))}),
                  0);
    const Result r = run({"-o", dir.file("out"), "-q", "--set", "RsType=2", "--set", "RsWidth=1280", "--set",
                          "OutputFormat=0", dir.file("phone")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
    const imaging::DecodedPicture landscape = imaging::readPicture(dir.file("out/landscape.jpg"));
    const imaging::DecodedPicture portrait = imaging::readPicture(dir.file("out/portrait.jpg"));
    EXPECT_EQ(landscape.image.size(), QSize(1280, 960));
    // Upright the photo is 1200 x 1600; its height follows the resize's own rounding.
    EXPECT_EQ(portrait.image.size(), ResampleTargetSize(1200, 1600, 1280, 480, 2));
    EXPECT_EQ(portrait.image.width(), 1280);
    EXPECT_EQ(testsupport::quarterLayout(landscape.image), QStringLiteral("RGBW"));
    EXPECT_EQ(testsupport::quarterLayout(portrait.image), QStringLiteral("BRWG")) << "a quarter turn clockwise from the stored picture";
    EXPECT_EQ(imaging::exifOrientation(portrait.params.metadata.exif), 1) << "no viewer turns it again";
    // ImageMagick reads the same pixels.
    EXPECT_EQ(testsupport::quarterLayout(testsupport::magickDecode(dir.file("out/portrait.jpg"))), QStringLiteral("BRWG"));
}

// A folder of JPEGs becomes WebP and AVIF files that libwebp's and libavif's
// own decoders open, with the size and colours of the pictures and their EXIF
// unless RemoveExif drops it.
TEST_F(ProcessCommand, JpegsBecomeWebpAndAvifThatTheirDecodersOpen)
{
    if (!haveTools({"dwebp", "avifdec"}))
        GTEST_SKIP() << "dwebp or avifdec is not installed (scripts/deps.sh installs them)";
    const QImage scene = testsupport::quarterPicture(640, 480);
    imaging::EncodingParams p;
    p.jpegQuality = 95;
    p.metadata.exif = testsupport::cameraExif(1, QSize(640, 480));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("web/one.jpg"), imaging::encodePicture(scene, p, imaging::FileType::JPEG)));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("web/two.jpg"),
                                        imaging::encodePicture(scene.mirrored(true, false), p, imaging::FileType::JPEG)));
    struct Case {
        const char* format;
        const char* extension;
        bool removeExif;
    };
    const Case cases[] = {
        {"8", ".webp", false},
        {"9", ".avif", false},
        {"8", ".webp", true},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + (c.removeExif ? " without EXIF" : ""));
        const QString out = dir.file(QStringLiteral("out%1").arg(runs++));
        QDir().mkpath(out);
        const Result r = run({"-o", out, "-q", "--set", "RsWidth=320", "--set", "RsHeight=240", "--set",
                              QStringLiteral("OutputFormat=%1").arg(QLatin1String(c.format)), "--set",
                              QStringLiteral("RemoveExif=%1").arg(c.removeExif ? 1 : 0), dir.file("web")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        for (const char* name : {"one", "two"}) {
            const QString file = out + "/" + QLatin1String(name) + QLatin1String(c.extension);
            ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
            const QString png = file + ".png";
            const bool webp = QByteArray(c.extension) == ".webp";
            ASSERT_EQ(webp ? testsupport::runTool("dwebp", {"-quiet", file, "-o", png})
                           : testsupport::runTool("avifdec", {file, png}),
                      0);
            const QImage back = testsupport::magickDecode(png);
            ASSERT_EQ(back.size(), QSize(320, 240));
            EXPECT_EQ(testsupport::quarterLayout(back), QByteArray(name) == "one" ? QStringLiteral("RGBW") : QStringLiteral("GRWB"));
            const bool hasExif = !imaging::readPictureHeader(file).params.metadata.exif.isEmpty();
            EXPECT_EQ(hasExif, !c.removeExif);
        }
    }
}

TEST_F(ProcessCommand, ExitStatusesAndMessages)
{
    ASSERT_TRUE(testsupport::writeBytes(dir.file("photos/broken.jpg"), "not a picture"));
    struct Case {
        QStringList args;
        int status;
        const char* errPart;
    };
    const QString out = dir.file("out");
    const Case cases[] = {
        {{"-o", dir.file("missing"), dir.file("photos")}, 2,
         "The output folder donot exists, Please create it firstly."},
        {{"-o", out, "--set", "Bogus=1", dir.file("photos")}, 2, "unknown option key \"Bogus\""},
        {{"-o", out, "--set", "OutputFormat=12", dir.file("photos")}, 2, "OutputFormat takes 0 to 9"},
        {{"-o", out, "--set", "RsWidth=abc", dir.file("photos")}, 2, "whole number"},
        {{"-o", out, "--set", "RsWidth", dir.file("photos")}, 2, "KEY=VALUE"},
        {{"-o", out, "--preset", "Nope", dir.file("photos")}, 2, "no preset named \"Nope\""},
        {{"-o", out, "--on-exists", "maybe", dir.file("photos")}, 2, "--on-exists takes"},
        {{"-o", out, dir.file("photos/broken.jpg"), dir.file("photos/a.jpg")}, 1, ""},
        {{"-o", out, "--jobs", "0", dir.file("photos")}, 2, "--jobs takes a whole number from 1"},
        {{"-o", out, "-j", "x", dir.file("photos")}, 2, "--jobs takes"},
        {{"-o", out, "--seed", "-1", dir.file("photos")}, 2, "--seed takes"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errPart))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing")));
    const Result broken = run({"-o", out, "--on-exists", "replace", dir.file("photos/broken.jpg")});
    EXPECT_TRUE(broken.out.contains("Error reading broken.jpg ..."));
    EXPECT_TRUE(broken.out.endsWith("0 written, 1 failed, 0 skipped\n"));
}

// Every path given is accounted for: one that names nothing is a failed
// picture with its line, in its place, and the exit status says so; quiet
// keeps the reasons on standard error.
TEST_F(ProcessCommand, APathThatDoesNotExistIsCountedAndSaysWhy)
{
    const QString missing = dir.file("photos/missing.jpg");
    Result r = run({"-o", dir.file("out"), "--set", "ResizeChecked=0", missing, dir.file("photos/a.jpg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.startsWith("Error reading missing.jpg ...\nThe file does not exist.\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("1 written, 1 failed, 0 skipped\n"));
    EXPECT_TRUE(QFile::exists(dir.file("out/a.jpg")));

    r = run({"-o", dir.file("out"), "-q", "--on-exists", "replace", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, QStringLiteral("0 written, 1 failed, 0 skipped\n"));
    EXPECT_EQ(r.err, "orvane-batch: " + missing + ": The file does not exist.\n");
}

// No output folder at all would be the root of the file system.
TEST_F(ProcessCommand, AnEmptyOutputFolderIsRefused)
{
    const QString name = QStringLiteral("orvane-cli-output-test-%1.jpg").arg(QCoreApplication::applicationPid());
    photo("photos/" + name, 40, 30);
    const Result r = run({"--set", "OutputFolder=", dir.file("photos/" + name)});
    EXPECT_FALSE(QFile::remove(QDir::rootPath() + name)) << "written into the root";
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("The output folder donot exists, Please create it firstly.")) << r.err.toStdString();
    EXPECT_TRUE(testsupport::readBytes(home.file("Log.dat")).isEmpty()) << "nothing recorded";
}

// Follows one preset through a run: picked by name, overridden for one key, its number raised and
// stored, then used again as the current preset.
TEST_F(ProcessCommand, PresetsOverridesAndTheRaisedStartNumber)
{
    JobSettings web = defaultJobSettings();
    // Without resizing the output stays 800 x 600, while the defaults would shrink it. The size
    // check below thus shows that the preset was used.
    web.ResizeChecked = false;
    web.RenameChecked = true;
    web.RnMask = "web_###";
    web.StartNo = 41;
    web.OutputFormat = 2;  // PNG
    SavePreset(presetPath(home.path() + "/", "Web"), web);

    // --preset picks it; --set overrides one key; --save-start-no writes the number back.
    Result r = run({"--preset", "Web", "--set", "PNGComp=1", "-o", dir.file("out"), "--save-start-no", "-q",
                    dir.file("photos/a.jpg"), dir.file("photos/2019/b.jpg")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("2 written, 0 failed, 0 skipped\n"));  // quiet: the summary only
    EXPECT_EQ(imaging::readPicture(dir.file("out/web_041.png")).image.size(), QSize(800, 600));
    EXPECT_TRUE(QFile::exists(dir.file("out/2019/web_042.png")));  // below the first file's folder
    JobSettings stored;
    LoadPreset(presetPath(home.path() + "/", "Web"), stored);
    // It started at 41 and two files were written as 041 and 042, so 43 is the next free number.
    EXPECT_EQ(stored.StartNo, 43);
    EXPECT_EQ(stored.PNGComp, 9);  // the override is not stored

    // Without --preset the current preset of Setup.ini applies.
    AppSettings app;
    // Names the preset to use when --preset is absent.
    app.SelSettings = "Web";
    SaveAppSettings(home.path() + "/", app);
    // The log must already hold the first run's entries; otherwise an unchanged file would prove
    // little about --no-log.
    const QByteArray logBefore = testsupport::readBytes(home.file("Log.dat"));
    ASSERT_FALSE(logBefore.isEmpty());
    r = run({"-o", dir.file("out"), "--no-log", dir.file("photos/a.jpg")});
    // The number 043 shows both that the current preset was found and that the stored start number
    // was read.
    EXPECT_TRUE(QFile::exists(dir.file("out/web_043.png")));
    EXPECT_EQ(testsupport::readBytes(home.file("Log.dat")), logBefore);
}

// Runs the same source again and again into one folder, so from the second run on the destination
// exists.
TEST_F(ProcessCommand, ExistingDestinationsFollowOnExistsOrTheTerminal)
{
    const QString out = dir.file("out");
    const QString a = dir.file("photos/a.jpg");
    // The first copy keeps its 800 pixels. Later runs use the default size, so a replaced file can
    // be told by its width.
    run({"-o", out, "--set", "ResizeChecked=0", a});
    const QByteArray first = testsupport::readBytes(dir.file("out/a.jpg"));

    // Not on a terminal: skipped, never asked.
    Result r = run({"-o", out, a});
    EXPECT_TRUE(r.out.endsWith("0 written, 0 failed, 1 skipped\n"));
    EXPECT_EQ(testsupport::readBytes(dir.file("out/a.jpg")), first);

    r = run({"-o", out, "--on-exists", "replace", a});
    EXPECT_TRUE(r.out.endsWith("1 written, 0 failed, 0 skipped\n"));
    // 800 x 600 in the default 640 x 480 box gives a width of 640, so this is the new file.
    EXPECT_EQ(imaging::readPicture(dir.file("out/a.jpg")).image.width(), 640);

    r = run({"-o", out, "--on-exists", "cancel", a});
    // Cancelling counts as an incomplete run, even though no picture failed.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("stopped"));

    // On a terminal the user answers: first nonsense, then rename to a new name.
    QStringList answers{"x", "n", "renamed.png"};
    cli::ProcessEnvironment env;
    env.interactive = true;
    // Hands out one answer per question. The list is captured by reference, so it must outlive
    // env; once empty, a null string is returned, as takeFirst needs an element.
    env.readLine = [&answers]() { return answers.isEmpty() ? QString() : answers.takeFirst(); };
    r = run({"-o", out, a}, env);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("already exists"));
    // The ending of the typed name decides the format, so a JPEG source becomes a PNG.
    EXPECT_EQ(imaging::readPictureHeader(dir.file("out/renamed.png")).params.fileType, imaging::FileType::PNG);
}

// With photos/2019 as the base, b.jpg and d.JPG lose their sub-folder, and a.jpg lies outside the
// base.
TEST_F(ProcessCommand, MaskAndBaseFolder)
{
    // The upper-case ending shows that the mask ignores case and that the name is kept as it is.
    photo("photos/2019/d.JPG", 100, 80);
    const Result r = run({"-o", dir.file("out"), "--mask", "*.jpg", "-r", "--base", dir.file("photos/2019"),
                          "--set", "ResizeChecked=0", dir.file("photos")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // c.png does not match the mask; sources outside the base folder go straight into the output folder.
    EXPECT_TRUE(r.out.endsWith("3 written, 0 failed, 0 skipped\n")) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(dir.file("out/a.jpg")));
    EXPECT_TRUE(QFile::exists(dir.file("out/b.jpg")));
    EXPECT_TRUE(QFile::exists(dir.file("out/d.JPG")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("out/2019")));
}

// The flag is set before the run begins, so no picture is started. The summary is still printed,
// and the status is 1.
TEST_F(ProcessCommand, AbortStopsBeforeTheNextPicture)
{
    std::atomic<bool> abort{true};
    cli::ProcessEnvironment env;
    // The environment holds a pointer, so the flag must live until run returns.
    env.abort = &abort;
    const Result r = run({"-o", dir.file("out"), "-r", dir.file("photos")}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.endsWith("0 written, 0 failed, 0 skipped\n"));
}

// Starts the built program with -q, so its standard output must be the summary line and nothing
// more.
TEST_F(ProcessCommand, TheRealProgramRunsWithoutADisplay)
{
    QByteArray out;
    const int status = testsupport::runTool(QStringLiteral(ORVANE_BIN_DIR "/orvane-batch"),
                                            {"-o", dir.file("out"), "-r", "-q", dir.file("photos")}, &out);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, QByteArray("3 written, 0 failed, 0 skipped\n"));
    // A portrait picture again: 600 x 800 in the turned default box gives 480 x 640.
    EXPECT_EQ(testsupport::magickDecode(dir.file("out/2019/b.jpg")).size(), QSize(480, 640));
}
