// Pictures that cannot be written, on real file systems: each is a failed
// picture with the reason in its lines, and the pictures after it are still
// written.
#include "BatchRunSupport.h"
#include "support/ScratchMount.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orvane;
using namespace batchtest;

namespace {

class WriteFailure : public BatchRunTest {
protected:
    // Three pictures: the middle one goes where it cannot be written.
    void runAndCheck(const QStringList& sources, const QString& unwritable)
    {
        const RunResult r = run(sources, 2);
        EXPECT_EQ(r.outcome, RunOutcome::Finished);
        EXPECT_EQ(r.written, 2);
        EXPECT_EQ(r.failed, 1);
        EXPECT_EQ(front.logged.size(), 2);
        const qsizetype writing = front.lines.indexOf("Writing " + unwritable + " ...");
        ASSERT_GE(writing, 0) << front.lines.join('\n').toStdString();
        EXPECT_EQ(front.lines.value(writing + 1), QStringLiteral("Error writing file ..."));
        EXPECT_FALSE(front.lines.value(writing + 2).isEmpty()) << "the reason";
        EXPECT_NE(front.lines.value(writing + 2), QString(49, '-'));
        EXPECT_EQ(front.lines.value(writing + 3), QString(49, '-'));
        EXPECT_TRUE(front.lines.last() == QString(49, '-') && front.lines.contains("Reading " + sources.last() + " ..."));
        ASSERT_EQ(front.outcomes.size(), 3u);
        EXPECT_EQ(front.outcomes[1].status, PictureStatus::Failed);
        EXPECT_EQ(front.outcomes[1].reason, front.lines.value(writing + 2));
        EXPECT_FALSE(QFile::exists(unwritable));
    }
};

} // namespace

TEST_F(WriteFailure, ANameTooLongForTheFileSystem)
{
    // The template adds 240 characters to the source's name: too long for
    // the long name alone.
    const QString a = picture("a.jpg"), b = picture(QString(40, 'b') + ".jpg"), c = picture("c.jpg");
    front.settings.ResizeChecked = false;
    front.settings.RenameChecked = true;
    front.settings.RnMask = "{filename}" + QString(240, 'x');
    runAndCheck({a, b, c}, out + QString(40, 'b') + QString(240, 'x') + ".jpg");
    EXPECT_TRUE(QFile::exists(out + "a" + QString(240, 'x') + ".jpg"));
}

TEST_F(WriteFailure, AReadOnlyFolder)
{
    const QString a = picture("a.jpg"), b = picture("locked/b.jpg"), c = picture("c.jpg");
    front.settings.ResizeChecked = false;
    testsupport::ScratchMount mount(out + "locked");
    if (mount.mounted()) {
        ASSERT_TRUE(mount.makeReadOnly());
    } else {
        // Without root a folder without write permission does the same.
        QDir().mkpath(out + "locked");
        ASSERT_EQ(chmod(QFile::encodeName(out + "locked").constData(), 0555), 0);
    }
    runAndCheck({a, b, c}, out + "locked/b.jpg");
    EXPECT_TRUE(QFile::exists(out + "c.jpg"));
    chmod(QFile::encodeName(out + "locked").constData(), 0755);
}

TEST_F(WriteFailure, AFullDisk)
{
    testsupport::ScratchMount mount(out + "full", "256k");
    if (!mount.mounted())
        GTEST_SKIP() << mount.whyNot().toStdString();
    ASSERT_TRUE(mount.fill());
    // PNG pictures of some size, so the encoded file is larger than any write buffer.
    const QString a = picture("a.png", 300, 200, imaging::FileType::PNG);
    const QString b = picture("full/b.png", 300, 200, imaging::FileType::PNG);
    const QString c = picture("c.png", 300, 200, imaging::FileType::PNG);
    front.settings.ResizeChecked = false;
    front.settings.OutputFormat = 2;
    runAndCheck({a, b, c}, out + "full/b.png");
}
