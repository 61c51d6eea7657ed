// orvane-batch --dry-run: the plan of a run from the headers, with its
// collisions marked, and not one byte written anywhere.
#include "CliSupport.h"
#include "orvane/engine/ProcessingLog.h"

#include "imaging/PictureIO.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace orvane;
using clitest::orvaneBatch;
using clitest::ProgramRun;
using testsupport::TempDir;

namespace {

// Checks what orvane-batch prints for a dry run in two ways: against the file trees before and
// after it, and against a real run with the same arguments. Each test gets a temporary home whose
// log already holds a record, and an empty output folder; picture() then adds sources below photos
// as a test needs them. The order of calls matters. Snapshots are taken after the last source is
// written and compared after the last dry run, and a plan is made before the real run fills the
// output folder.
class DryRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ORVANE_HOME", home.path().toUtf8());
        // The log starts with a record, so a run that appended to it or rewrote it would change a
        // file that the home snapshot covers.
        TJvLogFile log;
        log.setFileName(home.file("Log.dat"));
        log.setAutoSave(true);
        log.AddRecord(QStringLiteral("1/1/2024"), QStringLiteral("Process"), QStringLiteral("/earlier.jpg"));
        photos = dir.file("photos");
        out = dir.file("out");
        QDir().mkpath(out);
    }
    void TearDown() override { qunsetenv("ORVANE_HOME"); }

    // The bytes follow type, not the extension of relative, so a caller naming a .png has to pass
    // PNG as well. EXPECT is used because gtest's ASSERT macros cannot stand in a function that
    // returns a value.
    QString picture(const QString& relative, imaging::FileType type = imaging::FileType::JPEG)
    {
        const QString path = photos + "/" + relative;
        EXPECT_TRUE(testsupport::writeBytes(path, imaging::encodePicture(testsupport::makePhotoLike(48, 32, 3), {}, type)));
        return path;
    }

    // The objects of --json output, the summary last.
    static std::vector<QJsonObject> objects(const QString& text)
    {
        // A line that is not a JSON object becomes an empty object here, without a failure.
        std::vector<QJsonObject> list;
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
            list.push_back(QJsonDocument::fromJson(line.toUtf8()).object());
        return list;
    }

    TempDir dir, home;
    QString photos, out;
};

} // namespace

