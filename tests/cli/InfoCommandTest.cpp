/*
 * Checks the text, the streams and the exit status of orvane-batch, above all for --info. Most
 * tests call cli::runCommandLine inside the test process through run(), which collects both
 * streams as strings; the last one starts the built program, to see the real bytes and exit code.
 * Pictures are made afresh in a temporary folder, mostly by outside encoders, so the expected
 * facts do not come from the code under test. The tests hold to one contract: a line of six
 * tab-separated fields per readable picture on standard output, a line per failed path on standard
 * error, and status 0, 1 for a failed path or 2 for wrong usage.
 */
#include "orvane/cli/BatchCli.h"
#include "orvane/engine/PictureFacts.h"

#include "support/CameraRawFile.h"
#include "support/TestSupport.h"

#include "imaging/FileSystem.h"
#include "imaging/PictureIO.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace orvane;
using testsupport::runTool;

namespace {

struct Result {
    int status;
    QString out;
    QString err;
};

// The streams write straight into the strings of r, which is declared before them and so outlives
// them.
Result run(const QStringList& args)
{
    Result r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.status = cli::runCommandLine(args, out, err);
    out.flush();
    err.flush();
    return r;
}

// A picture file made by ImageMagick from a photo-like picture.
struct Sample {
    // UTF-8; the extension tells convert which format to write.
    const char* name;
    QStringList convertArgs; // between the input and the output
    const char* typePrefix;  // the type description starts so
    // The fourth field exactly as printed.
    const char* colours;
    // 0 where the printed resolution is 0, as for the GIF, whose sample is made without a density.
    int dpi;
};

class InfoCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing convert fails the test here instead of skipping it, and a fatal failure in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(testsupport::haveTool(QStringLiteral("convert")));
        ASSERT_TRUE(testsupport::makePhotoLike(64, 48, 5).save(dir.file("made.ppm")));
    }

    // Converts made.ppm into the sample's format and returns the path even when convert fails; the
    // failure is then recorded under the sample's name. The options stand between input and output
    // because convert applies them to the picture already read.
    QString make(const Sample& s)
    {
        const QString path = dir.file(QString::fromUtf8(s.name));
        QStringList args{dir.file("made.ppm")};
        args << s.convertArgs << path;
        EXPECT_EQ(runTool(QStringLiteral("convert"), args), 0) << s.name;
        return path;
    }

    testsupport::TempDir dir;
};

// Tests pick samples by index (0, 2 and 3), so new ones belong at the end. The colours follow the
// depth of the pixels, not the number of colours used: palette.png is cut down to 200 colours, but
// they need 8 bits each, which is 256.
const Sample kSamples[] = {
    {"photo.jpg", {"-units", "PixelsPerInch", "-density", "72", "-quality", "90"}, "JPEG Bitmap (JPG)", "16 M", 72},
    {"grey.jpeg", {"-colorspace", "Gray", "-units", "PixelsPerInch", "-density", "300"}, "JPEG Bitmap (JPG)", "256",
     300},
    {"palette.png", {"-colors", "200", "-units", "PixelsPerInch", "-density", "150", "-define", "png:format=png8"},
     "Portable Network Graphics (PNG)", "256", 150},
    {"Ürlaub am Meer.png", {"-units", "PixelsPerInch", "-density", "96", "-define", "png:format=png24"},
     "Portable Network Graphics (PNG)", "16 M", 96},
    {"mono.bmp", {"-monochrome", "-units", "PixelsPerInch", "-density", "96", "-type", "Bilevel"},
     "Windows Bitmap (BMP)", "2", 96},
    {"true.bmp", {"-type", "TrueColor", "-units", "PixelsPerInch", "-density", "96"}, "Windows Bitmap (BMP)", "16 M",
     96},
    {"colours.gif", {"-colors", "256"}, "CompuServe Bitmap (GIF)", "256", 0},
    {"scan.tif", {"-monochrome", "-compress", "Group4", "-units", "PixelsPerInch", "-density", "200"},
     "TIFF Bitmap (TIF)", "2", 200},
    {"lzw.tiff", {"-compress", "LZW", "-units", "PixelsPerInch", "-density", "72"}, "TIFF Bitmap (TIF)", "16 M", 72},
};

} // namespace

