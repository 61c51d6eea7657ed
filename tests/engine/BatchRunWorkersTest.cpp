// Pictures processed ahead on several workers give exactly what one worker
// gives: the same files, byte for byte, the same lines, numbers and log.
#include "BatchRunSupport.h"
#include "orvane/engine/OutputEncoding.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orvane;
using namespace batchtest;

TEST_F(BatchRunTest, AnyNumberOfWorkersWritesTheSameFilesLinesAndLog)
{
    const QStringList sources = makeMixedPictures(dir.path() + "/Photos");
    for (int format = 0; format < 8; ++format) {
        SCOPED_TRACE(testing::Message() << "OutputFormat " << format);
        struct Outcome {
            std::map<QString, QByteArray> files;
            QStringList lines, logged;
            int startNo = 0;
            RunResult result;
        };
        const auto runWith = [&](int workers) {
            const QString folder = dir.path() + QStringLiteral("/Out-%1-%2/").arg(format).arg(workers);
            QDir().mkpath(folder);
            freshFrontEnd(folder);
            front.settings.OutputFormat = format;
            useEveryStage(front.settings);
            Outcome o;
            o.result = run(sources, workers);
            o.files = filesBelow(folder);
            o.lines = front.lines.replaceInStrings(folder, QStringLiteral("OUT/"));
            o.logged = front.logged.replaceInStrings(folder, QStringLiteral("OUT/"));
            o.startNo = front.settings.StartNo;
            return o;
        };
        const Outcome one = runWith(1), four = runWith(4);
        EXPECT_EQ(one.result.written, 6);
        EXPECT_EQ(one.result.failed, 1);
        ASSERT_EQ(one.files.size(), 6u);
        EXPECT_TRUE(one.files.count(QStringLiteral("sub/pic_008") + OutputExtension(format)));
        EXPECT_EQ(one.startNo, 13);  // the damaged file used no number
        EXPECT_TRUE(one.files == four.files);
        EXPECT_EQ(one.lines, four.lines);
        EXPECT_EQ(one.logged, four.logged);
        EXPECT_EQ(one.startNo, four.startNo);
        EXPECT_EQ(four.result.written, one.result.written);
        EXPECT_EQ(four.result.failed, one.result.failed);
    }
}

// Options changed between pictures apply to the pictures that follow, also
// to those already processed ahead with the old ones.
TEST_F(BatchRunTest, OptionsChangedDuringARunReachPicturesProcessedAhead)
{
    QStringList list;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        list << picture(name, 400, 300);
    for (const int workers : {1, 4}) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        freshFrontEnd(out);
        front.settings.RsWidth = 200;
        front.settings.RsHeight = 150;
        front.afterFirstWrite = [](ScriptedFrontEnd& f) {
            f.settings.RsWidth = 100;
            f.settings.RsHeight = 75;
            f.settings.OutputFormat = 2;  // the output format is fixed for the run
        };
        run(list, workers);
        EXPECT_EQ(imaging::readPicture(out + "a.jpg").image.width(), 200) << workers;
        for (const char* name : {"b.jpg", "c.jpg", "d.jpg"})
            EXPECT_EQ(imaging::readPicture(out + name).image.width(), 100) << workers << " " << name;
        EXPECT_FALSE(QFile::exists(out + "b.png"));
    }
}
