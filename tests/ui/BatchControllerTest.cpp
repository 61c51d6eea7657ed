// The batch run driven from the window's side: BatchController with the real
// progress and replace dialogs, real JPEG sources and the real processing log.
#include "ProcessTestSupport.h"
#include "UrlCatcher.h"

#include "orvane/engine/ProcessingLog.h"
#include "orvane/engine/Watermark.h"
#include "orvane/ui/BatchController.h"
#include "orvane/ui/uProcessing.h"
#include "orvane/ui/uReplace.h"
#include "orvane/ui/widgets/GradientProgressBar.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QUrl>

using namespace orvane;
using dialogtest::whenModal;

namespace {

// The line of 49 dashes that closes the block of each picture in the detail list.
QString separator()
{
    return QString(49, QLatin1Char('-'));
}

// The lines of one picture read, resized, converted and written.
QStringList linesOfWrittenPicture(const QString& source, const QString& destination)
{
    // Seven lines in the order the run adds them, for a picture that is resized and gets no
    // watermark. The counts in the detail list test rest on this seven.
    return {QStringLiteral("Reading ") + source + QStringLiteral(" ..."),
            QStringLiteral("Resizing output file ..."),
            QStringLiteral("Picture resized sucessfully ..."),
            QStringLiteral("Converting colors ..."),
            QStringLiteral("Writing ") + destination + QStringLiteral(" ..."),
            QStringLiteral("File written sucessfully ..."),
            separator()};
}

// Decodes the file instead of only looking for it, so a matching size also shows that a readable
// picture was written.
QSize sizeOnDisk(const QString& path)
{
    return imaging::readPicture(path).image.size();
}

} // namespace

// Runs the controller on four JPEGs of 160 x 120, with the settings asking for 80 x 60. The size
// of a file in the output folder therefore tells where it came from: 80 x 60 was written by a
// resizing run, 30 x 30 was planted beforehand and left alone.
class BatchFromWindow : public ::testing::Test {
protected:
    dialogtest::ProgramHome home;
    testsupport::TempDir work;
    SharedSettings shared;
    TfrmProcess process;
    TfrmReplace replace;
    TJvLogFile log;
    // Declared after the settings, dialogs and log it is built from. Members are destroyed in
    // reverse order, so the controller goes first, while those objects still exist.
    std::unique_ptr<BatchController> controller;
    QString in;
    QString out;
    QStringList sources;
    QList<int> progress;          // the bar's values as they change
    QList<bool> shownAtProgress;  // whether the dialog was on view at each

    void SetUp() override
    {
        in = work.file(QStringLiteral("in"));
        out = work.file(QStringLiteral("out"));
        QDir().mkpath(out);
        for (const char* name : {"a", "b", "c", "d"})
            sources << dialogtest::writeJpeg(in + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".jpg"), 160,
                                             120, unsigned(name[0]));
        JobSettings s = defaultJobSettings();
        s.OutputFolder = out;
        s.OutputFormat = dialogtest::outputFormatIndex(QStringLiteral("JPG"));
        s.ResizeChecked = true;
        s.RsWidth = 80;
        s.RsHeight = 60;
        shared.set(s);

        log.setSizeLimit(5000);
        log.setFileName(home.file(QStringLiteral("Log.dat")));
        // The tests read Log.dat straight after a run without saving it themselves, so they depend
        // on this setting.
        log.setAutoSave(true);
        log.setActive(true);

