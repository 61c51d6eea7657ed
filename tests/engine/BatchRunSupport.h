#pragma once
// What the batch run's tests share: a front end that records what the run
// says and answers the replace question from a script, and a fixture with a
// source and an output folder of real files.
#include "MixedPictures.h"
#include "orvane/engine/BatchRun.h"

#include "imaging/PictureIO.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <deque>
#include <functional>

namespace batchtest {

using namespace orvane;
using testsupport::TempDir;

// A front end that records what the run says and answers the replace
// question from a script, the way a user at the dialog would.
class ScriptedFrontEnd : public BatchObserver {
public:
    JobSettings settings;
    QStringList lines;
    std::vector<int> progress;
    std::deque<ReplaceReply> replies;
    QStringList asked;  // destinations the question was asked for
    QStringList askedWrittenBy;     // and for each, the source this run wrote there first
    std::vector<QSize> askedPictureSizes;  // and the size of the picture shown
    std::vector<PictureOutcome> outcomes;  // what became of each picture (without its picture)
    bool watching = true;  // false: a front end where nobody answers for files of this run
    std::uint32_t seed = 2024;
    QStringList logged;
    bool abort = false;
    int abortAfterWrites = -1;  // set the abort request once this many files are written
    std::function<void(ScriptedFrontEnd&)> afterFirstWrite;
    RunResult ended;
    bool endedCalled = false;
    int writes = 0;

    JobSettings currentSettings() override { return settings; }
    void startNoRaised(int n) override { settings.StartNo = n; }
    void filterSetToNone() override { settings.Filter = 0; }
    std::shared_ptr<const LogoPicture> logo() override { return nullptr; }
    std::uint32_t randomSeed() override { return seed; }
    bool asksBeforeReplacingFilesOfThisRun() override { return watching; }
    void pictureDone(const PictureOutcome& outcome) override
    {
        outcomes.push_back(outcome);
        outcomes.back().picture = nullptr;
    }
    void runStarted() override {}
    int lineCount() override { return int(lines.size()); }
    void clearLines() override { lines.clear(); }
    void addLine(const QString& line) override { lines << line; }
    void setProgress(int percent) override { progress.push_back(percent); }
    bool abortRequested() override { return abort; }
    void clearAbortRequest() override { abort = false; }
    ReplaceReply askReplace(const ReplaceQuestion& q) override
    {
        asked << q.existingPath;
        askedWrittenBy << q.writtenBy;
        EXPECT_NE(q.working, nullptr);
        askedPictureSizes.push_back(q.working ? q.working->image.size() : QSize());
        EXPECT_EQ(q.proposedName, QFileInfo(q.existingPath).fileName());
        if (replies.empty())
            return {ReplaceAnswer::Skip, {}};
        ReplaceReply r = replies.front();
        replies.pop_front();
        return r;
    }
    void recordWrittenFile(const QString& path) override
    {
        logged << path;
        ++writes;
        if (writes == abortAfterWrites)
            abort = true;
        if (writes == 1 && afterFirstWrite)
            afterFirstWrite(*this);
    }
    void runEnded(const RunResult& r) override
    {
        ended = r;
        endedCalled = true;
    }
};

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ORVANE_HOME", home.path().toUtf8());
        out = dir.path() + "/Out/";
        src = dir.path() + "/Photos/";
        QDir().mkpath(out);
        QDir().mkpath(src);
        freshFrontEnd(out);
    }
    void TearDown() override { qunsetenv("ORVANE_HOME"); }

    // A front end that has heard nothing yet, with the default options
    // writing into the folder.
    void freshFrontEnd(const QString& outputFolder)
    {
        front = ScriptedFrontEnd{};
        front.settings = defaultJobSettings();
        front.settings.OutputFolder = outputFolder;
        front.settings.KeepDateTime = false;
    }

    QString picture(const QString& relative, int w = 64, int h = 48, imaging::FileType type = imaging::FileType::JPEG,
                    const imaging::EncodingParams& given = {})
    {
        const QString path = src + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        imaging::EncodingParams params = given;
        params.jpegQuality = 90;
        const QByteArray bytes =
            imaging::encodePicture(testsupport::makePhotoLike(w, h, unsigned(qHash(relative))), params, type);
        EXPECT_TRUE(testsupport::writeBytes(path, bytes));
        return path;
    }
    RunResult run(const QStringList& sources, int workers = 1) { return RunBatch(sources, src, front, workers); }

    TempDir dir, home;
    QString out, src;
    ScriptedFrontEnd front;
};

} // namespace batchtest
