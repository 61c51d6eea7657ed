/*
 * Checks a progress bar widget and the dialog that reports on a batch run. The bar tests cover
 * caption expansion, the accepted range and the painted pixels, each on values or a widget of its
 * own. The dialog tests share a fixture and call showForRun() before they click or close anything.
 * Hiding the dialog does not destroy it, so its lines and the state of its details box are
 * expected to last into the next run until clearLines() is called.
 */
#include "orvane/ui/uProcessing.h"
#include "orvane/ui/widgets/GradientProgressBar.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace orvane;

TEST(GradientProgressBar, CaptionPutsThePercentageInPlace)
{
    // The caption works like a small format string: each %d becomes the percentage and %% becomes
    // a single %. With 42, "[%d%%]" turns into "[42%]".
    struct Case {
        const char* caption;
        int percent;
        const char* shown;
    };
    const Case cases[] = {
        {"Progress...[%d%%]", 42, "Progress...[42%]"},
        {"Progress...[%d%%]", 0, "Progress...[0%]"},
        {"Progress...[%d%%]", 100, "Progress...[100%]"},
        {"%d of %d", 7, "7 of 7"},
        {"50%% done", 3, "50% done"},
        {"a % b %", 9, "a % b %"},  // a lone "%" stays as it is
        {"", 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expandProgressCaption(QString::fromLatin1(c.caption), c.percent), QString::fromLatin1(c.shown))
            << c.caption << " at " << c.percent;
}

TEST(GradientProgressBar, IgnoresValuesOutsideZeroToHundred)
{
    GradientProgressBar bar;
    bar.setCaption(QStringLiteral("Progress...[%d%%]"));
    QSignalSpy changed(&bar, &GradientProgressBar::positionChanged);
    bar.setPosition(30);
    // Values outside the range are dropped, not clamped: clamping would turn 101 into 100 and -1
    // into 0. The position stays at 30, and the one signal counted is the one from
    // setPosition(30).
    for (int outside : {-1, 101, 1000, -100})
        bar.setPosition(outside);
    EXPECT_EQ(bar.position(), 30);
    EXPECT_EQ(bar.text(), QStringLiteral("Progress...[30%]"));
    EXPECT_EQ(changed.count(), 1);
}

TEST(GradientProgressBar, PaintsGradientFillOverGradientBackground)
{
    GradientProgressBar bar;
    // The size fixes the pixel positions used below: at 50 percent the fill covers x below 100,
    // and rows 2 and 17 lie near the top and bottom of the 20.
    bar.resize(200, 20);
    bar.setBarColors(QColor(0, 128, 0), QColor(255, 255, 0));
    bar.setBackColors(QColor(0, 0, 0), QColor(0, 128, 0));
    bar.setPosition(50);
    const QImage shot = bar.grab().toImage();
    // Away from the border and from the (empty) caption.
    const QColor fillTop = shot.pixelColor(20, 2), fillBottom = shot.pixelColor(20, 17);
    const QColor backTop = shot.pixelColor(180, 2), backBottom = shot.pixelColor(180, 17);
    // The limits leave room around the expected blend. Red in the fill runs from 0 to 255 down the
    // bar, so about 26 at row 2 and 217 at row 17; green in the background runs from 0 to 128, so
    // about 13 and 109.
    EXPECT_LT(fillTop.red(), 40);
    EXPECT_GT(fillTop.green(), 100);
    EXPECT_GT(fillBottom.red(), 200);  // towards yellow
    EXPECT_GT(fillBottom.green(), 200);
    EXPECT_LT(backTop.green(), 30);    // towards black
    EXPECT_GT(backBottom.green(), 90); // towards green
    EXPECT_LT(backBottom.red(), 30);
    // The fill ends at half the width.
    EXPECT_GT(shot.pixelColor(98, 17).red(), 200);
    // Red tells the two sides apart, since neither background colour has any. Two pixels either
    // side of x = 100 leave some slack at the edge.
    EXPECT_LT(shot.pixelColor(102, 17).red(), 30);
}

class ProcessDialog : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so lines and an opened details box never
    // carry over from one test to another.
    TfrmProcess dialog;
    // Looks the button up by object name and gives null when there is none.
    QPushButton* button(const char* name) { return dialog.findChild<QPushButton*>(QLatin1String(name)); }
};

