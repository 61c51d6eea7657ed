/*
 * Puts the dialog that asks about an output file that already exists through clicks and typed
 * keys, and checks its reply, its two picture panes, its warning line and its place on the screen.
 * ask() shows the dialog modally and returns once it is closed, so a test first hands whenModal a
 * callback that acts on the open dialog and closes it, and then calls ask(). Tests that look at
 * the contents alone call setQuestion() and need no callback. Within a test one dialog object
 * answers several questions in turn, so what an earlier question left behind would show in a later
 * one.
 */
#include "ProcessTestSupport.h"

#include "orvane/ui/uReplace.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace orvane;
using dialogtest::whenModal;

class ReplaceDialog : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TfrmReplace dialog;
    WorkingPicture working;
    QString existing;

    void SetUp() override
    {
        // The existing file is 200 x 100 and the working picture 90 x 120, so their shapes (2.0
        // and 0.75) and sizes tell the panes apart; swapped pictures would fail the size checks.
        existing = dialogtest::writeJpeg(dir.file(QStringLiteral("out/photo.jpg")), 200, 100, 3);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // the file on disk.
        ASSERT_FALSE(existing.isEmpty());
        working.image = testsupport::makePhotoLike(90, 120, 4);
        working.params.width = 90;
        working.params.height = 120;
    }
    ReplaceQuestion question() const
    {
        // The question carries the address of the fixture's picture, not a picture of its own, so
        // it must not be used after the fixture is gone.
        return {existing, dir.file(QStringLiteral("in/photo.jpg")), &working, QStringLiteral("photo.jpg")};
    }
};

