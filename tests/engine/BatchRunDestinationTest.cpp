// Within one run nothing overwrites a file the run still has to read, and a
// file the run has written is not replaced unasked: real files in one folder,
// with a front end that is watched (the window) and one that is not (the console).
#include "BatchRunSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orvane;
using namespace batchtest;

namespace {

QSize sizeOf(const QString& path)
{
    return imaging::readPicture(path).image.size();
}

} // namespace

TEST_F(BatchRunTest, ADestinationThatIsASourceStillToComeIsNeverWritten)
{
    for (const bool watching : {true, false}) {
        for (const int workers : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "watching " << watching << ", workers " << workers);
            const QString a = picture("a.jpg", 64, 48);
            const QString aPng = picture("a.png", 32, 24, imaging::FileType::PNG);
            freshFrontEnd(src);  // in place
            front.settings.ResizeChecked = false;
            front.settings.OutputFormat = 2;    // PNG: a.jpg would become a.png
            front.watching = watching;
            // Replace All in the window, --on-exists replace on the console.
            front.replies = {{watching ? ReplaceAnswer::ReplaceAll : ReplaceAnswer::Replace, {}},
                             {ReplaceAnswer::Replace, {}}};
            const RunResult r = run({a, aPng}, workers);
            EXPECT_EQ(r.outcome, RunOutcome::Finished);
            EXPECT_EQ(r.failed, 1);
            EXPECT_EQ(r.written, 1);
            EXPECT_EQ(front.lines.mid(0, 3), (QStringList{"Reading " + a + " ...",
                                                          "a.png is still to be processed in this run",
                                                          QString(49, '-')}));
            // The second picture was read from its own file and written over itself.
            EXPECT_EQ(front.asked, QStringList{aPng});
            EXPECT_EQ(sizeOf(aPng), QSize(32, 24));
            EXPECT_EQ(front.logged, QStringList{aPng});
        }
    }
}

TEST_F(BatchRunTest, AFileWrittenByThisRunIsNotReplacedUnasked)
{
    // A template without "#": every picture is named photo.jpg.
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "workers " << workers);
        const QString a = picture("a.jpg", 400, 300), b = picture("b.jpg", 500, 300), c = picture("c.jpg", 600, 300);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ASSERT_TRUE(testsupport::writeBytes(out + "photo.jpg", "there before the run"));
        const auto prepare = [&] {
            freshFrontEnd(out);
            front.settings.RsWidth = 40;
            front.settings.RsHeight = 30;
            front.settings.RenameChecked = true;
            front.settings.RnMask = "photo";
        };

        // The window: Replace All for the old file; the files of this run are
        // asked about again, and the question shows each picture as read.
        prepare();
        front.replies = {{ReplaceAnswer::ReplaceAll, {}}, {ReplaceAnswer::Skip, {}}, {ReplaceAnswer::Replace, {}}};
        RunResult r = run({a, b, c}, workers);
        EXPECT_EQ(front.asked, QStringList(3, out + "photo.jpg"));
        EXPECT_EQ(front.askedWrittenBy, (QStringList{QString(), a, a}));
        // As read, which may be a reduced decode, but before the resize to 40 x 30.
        std::vector<QSize> asRead;
        for (const QString& source : {a, b, c})
            asRead.push_back(ReadForRun(source, front.settings, false).image.size());
        EXPECT_EQ(front.askedPictureSizes, asRead);
        EXPECT_GT(asRead[0].width(), 40);
        EXPECT_EQ(r.written, 2);
        EXPECT_EQ(r.skipped, 1);
        EXPECT_EQ(sizeOf(out + "photo.jpg"), QSize(40, 20));  // c's, 600 x 300 fitted into 40 x 30

        // The console: the first picture replaces the old file; the others fail
        // with a line naming the picture that wrote the name first.
        ASSERT_TRUE(testsupport::writeBytes(out + "photo.jpg", "there before the run"));
        prepare();
        front.watching = false;
        front.replies = {{ReplaceAnswer::Replace, {}}, {ReplaceAnswer::Replace, {}}, {ReplaceAnswer::Replace, {}}};
        r = run({a, b, c}, workers);
        EXPECT_EQ(front.asked, QStringList{out + "photo.jpg"});
        EXPECT_EQ(r.written, 1);
        EXPECT_EQ(r.failed, 2);
        EXPECT_TRUE(front.lines.contains("photo.jpg was already written in this run, from " + a));
        EXPECT_EQ(front.lines.count("photo.jpg was already written in this run, from " + a), 2);
        EXPECT_EQ(sizeOf(out + "photo.jpg"), QSize(40, 30));  // a's
        EXPECT_EQ(front.logged, QStringList{out + "photo.jpg"});
    }
}
