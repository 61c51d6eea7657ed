// The batch run started from the main window with F9, through the window's
// own progress and replace dialogs and its processing log.
#include "MainTestSupport.h"

#include "orvane/ui/BatchController.h"
#include "orvane/ui/uProcessing.h"
#include "orvane/ui/uReplace.h"

#include <QLineEdit>
#include <QPushButton>

using namespace orvane;
using namespace maintest;

class BatchFromMainWindow : public MainTest {};

TEST_F(BatchFromMainWindow, F9RunsAsksAndLogsThroughTheWindowsDialogs)
{
    const QString a = photo(QStringLiteral("a.jpg"), 200, 150, 1);
    const QString b = photo(QStringLiteral("b.jpg"), 200, 150, 2);
    const QString c = photo(QStringLiteral("c.jpg"), 200, 150, 3);
    // The last picture's destination exists already.
    const QString existing = outputFolder + QStringLiteral("/c.jpg");
    ASSERT_TRUE(QFile::copy(a, existing));

    auto w = openWindow();
    w->DropFilesDrop({a, b, c});
    ASSERT_TRUE(hasKeyboard(*w));
    w->ActShowOutput->trigger();
    auto* process = w->findChild<TfrmProcess*>();
    auto* replace = w->findChild<TfrmReplace*>();
    ASSERT_TRUE(process && replace);

    bool processShownWhenAsked = false;
    whenModal([&](QWidget* modal) {
        ASSERT_EQ(modal, replace);
        processShownWhenAsked = process->isVisible();
        // Abort during the last picture, then give it a new name.
        QTest::mouseClick(process->btnAbort, Qt::LeftButton);
        replace->edtNewName->selectAll();
        QTest::keyClicks(replace->edtNewName, QStringLiteral(" new.png "));
        QTest::mouseClick(replace->btnRename, Qt::LeftButton);
    });
    prompts.confirmAnswers = {false};
    QTest::keyClick(w.get(), Qt::Key_F9);
    ASSERT_TRUE(w->isRunning());
    ASSERT_TRUE(w->batchController()->waitForFinished(60000));

    EXPECT_TRUE(processShownWhenAsked);
    EXPECT_FALSE(process->isVisible());
    EXPECT_FALSE(replace->isVisible());
    // Abort on the last picture stops nothing: the closing question comes.
    EXPECT_EQ(prompts.confirmations, QStringList{FinishedQuestionText()});
    EXPECT_TRUE(w->batchController()->abortPending());

    const QString renamed = outputFolder + QStringLiteral("/new.png");
    EXPECT_TRUE(testsupport::readBytes(renamed).startsWith("\x89PNG"));
    EXPECT_EQ(testsupport::readBytes(existing), testsupport::readBytes(a)) << "the existing file is untouched";
    EXPECT_TRUE(process->lines().contains(QStringLiteral("Writing ") + renamed + QStringLiteral(" ...")));

    const TJvLogRecordList& records = w->logFile().Records();
    ASSERT_EQ(records.Count(), 3);
    EXPECT_EQ(records[2].Detail, renamed);
    const QByteArray logText = testsupport::readBytes(programFolder() + QStringLiteral("Log.dat"));
    EXPECT_TRUE(logText.contains(("]Process>" + renamed + "\r\n").toUtf8()));
}