TEST_F(InfoCommand, PrintsOneTabSeparatedLinePerPicture)
{
    QStringList paths;
    // The paths keep the order of kSamples, so one index below serves the sample, its path and its
    // output line.
    for (const auto& s : kSamples)
        paths << make(s);
    const Result r = run(QStringList{"--info"} + paths);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Fatal, because the loop indexes lines by the number of paths.
    ASSERT_EQ(lines.size(), paths.size()) << r.out.toStdString();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const Sample& s = kSamples[i];
        SCOPED_TRACE(s.name);
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 6) << lines[i].toStdString();
        EXPECT_EQ(fields[0], paths[i]);
        EXPECT_TRUE(fields[1].startsWith(QLatin1String(s.typePrefix))) << fields[1].toStdString();
        EXPECT_EQ(fields[2], QStringLiteral("64 x 48"));
        EXPECT_EQ(fields[3], QLatin1String(s.colours));
        // The size is taken from the file itself, as the byte count depends on the encoder.
        EXPECT_EQ(fields[4], FormatFileSize(QFileInfo(paths[i]).size()));
        EXPECT_EQ(fields[5], QString::number(s.dpi));
    }
}

// The formats of today, each made by its own Debian encoder (the DNG by libtiff).
TEST_F(InfoCommand, DescribesHeifAvifWebpJpegXlAndCameraRaw)
{
    for (const char* tool : {"heif-enc", "avifenc", "cwebp", "cjxl"})
        if (!testsupport::haveTool(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    // The encoders below are all given this PNG, so every case shows the same 64 x 48 picture.
    const QString png = dir.file("made.png");
    ASSERT_EQ(runTool(QStringLiteral("convert"), {dir.file("made.ppm"), png}), 0);
    // Sized like made.ppm, so that the camera file passes the same check of dimensions as the
    // others.
    testsupport::DngOptions small;
    small.width = 64;
    small.height = 48;
    ASSERT_TRUE(testsupport::writeDng(dir.file("sensor.dng"), small));
    struct Case {
        const char* name;
        const char* program;
        QStringList args;
        const char* type;
    };
    // The two WebP files differ only in -lossless, and the description has to tell them apart. The
    // same letter means different things to different encoders: -d is the bit depth for avifenc
    // and the distance for cjxl, where 0 is lossless.
    const Case cases[] = {
        {"phone.heic", "heif-enc", {"-q", "80", png, "-o", dir.file("phone.heic")}, "HEIF Image (HEIC)"},
        {"web.avif", "avifenc", {"-d", "8", "-s", "9", png, dir.file("web.avif")}, "AV1 Image File Format (AVIF)"},
        {"lossy.webp", "cwebp", {"-quiet", png, "-o", dir.file("lossy.webp")}, "WebP Image (WEBP) Lossy"},
        {"lossless.webp", "cwebp", {"-quiet", "-lossless", png, "-o", dir.file("lossless.webp")},
         "WebP Image (WEBP) Lossless"},
        {"picture.jxl", "cjxl", {png, dir.file("picture.jxl"), "-d", "0"}, "JPEG XL (JXL)"},
        {"sensor.dng", nullptr, {}, "Camera RAW (RAW) DNG Orvane Test Sensor"},
    };
    QStringList paths;
    for (const Case& c : cases) {
        // The DNG has no program, since writeDng has already made it.
        if (c.program) {
            ASSERT_EQ(runTool(QString::fromLatin1(c.program), c.args), 0) << c.name;
        }
        paths << dir.file(QString::fromLatin1(c.name));
    }
    const Result r = run(QStringList{"--info"} + paths);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), paths.size()) << r.out.toStdString() << r.err.toStdString();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 6) << lines[i].toStdString();
        // The whole description is compared here, not just its start as for the samples above. The
        // resolution field is only counted, not checked.
        EXPECT_EQ(fields[1], QLatin1String(cases[i].type));
        EXPECT_EQ(fields[2], QStringLiteral("64 x 48"));
        EXPECT_EQ(fields[3], QStringLiteral("16 M"));
        EXPECT_EQ(fields[4], FormatFileSize(QFileInfo(paths[i]).size()));
    }
}

TEST_F(InfoCommand, APathThatIsNoPictureGoesToStandardErrorAndTheOthersArePrinted)
{
    const QString first = make(kSamples[0]);
    const QString last = make(kSamples[2]);
    ASSERT_TRUE(testsupport::writeBytes(dir.file("notes.txt"), "hello"));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("broken.png"), QByteArray(100, '\0')));
    // Four ways to fail: an extension that is not supported, a missing file, a PNG name over 100
    // zero bytes, and a folder.
    const QStringList bad{dir.file("notes.txt"), dir.file("missing.jpg"), dir.file("broken.png"), dir.path()};
    // The bad paths stand between two good ones, so the second good line shows that a failure does
    // not end the run.
    const Result r = run(QStringList{"--info", first} + bad + QStringList{last});
    EXPECT_EQ(r.status, 1);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(first + QLatin1Char('\t')));
    EXPECT_TRUE(lines[1].startsWith(last + QLatin1Char('\t')));
    const QStringList errors = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(errors.size(), bad.size()) << r.err.toStdString();
    for (qsizetype i = 0; i < bad.size(); ++i) {
        // Errors come in the order of the arguments, which lets bad[i] be matched with errors[i].
        EXPECT_TRUE(errors[i].startsWith(bad[i] + QStringLiteral(": "))) << errors[i].toStdString();
        // The 2 is the length of the colon and blank after the path.
        EXPECT_GT(errors[i].size(), bad[i].size() + 2) << "an error text follows the path";
    }
    EXPECT_TRUE(errors[0].contains(QLatin1String(".TXT files are not supported")));
}