        controller = std::make_unique<BatchController>(shared, process, replace, log);
        // Both lists grow in the same call, so entry i of one belongs to entry i of the other.
        // This handler is connected before those of the tests and so runs ahead of them for each
        // value.
        QObject::connect(process.ProgBar, &GradientProgressBar::positionChanged, [this](int value) {
            progress << value;
            shownAtProgress << process.isVisible();
        });
    }

    QString outFile(const char* name) const { return out + QLatin1Char('/') + QLatin1String(name); }

    // Starts a run, checks that a second start is refused meanwhile, and returns the result once
    // finished has fired exactly once. It blocks until the run ends, so a test whose run will ask
    // the replace question has to arrange the answer with whenModal before calling this.
    RunResult run(const QStringList& list)
    {
        RunResult got;
        int fired = 0;
        const auto connection = QObject::connect(controller.get(), &BatchController::finished,
                                                 [&](const RunResult& r) {
                                                     got = r;
                                                     ++fired;
                                                     // Both dialogs are hidden before the window hears of it.
                                                     EXPECT_FALSE(process.isVisible());
                                                     EXPECT_FALSE(replace.isVisible());
                                                 });
        EXPECT_TRUE(controller->start(list, in + QLatin1Char('/')));
        EXPECT_TRUE(controller->isRunning());
        EXPECT_FALSE(controller->start(list, in + QLatin1Char('/'))) << "a second run while one is going";
        EXPECT_TRUE(controller->waitForFinished(120000));
        // The handler refers to locals of this call. Left connected, it would write to dead
        // variables in the next run of the same test.
        QObject::disconnect(connection);
        EXPECT_EQ(fired, 1);
        EXPECT_FALSE(controller->isRunning());
        return got;
    }

    // An existing destination that is clearly not the run's result.
    void plantExisting(const char* name) { dialogtest::writeJpeg(outFile(name), 30, 30, 77); }
};

TEST_F(BatchFromWindow, RunWritesFilesLinesProgressAndLogRecords)
{
    const RunResult result = run(sources);
    EXPECT_EQ(result.outcome, RunOutcome::Finished);
    EXPECT_EQ(result.written, 4);

    QStringList expected;
    for (const char* name : {"a", "b", "c", "d"}) {
        const QString dest = outFile(name) + QStringLiteral(".jpg");
        EXPECT_EQ(sizeOnDisk(dest), QSize(80, 60)) << name;
        expected += linesOfWrittenPicture(in + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".jpg"), dest);
    }
    // The whole list is compared, 4 pictures of 7 lines each, so a missing, extra or misplaced
    // line among the 28 fails.
    EXPECT_EQ(process.lines(), expected);

    // Trunc(100 / 4 * i) after each picture, then back to 0 at the end.
    EXPECT_EQ(progress, (QList<int>{25, 50, 75, 0}));
    // value(0) gives false for an empty list, so a run without any progress fails here instead of
    // reading out of range.
    EXPECT_TRUE(shownAtProgress.value(0)) << "the dialog was not on view during the run";

    ASSERT_EQ(log.Records().Count(), 4);
    QByteArray fileText;
    for (int i = 0; i < 4; ++i) {
        const TJvLogRecord& record = log.Records()[i];
        EXPECT_EQ(record.Action, QStringLiteral("Process"));
        EXPECT_EQ(record.Detail, outFile(QByteArray(1, char('a' + i)).constData()) + QStringLiteral(".jpg"));
        EXPECT_FALSE(record.TimeStamp.isEmpty());
        fileText += LogRecordLine(record).toUtf8();
    }
    // The file must be the record lines joined in order, byte for byte, with nothing before,
    // between or after them.
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("Log.dat"))), fileText);
}

TEST_F(BatchFromWindow, DetailListIsClearedOnlyPastTwoHundredLines)
{
    struct Case {
        int before;
        int after;
    };
    // The first two cases lie on either side of the limit. With 200 lines the old ones stay and
    // 200 + 7 gives 207; with 201 they are dropped and only the 7 new lines remain.
    for (const Case c : {Case{200, 207}, Case{201, 7}, Case{0, 7}}) {
        process.clearLines();
        for (int i = 0; i < c.before; ++i)
            process.addLine(QStringLiteral("older line %1").arg(i));
        const RunResult result = run({sources[0]});
        EXPECT_EQ(result.outcome, RunOutcome::Finished);
        EXPECT_EQ(process.lineCount(), c.after) << "with " << c.before << " lines before";
        EXPECT_EQ(process.lines().last(), separator());
        // Without this the next case would find its destination taken and raise the replace
        // question, which nothing here answers.
        QFile::remove(outFile("a.jpg"));
    }
}

