// orvane-batch as a real process: any number of workers gives the same run,
// a run never overwrites what it still has to read or has just written, and
// names are shown on the terminal, never obeyed by it.
#include "CliSupport.h"
#include "engine/MixedPictures.h"
#include "orvane/cli/BatchCli.h"
#include "orvane/engine/OutputEncoding.h"
#include "orvane/engine/ProcessingLog.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orvane;
using clitest::orvaneBatch;
using clitest::ProgramRun;
using testsupport::TempDir;

namespace {

// Each test starts orvane-batch as a process and judges it by its exit status, its printed lines
// and the files it leaves behind. SetUp points ORVANE_HOME at a temporary folder before any
// process starts, and logRecords later reads Log.dat from that same folder. googletest builds a
// new fixture for every test, so neither pictures nor log records pass from one test to the next.
// The variable belongs to the whole test process, which is why TearDown removes it again.
class RunOrder : public ::testing::Test {
protected:
    void SetUp() override { qputenv("ORVANE_HOME", home.path().toUtf8()); }
    void TearDown() override { qunsetenv("ORVANE_HOME"); }

    // Action and file of every record: the time stamps differ from run to run.
    QStringList logRecords(const QString& outFolder) const
    {
        TJvLogFile log;
        log.setFileName(home.file("Log.dat"));
        QStringList records;
        // The output folder's path differs between the compared runs, so it becomes OUT here. The
        // replacement works on a copy of Detail, because QString::replace changes the string it is
        // called on.
        for (const TJvLogRecord& r : log.Records())
            records << r.Action + '>' + QString(r.Detail).replace(outFolder, "OUT");
        return records;
    }

    TempDir dir, home;
};

} // namespace

TEST_F(RunOrder, OneAndFourJobsWriteTheSameFilesLinesAndLogForEveryFormat)
{
    const QStringList sources = batchtest::makeMixedPictures(dir.file("photos"));
    ASSERT_EQ(sources.size(), 7);
    for (int format = 0; format < 8; ++format) {
        SCOPED_TRACE(testing::Message() << "OutputFormat " << format);
        struct Outcome {
            ProgramRun run;
            std::map<QString, QByteArray> files;
            QStringList log;
        };
        // Both runs share one Log.dat, so it is deleted before each start and the records read
        // afterwards belong to this run alone. The fixed seed keeps random choices equal, which a
        // comparison of file bytes depends on.
        const auto runWith = [&](int jobs) {
            const QString out = dir.file(QStringLiteral("out-%1-%2").arg(format).arg(jobs));
            QDir().mkpath(out);
            QFile::remove(home.file("Log.dat"));
            const QStringList sets{"ResizeChecked=1", "RsWidth=120", "RsHeight=90", "WatermarkChecked=1", "WmType=0",
                                   "WmText=Sample (c) 2024", "FontSize=12", "WmTrans=60", "WmPosit=0",
                                   "RenameChecked=1", "RnMask=pic_###", "StartNo=7",
                                   QStringLiteral("OutputFormat=%1").arg(format)};
            QStringList args{"-o", out, "-r", "--seed", "99", "-j", QString::number(jobs)};
            for (const QString& set : sets)
                args << "--set" << set;
            args << dir.file("photos");
            Outcome o;
            o.run = orvaneBatch(args);
            o.run.out.replace(out, "OUT");
            o.files = batchtest::filesBelow(out);
            o.log = logRecords(out);
            return o;
        };
        const Outcome one = runWith(1), four = runWith(4);
        EXPECT_EQ(one.run.status, 1);  // the damaged file
        EXPECT_TRUE(one.run.out.endsWith("6 written, 1 failed, 0 skipped\n")) << one.run.out.toStdString();
        // Numbered in the order of the run, the damaged file using no number.
        QStringList names;
        // The map is ordered by path, so a sub-folder would affect the order; bare names are taken
        // and sorted again to match the ascending numbers.
        for (const auto& [path, bytes] : one.files)
            names << QFileInfo(path).fileName();
        names.sort();
        QStringList numbered;
        // StartNo=7 and six written pictures give pic_007 to pic_012; had the damaged file used a
        // number, one of these would be missing and pic_013 would appear.
        for (int n = 7; n <= 12; ++n)
            numbered << QStringLiteral("pic_%1").arg(n, 3, 10, QLatin1Char('0')) + OutputExtension(format);
        EXPECT_EQ(names, numbered);
        EXPECT_EQ(one.log.size(), 6);
        EXPECT_EQ(four.run.status, one.run.status);
        EXPECT_EQ(four.run.out, one.run.out);
        EXPECT_TRUE(four.files == one.files);
        EXPECT_EQ(four.log, one.log);
    }
}