TEST_F(ReplaceDialog, EachWayOfClosingGivesItsAnswer)
{
    // One dialog for all rows, as in the program: every show starts from Skip.
    struct Case {
        const char* how;   // button name, or "close" for the close box
        const char* typed; // text put into edtNewName first, or null
        ReplaceAnswer answer;
        const char* newName;
        int fAnswer;
    };
    const Case cases[] = {
        {"btnReplace", nullptr, ReplaceAnswer::Replace, "", 1},
        {"btnCancel", nullptr, ReplaceAnswer::Cancel, "", 4},
        {"close", nullptr, ReplaceAnswer::Skip, "", 3},  // after Cancel: FAnswer was set back on show
        {"btnReplaceAll", nullptr, ReplaceAnswer::ReplaceAll, "", 2},
        {"btnSkip", nullptr, ReplaceAnswer::Skip, "", 3},
        {"btnRename", "  new.png  ", ReplaceAnswer::Rename, "new.png", 5},
        {"escape", nullptr, ReplaceAnswer::Skip, "", 3},
    };
    for (const Case& c : cases) {
        // The callback has to be in place before ask() blocks. It holds c by reference, which
        // works because ask() returns within the same pass of the loop.
        whenModal([&c](QWidget* modal) {
            auto* replace = qobject_cast<TfrmReplace*>(modal);
            // ASSERT_NE leaves just the lambda here; the test body goes on after ask().
            ASSERT_NE(replace, nullptr);
            EXPECT_EQ(replace->FAnswer, 3) << "FAnswer not reset on show before " << c.how;
            if (c.typed) {
                // The field starts with the proposed name, so it is selected first and the typed
                // keys replace it. The blanks typed around "new.png" must be gone from the reply.
                replace->edtNewName->selectAll();
                QTest::keyClicks(replace->edtNewName, QString::fromLatin1(c.typed));
            }
            const QByteArray how(c.how);
            if (how == "close")
                replace->close();
            else if (how == "escape")
                QTest::keyClick(replace, Qt::Key_Escape);
            else
                QTest::mouseClick(replace->findChild<QPushButton*>(QLatin1String(c.how)), Qt::LeftButton);
        });
        const ReplaceReply reply = dialog.ask(question());
        EXPECT_EQ(reply.answer, c.answer) << c.how;
        EXPECT_EQ(reply.newName, QString::fromLatin1(c.newName)) << c.how;
        // FAnswer keeps its value after the dialog has closed; it goes back to 3 at the next show,
        // as the callback checks.
        EXPECT_EQ(dialog.FAnswer, c.fAnswer) << c.how;
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(ReplaceDialog, ShowsBothPicturesFittedAndBothPaths)
{
    dialog.setQuestion(question());
    dialog.show();
    auto* replaceName = dialog.findChild<QLabel*>(QStringLiteral("plReplaceName"));
    auto* withName = dialog.findChild<QLabel*>(QStringLiteral("plWithName"));
    ASSERT_TRUE(replaceName && withName);
    EXPECT_EQ(replaceName->text(), existing);
    EXPECT_EQ(withName->text(), dir.file(QStringLiteral("in/photo.jpg")));
    EXPECT_EQ(dialog.edtNewName->text(), QStringLiteral("photo.jpg"));

    // The existing file as read from disk, the working picture as given.
    EXPECT_EQ(dialog.ImgOri->picture().size(), QSize(200, 100));
    EXPECT_EQ(dialog.ImgDes->picture().size(), QSize(90, 120));
    struct Pane {
        FittedPictureView* view;
        double aspect;
    };
    // 200 / 100 gives 2.0 and 90 / 120 gives 0.75. The tolerance allows for sides rounded to whole
    // pixels: 149 x 75 instead of 150 x 75 is 1.987 and still passes.
    for (const Pane& pane : {Pane{dialog.ImgOri, 2.0}, Pane{dialog.ImgDes, 0.75}}) {
        const QRect r = pane.view->pictureRect();
        EXPECT_TRUE(pane.view->rect().contains(r));
        EXPECT_NEAR(double(r.width()) / r.height(), pane.aspect, 0.03);
        // Fitted: it touches two opposite sides (less the frame) or is shown at its own size.
        const bool fills = r.width() >= pane.view->width() - 4 || r.height() >= pane.view->height() - 4;
        // The second half covers a picture smaller than its pane, which may stay at its own size
        // and touch no side.
        EXPECT_TRUE(fills || r.size() == pane.view->picture().size());
        // Centred.
        EXPECT_LE(std::abs(r.center().x() - pane.view->rect().center().x()), 1);
        EXPECT_LE(std::abs(r.center().y() - pane.view->rect().center().y()), 1);
    }
    // What is painted really is the picture: the middle of the pane is not the white background.
    const QImage shot = dialog.ImgDes->grab().toImage();
    EXPECT_NE(shot.pixelColor(dialog.ImgDes->pictureRect().center()), QColor(Qt::white));
    dialog.hide();
}

TEST_F(ReplaceDialog, AFileThisRunWroteNamesItsPictureAndReplaceAllDoesNotCoverIt)
{
    // The one dialog serves every question of a run, in any order.
    const QString first = dir.file(QStringLiteral("in/first.jpg"));
    const QString second = dir.file(QStringLiteral("in/second.jpg"));
    // The empty name stands between two real ones, so the line has to vanish and "Replace All"
    // come back after a question that changed them, and then the reverse.
    for (const QString& writtenBy : {first, QString(), second}) {
        SCOPED_TRACE(writtenBy.toStdString());
        ReplaceQuestion q = question();
        q.writtenBy = writtenBy;
        const bool ofThisRun = !writtenBy.isEmpty();
        bool lineShown = false;
        QString line;
        bool replaceAllEnabled = false;
        whenModal([&](QWidget* modal) {
            auto* replace = qobject_cast<TfrmReplace*>(modal);
            ASSERT_NE(replace, nullptr);
            // These values are read while the dialog is open, because isVisible() on the label
            // would be false after it closes.
            lineShown = replace->lbWrittenBy->isVisible();
            line = replace->lbWrittenBy->text();
            replaceAllEnabled = replace->btnReplaceAll->isEnabled();
            // For a file of this run a click on "Replace All" does nothing.
            QTest::mouseClick(replace->btnReplaceAll, Qt::LeftButton);
            // An enabled "Replace All" has already closed the dialog with its own answer. If it is
            // still open, "Replace" ends it, which is why the expected answer differs for a file
            // of this run.
            if (replace->isVisible())
                QTest::mouseClick(replace->btnReplace, Qt::LeftButton);
        });
        const ReplaceReply reply = dialog.ask(q);
        EXPECT_EQ(lineShown, ofThisRun);
        if (ofThisRun) {
            EXPECT_EQ(line, QStringLiteral("Already written in this run, from ") + writtenBy);
        }
        EXPECT_EQ(replaceAllEnabled, !ofThisRun);
        EXPECT_EQ(reply.answer, ofThisRun ? ReplaceAnswer::Replace : ReplaceAnswer::ReplaceAll);
    }
}

TEST_F(ReplaceDialog, ExistingFileThatCannotBeShownGetsAPlaceholder)
{
    // The file keeps its name and still exists, but its 20 bytes hold no picture.
    ASSERT_TRUE(testsupport::writeBytes(existing, QByteArray("not a picture at all", 20)));
    dialog.setQuestion(question());
    EXPECT_TRUE(dialog.ImgOri->picture().isNull());
    EXPECT_TRUE(dialog.ImgOri->placeholder().startsWith(QStringLiteral("The existing file cannot be shown.")));
    EXPECT_EQ(dialog.ImgDes->picture().size(), QSize(90, 120));
    // A later question with a readable file shows the picture again.
    dialogtest::writeJpeg(existing, 64, 48, 9);
    // The path is the same as before, so the new size, 64 x 48, shows that the file is read again
    // for each of these questions.
    dialog.setQuestion(question());
    EXPECT_EQ(dialog.ImgOri->picture().size(), QSize(64, 48));
    EXPECT_TRUE(dialog.ImgOri->placeholder().isEmpty());
}

TEST_F(ReplaceDialog, OpensCentredOnceThenKeepsThePlaceTheUserGaveIt)
{
    QPoint first;
    QPoint moved;
    whenModal([&](QWidget* modal) {
        first = modal->pos();
        // The offset differs in x and y, so a place that was swapped or only half kept would not
        // match.
        moved = first + QPoint(-37, 23);
        modal->move(moved);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    dialog.ask(question());
    QPoint second;
    whenModal([&](QWidget* modal) {
        second = modal->pos();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    dialog.ask(question());
    // Had no callback run, all three points would still be (0, 0) and the comparison below would
    // pass for nothing.
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(second, moved) << "the second question stands where the first was left";
}
