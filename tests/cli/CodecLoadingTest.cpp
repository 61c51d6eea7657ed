// libheif, libjxl and LibRaw are opened when a picture of theirs first comes,
// not when orvane-batch starts; without them every other picture still runs.
// What the process loads is what the system's loader reports (LD_DEBUG=files).
#include "CliSupport.h"

#include "support/CameraRawFile.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>

using clitest::orvaneBatch;
using clitest::ProgramRun;
using testsupport::TempDir;

namespace {

struct Family {
    const char* file;     // a picture of it
    const char* library;  // the file name the program loads it by
    const char* message;  // how a read says the library is missing
};

// Each message stops after the colon because the loader's own reason follows it, and that text is
// not fixed. The tests therefore look for the message as a part of the output.
const Family kFamilies[] = {
    {"phone.heic", ORVANE_LIBHEIF_FILE, "HEIF files need libheif (" ORVANE_LIBHEIF_FILE "), which cannot be loaded: "},
    {"picture.jxl", ORVANE_LIBJXL_FILE, "JPEG XL files need libjxl (" ORVANE_LIBJXL_FILE "), which cannot be loaded: "},
    {"sensor.dng", ORVANE_LIBRAW_FILE, "Camera RAW files need LibRaw (" ORVANE_LIBRAW_FILE "), which cannot be loaded: "},
};

class CodecLibraries : public ::testing::Test {
protected:
    // Makes one JPEG and one picture for each entry of kFamilies, under the file names given
    // there. A skip or a failed ASSERT in here also keeps the test's body from running, so the
    // tests can rely on the files being present.
    void SetUp() override
    {
        for (const char* tool : {"convert", "heif-enc", "cjxl"})
            if (!testsupport::haveTool(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
        ASSERT_TRUE(testsupport::makePhotoLike(96, 64, 3).save(dir.file("made.png")));
        ASSERT_EQ(testsupport::runTool("convert", {dir.file("made.png"), "-quality", "90", dir.file("photo.jpg")}), 0);
        ASSERT_EQ(testsupport::runTool("heif-enc", {"-q", "80", dir.file("made.png"), "-o", dir.file("phone.heic")}), 0);
        ASSERT_EQ(testsupport::runTool("cjxl", {dir.file("made.png"), dir.file("picture.jxl"), "-d", "0"}), 0);
        testsupport::DngOptions small;
        small.width = 96;
        small.height = 64;
        ASSERT_TRUE(testsupport::writeDng(dir.file("sensor.dng"), small));
        ASSERT_TRUE(QDir().mkpath(dir.file("out")));
    }

    // Converts one picture in a process of its own. The environment is taken by value, so setting
    // ORVANE_HOME leaves the caller's map unchanged and replaces any value the caller gave for it.
    ProgramRun process(const QString& picture, std::map<QString, QString> environment = {})
    {
        environment[QStringLiteral("ORVANE_HOME")] = home.path();
        return orvaneBatch({"-q", "--no-log", "--on-exists", "replace", "-o", dir.file("out"), dir.file(picture)},
                           environment);
    }

    TempDir dir;
    TempDir home;
};

// The libraries the loader reported loading, at start-up or later, by file name.
std::set<QString> librariesLoaded(const ProgramRun& run)
{
    // Matches loader lines such as "file=libjpeg.so.8 [0];  needed by ...". The loader writes its
    // trace to standard error, hence run.err. Taking the part after the last slash turns
    // "/usr/lib/libheif.so.1" into "libheif.so.1", so names and full paths compare alike, and the
    // set folds repeated reports into one.
    static const QRegularExpression line(QStringLiteral("file=(\\S+) \\[\\d+\\];\\s+(needed|dynamically loaded) by"));
    std::set<QString> names;
    for (auto it = line.globalMatch(run.err); it.hasNext();)
        names.insert(it.next().captured(1).section(QLatin1Char('/'), -1));
    return names;
}

// Compares by prefix because the version in a library's file name differs between systems:
// "libjpeg" matches "libjpeg.so.8" as well as "libjpeg.so.62".
bool loads(const std::set<QString>& loaded, const char* prefix)
{
    for (const QString& name : loaded)
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

} // namespace

TEST_F(CodecLibraries, EachIsLoadedOnlyWhenAPictureOfItsOwnIsRead)
{
    const std::map<QString, QString> trace{{QStringLiteral("LD_DEBUG"), QStringLiteral("files")}};
    const ProgramRun jpeg = process(QStringLiteral("photo.jpg"), trace);
    ASSERT_EQ(jpeg.status, 0) << jpeg.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.file("out/photo.jpg")));
    const std::set<QString> atStart = librariesLoaded(jpeg);
    // The trace is there: the JPEG library came with the program.
    EXPECT_TRUE(loads(atStart, "libjpeg")) << jpeg.err.toStdString();
    // This check means something only after the one above: with an empty trace no library would be
    // found and it would pass by itself.
    for (const Family& f : kFamilies)
        EXPECT_FALSE(atStart.count(QLatin1String(f.library))) << f.library << " loaded for a JPEG";