TEST_F(DryRun, PrintsThePlanWithItsCollisionsAndWritesNothing)
{
    const QString a = picture("a.jpg");
    const QString aPng = picture("2019/a.png", imaging::FileType::PNG);
    const QString aCopy = picture("2019/a.jpg");
    const QString c = picture("2019/summer/c.jpg");
    const QString cPng = picture("2019/summer/c.png", imaging::FileType::PNG);
    const QString d = picture("d.png", imaging::FileType::PNG);
    ASSERT_TRUE(testsupport::writeBytes(photos + "/broken.jpg", "no picture"));
    ASSERT_TRUE(testsupport::writeBytes(photos + "/notes.txt", "text"));
    ASSERT_TRUE(testsupport::writeBytes(out + "/d.jpg", "an earlier file"));
    const auto before = clitest::treeSnapshot(dir.path());
    const auto homeBefore = clitest::treeSnapshot(home.path());

    // The two a's of 2019 meet; d.png finds d.jpg there already.
    const ProgramRun r =
        orvaneBatch({"-n", "-o", out, "--base", photos, "--set", "RenameChecked=1", "--set", "RnMask={filename}", aPng,
                     aCopy, photos + "/broken.jpg", photos + "/notes.txt", d, a, photos + "/missing.jpg"});
    // The status is 1 with broken.jpg and missing.jpg in the list; notes.txt, d and a without them
    // give 0 further down.
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    const QStringList lines = r.out.split('\n');
    // Seven arguments give seven lines; the summary and the empty piece after the last line break
    // make nine.
    ASSERT_EQ(lines.size(), 9) << r.out.toStdString();
    EXPECT_EQ(lines[0].toStdString(), QString(aPng + " -> " + out + "/2019/a.jpg").toStdString());
    EXPECT_EQ(lines[1].toStdString(), QString(aCopy + " -> " + out + "/2019/a.jpg  [same destination as " + aPng + "]").toStdString());
    EXPECT_TRUE(lines[2].startsWith(photos + "/broken.jpg: ")) << "the reader's reason";
    EXPECT_EQ(lines[3].toStdString(), QString(photos + "/notes.txt: .TXT files are not supported.").toStdString());
    EXPECT_EQ(lines[4].toStdString(), QString(d + " -> " + out + "/d.jpg  [exists]").toStdString());
    EXPECT_EQ(lines[5].toStdString(), QString(a + " -> " + out + "/a.jpg").toStdString());
    EXPECT_EQ(lines[6].toStdString(), QString(photos + "/missing.jpg: The file does not exist.").toStdString());
    // Planned are both a's of 2019, d and the upper a. Only the second of the two meeting a's
    // counts as colliding, together with d; the first keeps its destination unmarked.
    EXPECT_EQ(lines[7].toStdString(), QString("4 planned, 2 colliding, 3 unreadable").toStdString());

    // In place as PNG: c.jpg would go where c.png is still to be read.
    const QString summer = photos + "/2019/summer";
    // c.png carries no source mark itself, since by its turn no later source is at stake. The
    // status is 1 although both pictures can be read.
    const ProgramRun inPlace = orvaneBatch({"--dry-run", "-o", summer, "--set", "OutputFormat=2", c, cPng});
    EXPECT_EQ(inPlace.status, 1);
    EXPECT_TRUE(inPlace.out.startsWith(c + " -> " + summer + "/c.png  [exists]  [a source still to be processed in this run]\n"
                                       + cPng + " -> " + summer + "/c.png  [exists]\n"))
        << inPlace.out.toStdString();

    // What the run only skips (an extension it does not read, a file that
    // exists) is no failure.
    EXPECT_EQ(orvaneBatch({"-n", "-o", out, photos + "/notes.txt", d, a}).status, 0);

    EXPECT_TRUE(clitest::treeSnapshot(dir.path()) == before) << "a folder or file was written";
    EXPECT_TRUE(clitest::treeSnapshot(home.path()) == homeBefore) << "Log.dat or a setting was written";
}

// What the dry run plans is what the run then does: the same destinations,
// the same numbers, with a share as without.
TEST_F(DryRun, ThePlanIsWhatTheRunDoes)
{
    for (const char* name : {"a.jpg", "b.jpg", "2019/c.jpg", "2019/d.png", "2020/e.jpg"})
        picture(name, QString(name).endsWith("png") ? imaging::FileType::PNG : imaging::FileType::JPEG);
    ASSERT_TRUE(testsupport::writeBytes(photos + "/2019/bad.jpg", "no picture"));
    for (const QStringList& share : {QStringList{}, QStringList{"--shard", "2/3"}}) {
        SCOPED_TRACE(share.join(' ').toStdString());
        // Files left by the first pass would stand at the destinations of the second, so each
        // share starts from an empty folder.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const QStringList args = share + QStringList{"--json", "-o", out, "-r", "--set", "RenameChecked=1", "--set",
                                                     "RnMask=p_##", "--set", "StartNo=3", photos};
        const std::vector<QJsonObject> plan = objects(orvaneBatch(args + QStringList{"--dry-run"}).out);
        const std::vector<QJsonObject> done = objects(orvaneBatch(args).out);
        ASSERT_EQ(plan.size(), done.size());
        // The summary and at least two pictures, so the loop below cannot pass by comparing
        // nothing.
        ASSERT_GE(plan.size(), 3u);
        // The last object is the summary and is left out.
        for (std::size_t i = 0; i + 1 < plan.size(); ++i) {
            EXPECT_EQ(plan[i]["row"], done[i]["row"]);
            EXPECT_EQ(plan[i]["source"], done[i]["source"]);
            const bool planned = plan[i]["status"].toString() == "planned";
            // bad.jpg is neither planned nor written, so comparing the two answers covers failures
            // as well as successes.
            EXPECT_EQ(planned, done[i]["status"].toString() == "written") << done[i]["source"].toString().toStdString();
            if (planned) {
                EXPECT_EQ(plan[i]["destination"], done[i]["destination"]);
                EXPECT_EQ(plan[i]["width"], QJsonValue(48));
            }
        }
    }
}