TEST_F(RunOrder, NothingOverwritesWhatTheRunStillReadsOrHasWritten)
{
    const QString photos = dir.file("photos");
    const QString a = photos + "/a.jpg", aPng = photos + "/a.png";
    ASSERT_TRUE(testsupport::writeBytes(a, imaging::encodePicture(testsupport::makePhotoLike(64, 48, 1), {},
                                                                   imaging::FileType::JPEG)));
    ASSERT_TRUE(testsupport::writeBytes(aPng, imaging::encodePicture(testsupport::makePhotoLike(32, 24, 2), {},
                                                                      imaging::FileType::PNG)));
    // In place, to PNG: a.jpg would become a.png before a.png is read.
    ProgramRun r = orvaneBatch({"-o", photos, "--on-exists", "replace", "--set", "OutputFormat=2", "--set",
                         "ResizeChecked=0", a, aPng});
    // With replace set, an existing a.png alone is no reason to refuse a.jpg; the refusal comes
    // from a.png still waiting as a source. The one file written is a.png over itself, so it keeps
    // its 32 x 24 size, where a.jpg's picture would have made it 64 x 48.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("Reading " + a + " ...\na.png is still to be processed in this run\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("1 written, 1 failed, 0 skipped\n"));
    EXPECT_EQ(imaging::readPicture(aPng).image.size(), QSize(32, 24));

    // One name for every picture: the first is written, the others say who was first.
    const QString out = dir.file("out");
    QDir().mkpath(out);
    r = orvaneBatch({"-o", out, "--on-exists", "replace", "--set", "RenameChecked=1", "--set", "RnMask=photo",
                     "--set", "ResizeChecked=0", "--set", "OutputFormat=2", a, aPng});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("photo.png was already written in this run, from " + a + "\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("1 written, 1 failed, 0 skipped\n"));
    // The mask has no # and so gives both pictures the name photo.png. The size 64 x 48 shows that
    // a.jpg, first in the list, kept it.
    EXPECT_EQ(imaging::readPicture(out + "/photo.png").image.size(), QSize(64, 48));
}

TEST_F(RunOrder, ControlCharactersInNamesAreShownEscapedAsLsDoes)
{
    if (!testsupport::haveTool("ls"))
        GTEST_SKIP() << "no ls";
    const QString photos = dir.file("photos");
    // The backslash is printable and would pass the check for raw control characters below; only
    // the comparison with ls shows whether it is escaped.
    const QStringList names{QStringLiteral("red\x1b[31mtext.jpg"), QStringLiteral("back\rover.jpg"),
                            QStringLiteral("tab\tand\\slash.jpg")};
    for (const QString& name : names)
        ASSERT_TRUE(testsupport::writeBytes(photos + "/" + name, "not a picture"));
    const ProgramRun r = orvaneBatch({"-o", dir.file("photos"), photos});
    EXPECT_EQ(r.status, 1);
    for (const QChar c : r.out)
        EXPECT_TRUE(c == '\n' || c.unicode() >= 0x20) << "raw control character " << int(c.unicode());
    QByteArray listed;
    // Written to a pipe, ls puts one name on each line, and -b turns control characters into
    // escapes, so splitting at line ends gives whole names.
    ASSERT_EQ(testsupport::runTool("ls", {"-b", photos}, &listed), 0);
    const QStringList shown = QString::fromUtf8(listed).split('\n', Qt::SkipEmptyParts);
    // Without this count an empty listing would let the loop below pass with nothing compared.
    ASSERT_EQ(shown.size(), 3);
    for (const QString& name : shown)
        EXPECT_TRUE(r.out.contains("Error reading " + name + " ...\n")) << name.toStdString() << "\n"
                                                                        << r.out.toStdString();
}