TEST_F(InfoCommand, NamesAreShownEscapedNotObeyed)
{
    // Names as the file system holds them: a byte that is not UTF-8, a
    // carriage return and an escape sequence that would colour the terminal.
    struct Case {
        QByteArray name;
        const char* shown;
    };
    // Bytes without a short escape are shown as three octal digits: 0xe9 is 233, or 3*64 + 5*8 +
    // 1, hence \351, and 0x1b is 27, hence \033. The carriage return has the short form \r.
    const Case cases[] = {
        {"caf\xe9.png", "caf\\351.png"},
        {"a\rb.png", "a\\rb.png"},
        {"red\x1b[31m.png", "red\\033[31m.png"},
    };
    const QByteArray png = imaging::encodePicture(testsupport::makePhotoLike(8, 6), {}, imaging::FileType::PNG);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The path is joined as bytes and decoded afterwards, because the first name is not valid
        // UTF-8 and could not be written as ordinary text.
        const QString path = imaging::decodePath(QFile::encodeName(dir.path()) + '/' + c.name);
        imaging::writeFileAtomically(path, png);
        // The same name behind a prefix that no file has, so one run shows the escaping on both
        // streams, and the status is 1.
        const QString missing = imaging::decodePath(QFile::encodeName(dir.path()) + "/gone-" + c.name);
        const Result r = run({"--info", path, missing});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.startsWith(dir.path() + QLatin1Char('/') + QLatin1String(c.shown) + QLatin1Char('\t')))
            << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith(dir.path() + QStringLiteral("/gone-") + QLatin1String(c.shown) + ": "))
            << r.err.toStdString();
        EXPECT_EQ(r.out.count(QLatin1Char('\n')), 1);
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1);
    }
}

TEST(BatchCli, UsageErrorsExitWithStatusTwo)
{
    // No arguments at all, --info without a path, and an unknown option.
    for (const QStringList& args : {QStringList{}, QStringList{"--info"}, QStringList{"--frobnicate"}}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("Usage: orvane-batch"))) << r.err.toStdString();
    }
}

// Help that was asked for is a result, with status 0 and on standard output, unlike the usage text
// after an error.
TEST(BatchCli, HelpAndVersionGoToStandardOutput)
{
    const Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QLatin1String("--info")));
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    const Result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith(QLatin1String("orvane-batch ")));
}

TEST_F(InfoCommand, TheProgramWritesUtf8AndReportsItsStatus)
{
    const QString program = QStringLiteral(ORVANE_BIN_DIR "/orvane-batch");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    const QString picture = make(kSamples[3]); // a name with a non-ASCII letter and blanks
    const QString missing = dir.file("missing.jpg");
    struct Case {
        QStringList args;
        int status;
        QByteArray outStart; // empty: no output
        // Line breaks expected on standard error.
        int errLines;
    };
    const Case cases[] = {
        {{"--info", picture, missing}, 1, picture.toUtf8() + "\tPortable Network Graphics (PNG)", 1},
        {{"--info", picture}, 0, picture.toUtf8() + "\t", 0},
        {{}, 2, QByteArray(), 6},  // the message, four lines of synopsis, where to read more
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(program, c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray out = p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        const std::string what = c.args.join(' ').toStdString() + "\nstdout: " + out.toStdString()
            + "\nstderr: " + err.toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(p.exitCode(), c.status) << what;
        // Every array starts with an empty one, so startsWith would accept any output here; the
        // empty case needs its own check.
        if (c.outStart.isEmpty()) {
            EXPECT_TRUE(out.isEmpty()) << what;
        } else {
            EXPECT_TRUE(out.startsWith(c.outStart)) << what;
            // One line even for the case with two paths, since the missing one is reported only on
            // standard error.
            EXPECT_EQ(out.count('\n'), 1) << what;
        }
        // Nothing but our own lines on stderr: scripts read one line per failed path.
        EXPECT_EQ(err.count('\n'), c.errLines) << what;
    }
    // The error line names the path as given.
    QProcess p;
    p.start(program, {"--info", missing});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_TRUE(p.readAllStandardError().startsWith(missing.toUtf8() + ": "));
}