TEST_F(BatchFromWindow, RenamingRaisesStartNoAndNoFilterBecomesNone)
{
    shared.update([](JobSettings& s) {
        s.RenameChecked = true;
        s.RnMask = QStringLiteral("pic_###");
        s.StartNo = 7;
        // The run has to replace this -1 with 0 in the shared settings and announce the change
        // once, not once for each picture.
        s.Filter = -1;
    });
    QList<int> announced;
    int filterNone = 0;
    QObject::connect(controller.get(), &BatchController::startNoChanged, [&](int n) { announced << n; });
    QObject::connect(controller.get(), &BatchController::filterChangedToNone, [&] { ++filterNone; });

    EXPECT_EQ(run(sources).outcome, RunOutcome::Finished);
    // The number is raised after use: the first picture is named with 7 and then 8 is announced.
    // Four pictures use 7 to 10, which leaves 11 for the next run.
    EXPECT_EQ(announced, (QList<int>{8, 9, 10, 11}));
    EXPECT_EQ(shared.get().StartNo, 11);
    EXPECT_EQ(filterNone, 1);
    EXPECT_EQ(shared.get().Filter, 0);
    for (const char* name : {"pic_007.jpg", "pic_008.jpg", "pic_009.jpg", "pic_010.jpg"})
        EXPECT_EQ(sizeOnDisk(outFile(name)), QSize(80, 60)) << name;
}

