/*
 * Checks, through the main window, the resize preview and what the user is told about a batch run:
 * the status column, the destination pane, the closing question and the log. ActStart begins a run
 * that goes on after trigger() returns, so a test prepares its answers first and then waits. The
 * replace dialog is answered by a whenModal callback, while yes/no questions take their answers in
 * order from prompts.confirmAnswers and leave their texts in prompts.confirmations. Tests that
 * must act at a certain point of a run connect to pictureDone and look at the index.
 */
#include "MainTestSupport.h"

#include "orvane/ui/BatchController.h"
#include "orvane/ui/PictureList.h"
#include "orvane/ui/uProcessing.h"
#include "orvane/ui/uReplace.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>

using namespace orvane;
using namespace maintest;

class RunResults : public MainTest {
protected:
    // Reads from the model, not the table view, so it works for a hidden column too. With
    // Qt::ToolTipRole it gives the explanation behind a status instead of the status word.
    QString cell(TfrmMain& w, int row, int column, int role = Qt::DisplayRole)
    {
        return w.pictureList().data(w.pictureList().index(row, column), role).toString();
    }
};

TEST_F(RunResults, LongSidePercentageAndNoEnlargingInThePreview)
{
    const QString a = photo(QStringLiteral("a.jpg"), 320, 240);
    auto w = openWindow();
    w->DropFilesDrop({a});
    w->ActShowResize->trigger();
    TResizePage& page = *w->spResize;

    page.cbRsType->setFocus();
    // End jumps to the last entry of the list; the assertion below makes sure that it is the
    // percentage.
    QTest::keyClick(page.cbRsType, Qt::Key_End);  // "Percentage"
    ASSERT_EQ(page.cbRsType->currentText(), QStringLiteral("Percentage"));
    EXPECT_EQ(page.lbRsWidth->text(), QStringLiteral("Percent:"));
    EXPECT_FALSE(page.seRsHeight->isEnabled());
    page.seRsWidth->setFocus();
    // Ctrl+A selects the old number so that the typed digits replace it instead of being added to
    // it.
    QTest::keyClick(page.seRsWidth, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(page.seRsWidth, QStringLiteral("50"));
    // 50 percent of 320 x 240 is 160 x 120. The preview need not be ready when the key returns, so
    // the test waits for the size.
    ASSERT_TRUE(waitFor([&] { return w->DesEnView->picture().size() == QSize(160, 120); }));

    QTest::keyClick(page.cbRsType, Qt::Key_Up);  // "Long side"
    EXPECT_EQ(page.lbRsWidth->text(), QStringLiteral("Long side:"));
    QTest::keyClick(page.seRsWidth, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(page.seRsWidth, QStringLiteral("1000"));
    // The long side grows from 320 to 1000 and the other follows: 240 * 1000 / 320 = 750. This
    // shows that enlarging happens until the box below is ticked.
    ASSERT_TRUE(waitFor([&] { return w->DesEnView->picture().size() == QSize(1000, 750); }));
    // The click goes near the left edge, onto the tick box itself, since the widget may be wider
    // than its text.
    QTest::mouseClick(page.cbRsNoEnlarge, Qt::LeftButton, {}, QPoint(6, page.cbRsNoEnlarge->height() / 2));
    EXPECT_TRUE(w->settings().RsNoEnlarge);
    ASSERT_TRUE(waitFor([&] { return w->DesEnView->picture().size() == QSize(320, 240); }));
    // The option limits the result, not the setting: the preview is back at 320 x 240 while the
    // typed 1000 stays stored.
    EXPECT_EQ(w->settings().RsType, 4);
    EXPECT_EQ(w->settings().RsWidth, 1000);

    // Crop mode has no use for it.
    page.cbRsMode->setCurrentIndex(0);
    EXPECT_FALSE(page.cbRsNoEnlarge->isEnabled());
    EXPECT_EQ(page.lbRsWidth->text(), QStringLiteral("Width:"));
    // The type was left at "Long side", yet crop mode works with a width and a height, so both
    // fields are open again.
    EXPECT_TRUE(page.seRsHeight->isEnabled());
}

// After a run every row says what became of its picture and why; the
// destination pane shows the last picture written, and the closing question
// counts the results because one failed.
TEST_F(RunResults, StatusColumnLastPictureAndCounts)
{
    const QString a = photo(QStringLiteral("a.jpg"), 320, 240);
    // The file must exist while it is dropped, to get its row, and is deleted before the start so
    // that the run itself meets the gap.
    const QString gone = photo(QStringLiteral("gone.jpg"));
    const QString broken = pictures.file(QStringLiteral("broken.jpg"));
    ASSERT_TRUE(testsupport::writeBytes(broken, "this is no picture"));
    const QString exists = photo(QStringLiteral("exists.jpg"));
    // Its 2:1 shape sets it apart from a.jpg at 4:3, so the pane's 640 x 320 at the end can't be
    // the first picture.
    const QString last = photo(QStringLiteral("last.jpg"), 1280, 640, 3);
    // A file of the same name in the output folder is what brings up the replace question for the
    // fourth row.
    ASSERT_TRUE(testsupport::writeBytes(outputFolder + QStringLiteral("/exists.jpg"), "old"));

    auto w = openWindow();
    w->DropFilesDrop({a, gone, broken, exists, last});
    ASSERT_EQ(w->pictureList().count(), 5);
    EXPECT_TRUE(w->PictureList->isColumnHidden(PictureListModel::ColStatus)) << "no run yet";
    ASSERT_TRUE(QFile::remove(gone));

    whenModal([&](QWidget* modal) {
        auto* replace = qobject_cast<TfrmReplace*>(modal);
        ASSERT_NE(replace, nullptr);
        QTest::mouseClick(replace->btnSkip, Qt::LeftButton);
    });
    // The answer is No to opening the output folder, the one yes/no question of this run.
    prompts.confirmAnswers = {false};
    w->ActShowOutput->trigger();
    w->ActStart->trigger();
    ASSERT_TRUE(w->batchController()->waitForFinished(60000));

    EXPECT_FALSE(w->PictureList->isColumnHidden(PictureListModel::ColStatus));
    EXPECT_EQ(PictureListModel::header(PictureListModel::ColStatus), QStringLiteral("Status"));
    const QStringList statuses{"Written", "Failed", "Failed", "Skipped", "Written"};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(cell(*w, row, PictureListModel::ColStatus), statuses[row]) << row;
    const int tip = Qt::ToolTipRole;
    EXPECT_EQ(cell(*w, 0, PictureListModel::ColStatus, tip), QDir::toNativeSeparators(outputFolder + "/a.jpg"));
    EXPECT_EQ(cell(*w, 1, PictureListModel::ColStatus, tip), QStringLiteral("The file does not exist."));
    EXPECT_FALSE(cell(*w, 2, PictureListModel::ColStatus, tip).isEmpty());
    EXPECT_TRUE(cell(*w, 3, PictureListModel::ColStatus, tip).contains(QStringLiteral("exists.jpg exists")));

    // The last picture written, as written.
    EXPECT_EQ(w->DesEnView->picture().size(), QSize(640, 320));
    EXPECT_TRUE(w->plDestHint->text().startsWith(QStringLiteral("Dimensions(px): 640 x 320; Type: JPEG;")))
        << w->plDestHint->text().toStdString();

    ASSERT_EQ(prompts.confirmations.size(), 1);
    EXPECT_EQ(prompts.confirmations.first(),
              QStringLiteral("The batch process has finished: 2 written, 2 failed, 1 skipped.\r\n"
                             "Would you like to open output folder? "));
    // The output page was showing at the start, so the list page here means that the run switched
    // to it.
    EXPECT_EQ(w->plOption->currentWidget(), w->spPicList);
}

TEST_F(RunResults, AbortAsksWithTheCountsSoFar)
{
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files << photo(QStringLiteral("p%1.jpg").arg(i), 1200, 900, unsigned(i + 1));
    auto w = openWindow();
    w->DropFilesDrop(files);
    // Abort once the first picture is in.
    QObject::connect(w->batchController(), &BatchController::pictureDone, w.get(), [&](int index) {
        // The click happens inside the signal for the first picture, while the other five are
        // still to come.
        if (index == 0)
            QTest::mouseClick(w->frmProcess->btnAbort, Qt::LeftButton);
    });
    prompts.confirmAnswers = {false};
    w->ActShowOutput->trigger();
    w->ActStart->trigger();
    ASSERT_TRUE(w->batchController()->waitForFinished(60000));
    // How many pictures get through before the stop is not fixed, so the count comes from the
    // folder and the message and rows are held against it.
    const int written = int(QDir(outputFolder).entryList(QDir::Files).size());
    EXPECT_LT(written, 6);
    ASSERT_EQ(prompts.confirmations.size(), 1);
    EXPECT_EQ(prompts.confirmations.first(),
              QStringLiteral("The batch process was stopped: %1 written, 0 failed, 0 skipped.\r\n"
                             "Would you like to open output folder? ")
                  .arg(written));
    for (int row = 0; row < written; ++row)
        EXPECT_EQ(cell(*w, row, PictureListModel::ColStatus), QStringLiteral("Written"));
    // With fewer than six files written, this row exists; it is the first one the run did not get
    // to and stays empty instead of saying "Skipped".
    EXPECT_EQ(cell(*w, written, PictureListModel::ColStatus), QString()) << "not reached";
}

// Closing the window while a run goes asks first; No lets the run go on,
// Yes finishes the picture at hand and then closes, every written file in Log.dat.
TEST_F(RunResults, ClosingDuringARunAsksFinishesThePictureAndLogsEveryWrittenFile)
{
    QStringList files;
    for (int i = 0; i < 8; ++i)
        files << photo(QStringLiteral("p%1.jpg").arg(i), 320, 240, unsigned(i + 1));
    // The fourth picture's file exists: the run waits there for the replace
    // question, so the second close comes at a known point of the run.
    ASSERT_TRUE(testsupport::writeBytes(outputFolder + QStringLiteral("/p3.jpg"), "old"));
    auto w = openWindow();
    w->DropFilesDrop(files);
    // The first close comes when picture 0 is already counted, hence "1 written" in the question
    // below.
    QObject::connect(w->batchController(), &BatchController::pictureDone, w.get(), [&](int index) {
        if (index == 0)
            w->close();
    });
    whenModal([&](QWidget* modal) {
        auto* replace = qobject_cast<TfrmReplace*>(modal);
        ASSERT_NE(replace, nullptr);
        // The second close is answered with Yes while the replace question is still open; the
        // click on "Replace" then lets the fourth picture finish.
        w->close();
        QTest::mouseClick(replace->btnReplace, Qt::LeftButton);
    });
    // One answer for each close, in order: No keeps the run going, Yes stops it. A further
    // question at the end of the run would show up in the count below.
    prompts.confirmAnswers = {false, true};
    w->ActShowOutput->trigger();
    w->ActStart->trigger();
    ASSERT_TRUE(w->isRunning());
    // Yes does not close the window at once, so the test waits for it to disappear.
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }, 60000));
    EXPECT_FALSE(w->isRunning()) << "the window closes once the run has stopped";

    ASSERT_EQ(prompts.confirmations.size(), 2) << "asked at each close, not at the end of the stopped run";
    EXPECT_EQ(prompts.confirmations[0],
              QStringLiteral("The batch process is still running: 1 written, 0 failed, 0 skipped so far.\r\n"
                             "Would you like to stop it and exit? "));
    // The picture at hand when Yes was said is finished; none after it is begun.
    const QStringList written = QDir(outputFolder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written, (QStringList{"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg"}));
    // The old content was the 3 bytes of "old", so a larger file is the new picture.
    EXPECT_GT(QFileInfo(outputFolder + QStringLiteral("/p3.jpg")).size(), 3) << "replaced";

    w.reset();  // the program ends
    TJvLogFile log;
    log.setFileName(programFolder() + QStringLiteral("Log.dat"));
    QStringList logged;
    for (const TJvLogRecord& r : log.Records())
        logged << QFileInfo(r.Detail).fileName();
    // The folder listing is sorted by name, so the logged names are sorted as well; the check is
    // about which files are logged, once each, and not about their order.
    logged.sort();
    EXPECT_EQ(logged, written);
}