TEST_F(ProcessDialog, DetailsToggleHeightAndCaption)
{
    dialog.showForRun();
    QPushButton* details = button("btnDetails");
    ASSERT_NE(details, nullptr);
    auto* box = dialog.findChild<QGroupBox*>(QStringLiteral("gbDetails"));
    ASSERT_NE(box, nullptr);

    // designHeight() includes the frame allowance and height() does not, so each state is checked
    // as a pair: 103 closed and 300 open. The box's isVisible() can be true only while the dialog
    // itself is shown.
    EXPECT_EQ(dialog.designHeight(), 103);
    EXPECT_EQ(details->text(), QStringLiteral(">> &Details"));
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(dialog.height(), 103 - TfrmProcess::kFrameAllowance);

    QTest::mouseClick(details, Qt::LeftButton);
    EXPECT_EQ(dialog.designHeight(), 300);
    EXPECT_EQ(details->text(), QStringLiteral("&Details <<"));
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(dialog.height(), 300 - TfrmProcess::kFrameAllowance);
    EXPECT_GT(dialog.mDetails->height(), 120);  // the list really gets the room

    QTest::mouseClick(details, Qt::LeftButton);
    EXPECT_EQ(dialog.designHeight(), 103);
    EXPECT_EQ(details->text(), QStringLiteral(">> &Details"));
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(dialog.height(), 103 - TfrmProcess::kFrameAllowance);
}

TEST_F(ProcessDialog, HideAbortAndCloseBoxHideTheWindow)
{
    QSignalSpy abort(&dialog, &TfrmProcess::abortClicked);
    // how is a button's object name, or "close" for closing the window itself. Just btnAbort may
    // emit abortClicked; the other two hide the window and let the run go on.
    struct Case {
        const char* how;
        int aborts;
    };
    for (const Case c : {Case{"btnOK", 0}, Case{"btnAbort", 1}, Case{"close", 0}}) {
        // One dialog and one spy serve all three rounds, so the count is emptied and the window
        // shown again each time.
        abort.clear();
        dialog.showForRun();
        ASSERT_TRUE(dialog.isVisible());
        // Wrapped in QByteArray to compare the text; two plain char pointers would be compared by
        // address.
        if (QByteArray(c.how) == "close")
            dialog.close();
        else
            QTest::mouseClick(button(c.how), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible()) << c.how;
        EXPECT_EQ(abort.count(), c.aborts) << c.how;
    }
}

TEST_F(ProcessDialog, LinesAndDetailsStateSurviveFromRunToRun)
{
    dialog.showForRun();
    QTest::mouseClick(button("btnDetails"), Qt::LeftButton);
    dialog.addLine(QStringLiteral("Reading /a.jpg ..."));
    dialog.addLine(QStringLiteral("File written sucessfully ..."));
    dialog.setProgress(75);
    // Ends the run: progress goes from 75 back to 0, while the lines and the open details box are
    // kept.
    dialog.hideAfterRun();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.progress(), 0);

    dialog.showForRun();
    // Still 300 without another click, so showForRun() does not fold the details away.
    EXPECT_EQ(dialog.designHeight(), 300);
    EXPECT_EQ(dialog.lineCount(), 2);
    EXPECT_EQ(dialog.lines(), (QStringList{QStringLiteral("Reading /a.jpg ..."),
                                            QStringLiteral("File written sucessfully ...")}));
    // The text box mirrors the stored lines, joined by line breaks with none after the last.
    EXPECT_EQ(dialog.mDetails->toPlainText(), QStringLiteral("Reading /a.jpg ...\nFile written sucessfully ..."));

    // Has to empty both the stored lines and the text box.
    dialog.clearLines();
    EXPECT_EQ(dialog.lineCount(), 0);
    EXPECT_TRUE(dialog.lines().isEmpty());
    EXPECT_TRUE(dialog.mDetails->toPlainText().isEmpty());
}