TEST_F(BatchFromWindow, LogoHandedOverReachesThePictures)
{
    shared.update([](JobSettings& s) {
        // Without resizing the picture stays 160 x 120, which the pixel positions sampled below
        // depend on.
        s.ResizeChecked = false;
        s.WatermarkChecked = true;
        s.WmType = 1;
        s.WmPosit = 9;
        s.WmTrans = 100;
        // PNG is lossless, so the logo's red can be compared exactly; JPEG compression could shift
        // it.
        s.OutputFormat = dialogtest::outputFormatIndex(QStringLiteral("PNG"));
    });
    auto logo = std::make_shared<LogoPicture>();
    QImage red(24, 24, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    logo->setFilePicture(red);
    controller->setLogo(logo);

    EXPECT_EQ(run({sources[0]}).outcome, RunOutcome::Finished);
    EXPECT_TRUE(process.lines().contains(QStringLiteral("watermark adding sucessfully ...")));
    const QImage written = imaging::readPicture(outFile("a.png")).image;
    ASSERT_EQ(written.size(), QSize(160, 120));
    // The logo sits in one corner in full red; the opposite corner is the photo.
    const QColor logoCorner = written.pixelColor(150, 110);
    // A 24 x 24 logo flush with the lower right corner covers x 136 to 159 and y 96 to 119, so the
    // sampled point (150, 110) lies well inside it.
    EXPECT_EQ(logoCorner, QColor(255, 0, 0));
    EXPECT_NE(written.pixelColor(5, 5), QColor(255, 0, 0));
}

TEST_F(BatchFromWindow, AbortDuringAPictureFinishesItAndStopsBeforeTheNext)
{
    // The replace question holds the worker inside picture b, so Abort is
    // certainly clicked while that picture is being handled.
    plantExisting("b.jpg");
    whenModal([this](QWidget*) {
        // Abort has to come before the answer. The answer releases the worker, which could
        // otherwise be past its check for an abort before the click arrives.
        QTest::mouseClick(process.btnAbort, Qt::LeftButton);
        QTest::mouseClick(replace.btnReplace, Qt::LeftButton);
    });
    const RunResult result = run(sources);
    EXPECT_EQ(result.outcome, RunOutcome::Stopped);
    EXPECT_EQ(sizeOnDisk(outFile("a.jpg")), QSize(80, 60));
    EXPECT_EQ(sizeOnDisk(outFile("b.jpg")), QSize(80, 60)) << "the picture under way is finished";
    EXPECT_FALSE(QFile::exists(outFile("c.jpg")));
    EXPECT_FALSE(QFile::exists(outFile("d.jpg")));
    EXPECT_EQ(process.lines().last(), separator());
    EXPECT_FALSE(process.lines().contains(QStringLiteral("Reading ") + sources[2] + QStringLiteral(" ...")));
    EXPECT_FALSE(controller->abortPending()) << "the run clears the request it stopped for";
    // Pictures a and b were written; the one under way when Abort was clicked is recorded like any
    // other.
    EXPECT_EQ(log.Records().Count(), 2);
}

TEST_F(BatchFromWindow, AbortOnTheLastPictureStillFinishesAndIsClearedByTheNextStart)
{
    plantExisting("d.jpg");
    whenModal([this](QWidget*) {
        QTest::mouseClick(process.btnAbort, Qt::LeftButton);
        QTest::mouseClick(replace.btnReplace, Qt::LeftButton);
    });
    RunResult result = run(sources);
    // An abort takes effect before the next picture, and after d there is none. The run counts as
    // finished, and the request stays pending because nothing has used it up.
    EXPECT_EQ(result.outcome, RunOutcome::Finished);
    EXPECT_EQ(result.written, 4);
    EXPECT_TRUE(controller->abortPending());

    dialogtest::ScriptedPrompts person;
    person.confirmAnswers = {false};
    // The scripted No makes the call return false, and the result alone selects the question,
    // although an abort is still pending.
    EXPECT_FALSE(ReportRunOutcome(nullptr, result));
    EXPECT_EQ(person.confirmTexts, QStringList{FinishedQuestionText()});
    EXPECT_EQ(FinishedQuestionText(),
              QStringLiteral("Congratulates, the batch process has finished!\r\nWould you like to open output folder? "));

    // The next start clears the old request: every picture is handled again.
    whenModal([this](QWidget*) { QTest::mouseClick(replace.btnReplaceAll, Qt::LeftButton); });
    // All four destinations exist by now, so the question comes up at a.jpg and Replace All
    // answers for the other three as well.
    result = run(sources);
    EXPECT_EQ(result.outcome, RunOutcome::Finished);
    EXPECT_EQ(result.written, 4);
}

TEST_F(BatchFromWindow, HideKeepsTheRunGoingUnseen)
{
    bool clicked = false;
    QObject::connect(process.ProgBar, &GradientProgressBar::positionChanged, [&](int) {
        // Hides the dialog at the first value that finds it on view. The guard keeps later values
        // from clicking again, so a dialog that came back would show up in the recorded list.
        if (!clicked && process.isVisible()) {
            clicked = true;
            QTest::mouseClick(process.btnOK, Qt::LeftButton);
        }
    });
    const RunResult result = run(sources);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(result.outcome, RunOutcome::Finished);
    EXPECT_EQ(result.written, 4);
    // After Hide the dialog stayed away for the rest of the run.
    ASSERT_EQ(shownAtProgress.size(), 4);
    // The first entry is left out because the fixture's handler recorded it just before the click.
    // The other three belong to 50, 75 and the return to 0.
    EXPECT_EQ(shownAtProgress.mid(1), (QList<bool>{false, false, false}));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        EXPECT_TRUE(QFile::exists(outFile(name))) << name;
}

TEST_F(BatchFromWindow, ReplaceAnswersDecideWhatIsWritten)
{
    // One way of answering the question about b.jpg, with what must be on disk afterwards.
    struct Case {
        const char* how;  // a button of the replace dialog, or "close"
        const char* typed;
        RunOutcome outcome;
        QSize bAfter;            // b.jpg after the run (30 x 30: untouched)
        bool cWritten;
        const char* extraFile;   // written under the new name
    };
    // Closing the dialog counts as Skip: b.jpg stays and the run goes on to c.jpg. Cancel also
    // keeps b.jpg but stops the run, so c.jpg is missing. Rename leaves b.jpg alone and drops the
    // blanks around the typed name.
    const Case cases[] = {
        {"btnReplace", nullptr, RunOutcome::Finished, {80, 60}, true, nullptr},
        {"btnSkip", nullptr, RunOutcome::Finished, {30, 30}, true, nullptr},
        {"close", nullptr, RunOutcome::Finished, {30, 30}, true, nullptr},
        {"btnCancel", nullptr, RunOutcome::Stopped, {30, 30}, false, nullptr},
        {"btnRename", "  new.png ", RunOutcome::Finished, {30, 30}, true, "new.png"},
    };
    const QStringList three = sources.mid(0, 3);
    for (const Case& c : cases) {
        // Files left by the previous case would satisfy the checks of this one, or raise the
        // question for a.jpg and c.jpg too.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        plantExisting("b.jpg");
        int asked = 0;
        QSize oriShown, desShown;
        whenModal([&](QWidget* modal) {
            ++asked;
            ASSERT_EQ(modal, &replace);
            oriShown = replace.ImgOri->picture().size();
            desShown = replace.ImgDes->picture().size();
            EXPECT_EQ(replace.edtNewName->text(), QStringLiteral("b.jpg"));
            if (c.typed) {
                replace.edtNewName->selectAll();
                QTest::keyClicks(replace.edtNewName, QString::fromLatin1(c.typed));
            }
            if (QByteArray(c.how) == "close")
                replace.close();
            else
                QTest::mouseClick(replace.findChild<QPushButton*>(QLatin1String(c.how)), Qt::LeftButton);
        });
        const RunResult result = run(three);
        EXPECT_EQ(asked, 1) << c.how;
        EXPECT_EQ(oriShown, QSize(30, 30)) << "the existing file";
        EXPECT_EQ(desShown, QSize(160, 120)) << "the working picture before resizing";
        EXPECT_EQ(result.outcome, c.outcome) << c.how;
        EXPECT_EQ(sizeOnDisk(outFile("b.jpg")), c.bAfter) << c.how;
        EXPECT_EQ(QFile::exists(outFile("c.jpg")), c.cWritten) << c.how;
        // a.jpg is handled before the question appears, so it is written whatever the answer is,
        // even Cancel.
        EXPECT_EQ(sizeOnDisk(outFile("a.jpg")), QSize(80, 60)) << c.how;
        if (c.extraFile) {
            const QString renamed = outFile(c.extraFile);
            EXPECT_TRUE(testsupport::readBytes(renamed).startsWith("\x89PNG\r\n\x1a\n")) << "encoder follows the typed extension";
            EXPECT_EQ(sizeOnDisk(renamed), QSize(80, 60));
            EXPECT_TRUE(process.lines().contains(QStringLiteral("Writing ") + renamed + QStringLiteral(" ...")));
        }
    }
}

TEST_F(BatchFromWindow, ReplaceAllIsAskedOnceForTheRun)
{
    plantExisting("b.jpg");
    plantExisting("c.jpg");
    int asked = 0;
    whenModal([&](QWidget*) {
        ++asked;
        QTest::mouseClick(replace.btnReplaceAll, Qt::LeftButton);
    });
    EXPECT_EQ(run(sources).outcome, RunOutcome::Finished);
    // Both files were there before the run, so the answer given for b.jpg has to carry over to
    // c.jpg; otherwise the count would be 2.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(sizeOnDisk(outFile("b.jpg")), QSize(80, 60));
    EXPECT_EQ(sizeOnDisk(outFile("c.jpg")), QSize(80, 60));
}

TEST_F(BatchFromWindow, MissingOutputFolderShowsNothingButTheMessage)
{
    shared.update([this](JobSettings& s) { s.OutputFolder = out + QStringLiteral("/not-there"); });
    // The start itself is still accepted, as run() checks; the missing folder is reported through
    // the finished signal as the outcome.
    const RunResult result = run(sources);
    EXPECT_EQ(result.outcome, RunOutcome::NoOutputFolder);
    // The bar does not move at all, not even for the reset to 0 that ends an ordinary run.
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(process.lineCount(), 0);
    dialogtest::ScriptedPrompts person;
    ReportRunOutcome(nullptr, result);
    EXPECT_EQ(person.errorTexts, QStringList{QStringLiteral("The output folder donot exists, Please create it firstly.")});
}

TEST_F(BatchFromWindow, APictureThatCannotBeWrittenFailsAndTheRunGoesOn)
{
    // A folder where b.jpg would go: the file cannot replace it.
    QDir().mkpath(outFile("b.jpg"));
    // The folder's name counts as an existing destination, so the question is asked first, and the
    // write fails only after Replace.
    whenModal([this](QWidget*) { QTest::mouseClick(replace.btnReplace, Qt::LeftButton); });
    const RunResult result = run(sources);
    EXPECT_EQ(result.outcome, RunOutcome::Finished);
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(result.failed, 1);
    EXPECT_TRUE(QFile::exists(outFile("a.jpg")));
    EXPECT_TRUE(QFile::exists(outFile("c.jpg"))) << "the pictures after it are written";
    const QStringList lines = process.mDetails->toPlainText().split(QLatin1Char('\n'));
    const qsizetype writing = lines.indexOf(QStringLiteral("Writing ") + outFile("b.jpg") + QStringLiteral(" ..."));
    // indexOf returns -1 for a missing line, and writing + 1 would then quietly point at the first
    // line of the list.
    ASSERT_GE(writing, 0);
    EXPECT_EQ(lines.value(writing + 1), QStringLiteral("Error writing file ..."));
    // value() returns an empty string past the end, so a missing reason and a blank one both fail.
    EXPECT_FALSE(lines.value(writing + 2).isEmpty()) << "the reason";
    dialogtest::ScriptedPrompts person;
    ReportRunOutcome(nullptr, result);
    ASSERT_EQ(person.confirmTexts.size(), 1);
    EXPECT_TRUE(person.confirmTexts[0].contains(QStringLiteral("3 written, 1 failed, 0 skipped")));
}

TEST_F(BatchFromWindow, YesToTheClosingQuestionOpensTheOutputFolder)
{
    const RunResult result = run({sources[0]});
    // Takes over the file scheme, so the folder's address is recorded here and no file manager
    // opens.
    dialogtest::UrlCatcher desktop({QStringLiteral("file")});
    dialogtest::ScriptedPrompts person;
    person.confirmAnswers = {true};
    EXPECT_TRUE(ReportRunOutcome(nullptr, result));
    ASSERT_EQ(desktop.opened.size(), 1);
    // Both paths are normalised so that a trailing or doubled slash makes no difference.
    EXPECT_EQ(QDir::cleanPath(desktop.opened[0].toLocalFile()), QDir::cleanPath(out));
}

TEST_F(BatchFromWindow, DestroyedWhileAskingEndsTheRun)
{
    plantExisting("a.jpg");
    whenModal([this](QWidget*) {
        // The window goes away while the question is open: the worker gets
        // Cancel and is waited for; the dialog is then closed by its owner.
        controller.reset();
        replace.close();
    });
    // run() is not used here because it goes on using the controller after the wait, and by then
    // the controller is gone.
    EXPECT_TRUE(controller->start(sources, in + QLatin1Char('/')));
    // The macro keeps processing events while it waits, which lets the question open and the
    // handler above reset the controller.
    QTRY_VERIFY_WITH_TIMEOUT(!controller, 30000);
    EXPECT_FALSE(QFile::exists(outFile("b.jpg")));
    // The Cancel given to the worker keeps the planted picture, and the missing b.jpg shows that
    // the run went no further.
    EXPECT_EQ(sizeOnDisk(outFile("a.jpg")), QSize(30, 30));
}


TEST_F(BatchFromWindow, DestroyedDuringARunStillRecordsEveryWrittenFile)
{
    // b.jpg exists, so the run cannot get past it unanswered.
    plantExisting("b.jpg");
    ASSERT_TRUE(controller->start(sources, in + QLatin1Char('/')));
    // The window's events do not run before it goes away, so nothing the
    // run has told it so far has reached it.
    for (int i = 0; i < 60000 && !QFile::exists(outFile("a.jpg")); ++i)
        QThread::msleep(1);
    ASSERT_TRUE(QFile::exists(outFile("a.jpg")));
    controller.reset();

    EXPECT_EQ(sizeOnDisk(outFile("b.jpg")), QSize(30, 30));
    EXPECT_FALSE(QFile::exists(outFile("c.jpg")));
    // A second log object reads the records back from disk, so the check covers what was saved and
    // not what the fixture's log holds in memory.
    TJvLogFile saved;
    saved.setFileName(home.file(QStringLiteral("Log.dat")));
    QStringList logged;
    for (int i = 0; i < saved.Records().Count(); ++i)
        logged << saved.Records()[i].Detail;
    // b.jpg was still waiting for an answer and never written, so it must not be listed either.
    EXPECT_EQ(logged, QStringList{outFile("a.jpg")});
}