    // A new process for each picture, so a library opened for one cannot show up in the trace of
    // the next.
    for (const Family& picture : kFamilies) {
        SCOPED_TRACE(picture.file);
        const ProgramRun run = process(QLatin1String(picture.file), trace);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir.file("out/" + QFileInfo(QLatin1String(picture.file)).baseName() + ".jpg")));
        const std::set<QString> loaded = librariesLoaded(run);
        // Both loops refer to elements of the same array, so equal addresses mean the same family.
        // For phone.heic the libheif file must be found once and the other two not at all.
        for (const Family& f : kFamilies)
            EXPECT_EQ(loaded.count(QLatin1String(f.library)), &f == &picture ? 1u : 0u) << f.library;
        // The set does not tell start-up loading from later loading, so the raw trace is searched
        // for the wording used when a program opens a library itself.
        EXPECT_TRUE(run.err.contains(QStringLiteral("file=%1 [0];  dynamically loaded by").arg(picture.library)))
            << "not opened on demand";
    }
}

// A library that cannot be loaded (here an empty file the loader finds first)
// costs only the pictures that need it, each with the reason.
TEST_F(CodecLibraries, WithoutThemOtherPicturesStillRunAndTheirOwnSayWhatIsMissing)
{
    TempDir broken;
    for (const Family& f : kFamilies)
        ASSERT_TRUE(testsupport::writeBytes(broken.file(QLatin1String(f.library)), {}));
    const QString searched = qEnvironmentVariable("LD_LIBRARY_PATH");
    // The folder of empty files goes first so that the loader meets them before the real
    // libraries. The colon is added only when there is an old path to follow it, because the
    // loader reads an empty entry as the current folder.
    const std::map<QString, QString> without{
        {QStringLiteral("ORVANE_HOME"), home.path()},
        {QStringLiteral("LD_LIBRARY_PATH"), broken.path() + (searched.isEmpty() ? QString() : ":" + searched)}};

    QStringList pictures{dir.file("photo.jpg")};
    for (const Family& f : kFamilies)
        pictures << dir.file(QLatin1String(f.file));
    const ProgramRun info = orvaneBatch(QStringList{"--info"} + pictures, without);
    const ProgramRun run = orvaneBatch(
        QStringList{"--no-log", "--on-exists", "replace", "-o", dir.file("out")} + pictures, without);
    // Reading details and converting must both report the missing libraries. The status is 1
    // although the JPEG succeeds, and the two streams are joined so that a message counts in
    // either.
    for (const ProgramRun* r : {&info, &run}) {
        EXPECT_EQ(r->status, 1) << r->out.toStdString() << r->err.toStdString();
        for (const Family& f : kFamilies)
            EXPECT_TRUE((r->out + r->err).contains(QLatin1String(f.message)))
                << f.file << ":\n" << r->out.toStdString() << r->err.toStdString();
    }
    EXPECT_TRUE(info.out.startsWith(dir.file("photo.jpg") + "\tJPEG Bitmap (JPG)")) << info.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.file("out/photo.jpg")));
    // Just photo.jpg: a picture that could not be read must leave no output file behind.
    EXPECT_EQ(QDir(dir.file("out")).entryList(QDir::Files).size(), 1);
}
