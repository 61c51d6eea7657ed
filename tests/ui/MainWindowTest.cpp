/*
 * Drives the real main window with simulated clicks, keys and direct calls, then reads back its
 * widgets, settings, preview and the files it writes. Tests prepare files on disk first, open the
 * window, hand pictures in through DropFilesDrop and then work the option pages. A preview request
 * is signalled at once but its picture arrives later, so requests are counted with a signal spy
 * and results are read after a wait; a batch run is likewise waited for before its output is
 * checked. Answers for the standard dialogs must be queued before the action that asks, because
 * the scripted prompts reply immediately and an empty queue means No or cancelled. Closing the
 * window is what stores its state, so the tests about stored files end the window's scope before
 * they look.
 */
#include "MainTestSupport.h"

#include "orvane/engine/PictureFacts.h"
#include "orvane/engine/Watermark.h"
#include "orvane/settings/AppSettings.h"
#include "orvane/ui/BatchController.h"
#include "orvane/ui/uAbout.h"
#include "orvane/ui/uView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

using namespace orvane;
using namespace maintest;

namespace {

// Types a whole new value into a spin field, as a user does: select all, type.
void typeInto(QSpinBox* field, int value)
{
    // Ctrl+A makes the digits replace the old number; without it they would be added to the text
    // already there. No Enter is sent, so callers that read the settings straight afterwards rely
    // on the field reporting its value while it is being typed.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::number(value));
}

// Clicks the middle of the tab as the bar has laid it out, so the bar must be visible and the
// index must exist. On the picture tabs 0 is the original and 1 the destination.
void clickTab(QTabBar* bar, int index)
{
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

} // namespace

// Adds nothing to the fixture; it gives the tests below their suite name.
class MainWindow : public MainTest {};

// Pins the names, captions, shortcuts and default values that a first start with an empty list
// must show. Other tests look children up by these object names, so a renamed widget or action
// shows up here first.
TEST_F(MainWindow, ComponentsActionsAndStartingState)
{
    auto w = openWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Orvane 3.0"));
    // A first start: no Setup.ini, so the design client size of 858 x 590 outside.
    EXPECT_EQ(w->size(), QSize(842, 545));
    EXPECT_FALSE(w->isSuspended());

    // The lookup goes by object name through the whole widget tree, so a control fails here if it
    // is missing, unnamed or has no parent in the window. The failure prints the name.
    for (const char* name :
         {"plTop", "tbPic", "plView", "spSource", "spDestination", "SrcEnView", "DesEnView", "plSourceHint",
          "plDestHint", "plOption", "spPicList", "spResize", "spWatermark", "spRename", "spOutput", "PictureList",
          "lbTotal", "cbSettingsList", "cbResize", "cbRsMode", "cbRsType", "cbRsAlign", "cbRsValign", "seRsWidth",
          "seRsHeight", "btnPSize", "cbAspectRatio", "cbFilter", "cbChangeDPI", "seNewDPI", "cbAddWatermark",
          "cmWmType", "pcWM", "ts1", "ts2", "edtWmText", "btnPopRename", "btnWmFont", "feWmImage", "cbRemoveBg",
          "shBgColor", "cbWmPosit", "seWmAngle", "seWmTrans", "cbRename", "edtRnMask", "BtnRnMask", "seStartNo",
          "plRnNewName", "cbOutputFormat", "edtOutputFolder", "cbJPEG_Quality", "cbBmpColor", "cbPNG_Compression",
          "cbTIFF_Compression", "cbGIFColor", "cbPCXColor", "cbTGAColor", "cbPDFCompression", "cbChangeCase",
          "cbKeepDateTime", "cbRemoveExif", "cbKeepQuality", "btnStart"})
        EXPECT_NE(w->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;

    // What one action must look like; enabledWhenEmpty is its expected state while the list holds
    // no picture.
    struct Row {
        const char* name;
        const char* caption;
        QKeySequence shortcut;
        bool enabledWhenEmpty;
    };
    // An empty shortcut is an expectation too: such an action must have no key at all, and giving
    // it one makes the comparison below fail.
    const Row rows[] = {
        {"ActOpenFiles", "Open Files", QKeySequence(QStringLiteral("Ctrl+O")), true},
        {"ActSelectFolder", "Select Folder", QKeySequence(QStringLiteral("Ctrl+Shift+O")), true},
        {"ActPicturesList", "Pictures List", {}, true},
        {"ActRemoveSel", "Remove Selected", QKeySequence(QStringLiteral("Del")), false},
        {"ActRemoveAll", "Remove All", QKeySequence(QStringLiteral("Ctrl+Shift+Del")), false},
        {"ActExit", "Exit", {}, true},
        {"ActStart", "Start Process", QKeySequence(QStringLiteral("F9")), false},
        {"ActViewLog", "View Log", QKeySequence(QStringLiteral("Ctrl+L")), true},
        {"ActCleanLog", "Clean Log", {}, true},
        {"ActPreview", "Preview", QKeySequence(QStringLiteral("F5")), false},
        {"ActHelpManual", "Help Manual", QKeySequence(QStringLiteral("F1")), true},
        {"ActAbout", "About...", {}, false},
        {"ActFit", "Fit Picture", {}, true},
        {"ActShrink", "Shrink Picture", {}, true},
        {"ActStretch", "Stretch Picture", {}, true},
        {"ActUpdateDesEnView", "Update DesEnView", {}, true},
        {"ActShowResize", "Resize", {}, true},
        {"ActShowWatermark", "Add watermark", {}, true},
        {"ActShowRename", "Rename", {}, true},
        {"ActShowOutput", "Output", {}, true},
        {"ActEditPicture", "Edit Picture", QKeySequence(QStringLiteral("F10")), false},
        {"actSettingsManager", "Settings Manager", {}, true},
        {"ActShowInFolder", "Show in Folder", {}, false},
    };
    for (const Row& r : rows) {
        auto* a = w->findChild<QAction*>(QString::fromLatin1(r.name));
        // Stops the test here when the action is missing, since the next lines go through the
        // pointer.
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromLatin1(r.caption)) << r.name;
        EXPECT_EQ(a->shortcut(), r.shortcut) << r.name;
        EXPECT_EQ(a->isEnabled(), r.enabledWhenEmpty) << r.name;
    }
    // shortcut() in the loop above sees only the first key, F5, so the second is read from the
    // list. value(1) gives an empty sequence when there is no second key, which fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(w->ActPreview->shortcuts().value(1), QKeySequence(QStringLiteral("F8"))) << "the earlier key still works";
    // The empty list: the five actions off, their buttons with them, and the total.
    EXPECT_EQ(w->lbTotal->text(), QStringLiteral("Total: 0."));
    EXPECT_FALSE(w->btnPreview->isEnabled());
    EXPECT_FALSE(w->btnStart->isEnabled());
    EXPECT_EQ(w->plSourceHint->text(), QStringLiteral("Original picture"));
    EXPECT_EQ(w->plDestHint->text(), QStringLiteral("Destination picture"));
    EXPECT_EQ(w->plOption->currentWidget(), w->spPicList);
    EXPECT_EQ(w->plView->currentWidget(), w->spSource);
    EXPECT_EQ(w->tbPic->currentIndex(), 0);
    EXPECT_EQ(w->tbPic->tabText(0), QStringLiteral("Original "));
    EXPECT_EQ(w->tbPic->tabText(1), QStringLiteral("Destination"));
    // The defaults of a fresh installation reach the controls.
    EXPECT_EQ(w->spResize->seRsWidth->value(), 640);
    EXPECT_EQ(w->spResize->seRsHeight->value(), 480);
    EXPECT_EQ(w->spWatermark->seWmTrans->value(), 60);
    EXPECT_EQ(w->spRename->edtRnMask->text(), QStringLiteral("newname_####"));
    EXPECT_EQ(w->spOutput->cbJPEG_Quality->currentText(), QStringLiteral("80"));
    EXPECT_EQ(w->spOutput->cbPDFCompression->currentText(), QStringLiteral("PDF_JPEG"));
    // The default logo is looked for in the shipped folder, not in the program folder that the
    // fixture made for this test.
    EXPECT_EQ(w->settings().WmImage, ShippedFolder() + QStringLiteral("Data/dontcopy.png"));
}

// The [+] or [-] at the end of a task caption mirrors the check box on that task's page. At the
// start only resizing is on.
TEST_F(MainWindow, TaskCaptionsFollowTheThreeCheckBoxes)
{
    auto w = openWindow();
    EXPECT_EQ(w->tiResize->caption(), QStringLiteral("Resize Pictures [+]"));
    EXPECT_EQ(w->tiWatermark->caption(), QStringLiteral("Add Watermark [-]"));
    EXPECT_EQ(w->tiRename->caption(), QStringLiteral("Rename Files [-]"));

    // One task: the action that shows its page, the check box on the page, and the item whose
    // caption must follow the box.
    struct Case {
        QAction* page;
        QCheckBox* box;
        TaskItem* item;
        const char* checked;
        const char* unchecked;
    };
    const Case cases[] = {
        {w->ActShowWatermark, w->spWatermark->cbAddWatermark, w->tiWatermark, "Add Watermark [+]", "Add Watermark [-]"},
        {w->ActShowResize, w->spResize->cbResize, w->tiResize, "Resize Pictures [+]", "Resize Pictures [-]"},
        {w->ActShowRename, w->spRename->cbRename, w->tiRename, "Rename Files [+]", "Rename Files [-]"},
    };
    for (const Case& c : cases) {
        // The page has to be on show before its box can be clicked as a user would.
        c.page->trigger();
        const bool before = c.box->isChecked();
        // Aims 6 pixels from the left edge, at the tick square, because the middle of a wide check
        // box can lie beyond its text, where a click may do nothing.
        QTest::mouseClick(c.box, Qt::LeftButton, {}, QPoint(6, c.box->height() / 2));
        // Proves that the click landed. The caption check below compares with the box's present
        // state, so a missed click would otherwise pass unnoticed.
        ASSERT_NE(c.box->isChecked(), before);
        EXPECT_EQ(c.item->caption(), QString::fromLatin1(c.box->isChecked() ? c.checked : c.unchecked));
        // The second click checks the way back and leaves the box as it was found.
        QTest::mouseClick(c.box, Qt::LeftButton, {}, QPoint(6, c.box->height() / 2));
        EXPECT_EQ(c.item->caption(), QString::fromLatin1(c.box->isChecked() ? c.checked : c.unchecked));
    }
    // The task items follow their actions and trigger them.
    QTest::mouseClick(w->tiRename, Qt::LeftButton);
    EXPECT_EQ(w->plOption->currentWidget(), w->spRename);
}

// While the aspect ratio is kept, typing in one field computes the other: height = width * 3 / 4,
// width = height * 4 / 3, rounded with halves going to the even number and held within the field's
// range.
TEST_F(MainWindow, WidthAndHeightAreCoupledAtFourToThree)
{
    auto w = openWindow();
    w->ActShowResize->trigger();
    ASSERT_TRUE(w->spResize->cbAspectRatio->isChecked());
    // width tells which field is typed into; other is the value expected in the opposite one.
    struct Case {
        bool width;
        int typed;
        int other;
    };
    // Worked values: width 101 gives 75.75, so 76; width 2 gives 1.5, so 2; width 6 gives 4.5,
    // which goes down to the even 4. Height 1000 gives 1333.3, so 1333, and height 9999 would need
    // 13332 but stops at 9999.
    const Case cases[] = {
        {true, 800, 600}, {true, 100, 75},    {true, 101, 76},     {true, 2, 2},
        {true, 6, 4},     {false, 1000, 1333}, {false, 9999, 9999}, {false, 75, 100},
    };
    for (const Case& c : cases) {
        QSpinBox* typed = c.width ? w->spResize->seRsWidth : w->spResize->seRsHeight;
        QSpinBox* other = c.width ? w->spResize->seRsHeight : w->spResize->seRsWidth;
        typeInto(typed, c.typed);
        EXPECT_EQ(typed->value(), c.typed);
        EXPECT_EQ(other->value(), c.other) << (c.width ? "width " : "height ") << c.typed;
        // Both settings must follow, including the one for the field that was filled by
        // computation and not by typing.
        EXPECT_EQ(w->settings().RsWidth, w->spResize->seRsWidth->value());
        EXPECT_EQ(w->settings().RsHeight, w->spResize->seRsHeight->value());
    }
    // Without "Maintain the aspect ratio" the fields are free.
    QTest::mouseClick(w->spResize->cbAspectRatio, Qt::LeftButton, {}, QPoint(6, w->spResize->cbAspectRatio->height() / 2));
    typeInto(w->spResize->seRsWidth, 500);
    // 75 is what the last case left in the height field. Still coupled, a width of 500 would have
    // made it 375.
    EXPECT_EQ(w->spResize->seRsHeight->value(), 75);
}

// Checks the division behind the coupled fields on its own, without opening a window.
TEST_F(MainWindow, RoundingHalvesToEven)
{
    struct Case {
        long long num, den;
        int expected;
    };
    // The first four are exact halves: 1.5 and 2.5 both give 2, 3.5 and 4.5 both give 4. 4000/3 is
    // the width for a height of 1000, and 303/4 the height for a width of 101. The last two show
    // ordinary rounding on either side of a half.
    for (const Case& c : {Case{3, 2, 2}, Case{9, 2, 4}, Case{5, 2, 2}, Case{7, 2, 4}, Case{4000, 3, 1333},
                          Case{303, 4, 76}, Case{1, 3, 0}, Case{2, 3, 1}})
        EXPECT_EQ(roundHalfEvenDiv(c.num, c.den), c.expected) << c.num << "/" << c.den;
}

// A size picked from the menu differs from a typed one: it asks for the preview immediately and
// must not leave a delayed request behind.
TEST_F(MainWindow, QuickSizesSetBothFieldsAndRefreshAtOnce)
{
    const QString a = photo(QStringLiteral("a.jpg"), 320, 240);
    auto w = openWindow();
    w->DropFilesDrop({a});
    w->ActShowResize->trigger();
    typeInto(w->spResize->seRsWidth, 100);
    ASSERT_EQ(w->spResize->seRsHeight->value(), 75);
    // Lets the delayed refresh from typing 100 run its course before the spy is attached;
    // otherwise it could be counted as an effect of the menu command.
    ASSERT_TRUE(waitFor([&] { return w->DesEnView->picture().width() == 100; }));

    QSignalSpy refreshed(w.get(), &TfrmMain::destinationPreviewRequested);
    auto* item = w->spResize->pMenuSize->findChild<QAction*>(QStringLiteral("pMenuSize5"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("15\" Screen (800x600)"));
    item->trigger();
    EXPECT_EQ(w->spResize->seRsWidth->value(), 800);
    EXPECT_EQ(w->spResize->seRsHeight->value(), 600);
    // At once, and no delayed refresh follows.
    EXPECT_EQ(refreshed.count(), 1);
    // The request has already been counted, but the new picture is shown only once the preview has
    // been worked out.
    ASSERT_TRUE(waitForPreview(*w));
    EXPECT_EQ(w->DesEnView->picture().size(), QSize(800, 600));
    // A quiet stretch in which a delayed refresh, had the two changed fields started one, would
    // raise the count to 2.
    QTest::qWait(1600);
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(w->spResize->btnPSize->popupMenu(), w->spResize->pMenuSize);
}

// Edits that follow each other quickly are gathered: each one puts the refresh off, and a single
// request comes after the last.
TEST_F(MainWindow, FiveQuickEditsGiveOneDelayedRefresh)
{
    const QString a = photo(QStringLiteral("a.jpg"));
    auto w = openWindow();
    w->DropFilesDrop({a});
    w->ActShowWatermark->trigger();
    // Attached after the file was added and the page opened, so that requests from those steps
    // stay out of the count.
    QSignalSpy refreshed(w.get(), &TfrmMain::destinationPreviewRequested);
    w->spWatermark->edtWmText->setFocus();
    // The keys go in at the end of the default text, one change per letter, so five edits arrive
    // in quick succession.
    QTest::keyClicks(w->spWatermark->edtWmText, QStringLiteral("abcde"));
    EXPECT_EQ(w->settings().WmText, QStringLiteral("Your Watermarkingabcde"));
    QTest::qWait(600);
    EXPECT_EQ(refreshed.count(), 0) << "the refresh waits for the third tick";
    ASSERT_TRUE(waitFor([&] { return refreshed.count() >= 1; }));
    // Waits on after the first request; if every letter had its own refresh, the others would turn
    // up in this time.
    QTest::qWait(1300);
    EXPECT_EQ(refreshed.count(), 1);

    // The same holds for the angle and transparency fields.
    w->spWatermark->seWmTrans->setFocus();
    QTest::keyClick(w->spWatermark->seWmTrans, Qt::Key_Up);
    QTest::keyClick(w->spWatermark->seWmTrans, Qt::Key_Up);
    // The key is sent straight to the angle field although the transparency field has the focus.
    // The two fields must share one delay, as the three steps together may add only one request.
    QTest::keyClick(w->spWatermark->seWmAngle, Qt::Key_Up);
    // Two steps up from the default of 60.
    EXPECT_EQ(w->settings().WmTrans, 62);
    EXPECT_EQ(w->settings().WmAngle, 1);
    ASSERT_TRUE(waitFor([&] { return refreshed.count() >= 2; }));
    QTest::qWait(1300);
    EXPECT_EQ(refreshed.count(), 2);
}

// An edit made while the original is on show must not cost a preview that nobody sees, yet it must
// not be forgotten either.
TEST_F(MainWindow, ARefreshScheduledOnTheSourceTabWaitsForTheDestinationTab)
{
    const QString a = photo(QStringLiteral("a.jpg"));
    auto w = openWindow();
    w->DropFilesDrop({a});
    w->ActShowWatermark->trigger();
    clickTab(w->tbPic, 0);
    ASSERT_EQ(w->plView->currentWidget(), w->spSource);
    QSignalSpy refreshed(w.get(), &TfrmMain::destinationPreviewRequested);
    QTest::keyClicks(w->spWatermark->edtWmText, QStringLiteral("x"));
    // Longer than the delay needs on the destination tab, so a count of zero means the pending
    // refresh is being held back and not merely slow.
    QTest::qWait(1700);
    EXPECT_EQ(refreshed.count(), 0);
    // Two requests are expected from here on: one sent by the tab switch itself, before the click
    // returns, and one from the delay that was still pending. The last wait shows that nothing
    // comes after them.
    clickTab(w->tbPic, 1);
    EXPECT_EQ(refreshed.count(), 1) << "the tab switch refreshes";
    ASSERT_TRUE(waitFor([&] { return refreshed.count() == 2; })) << "the waiting timer refreshes once more";
    QTest::qWait(1300);
    EXPECT_EQ(refreshed.count(), 2);
}

// Unlike the edits in the test above, a change of output format asks for the preview at once, even
// with the original on show.
TEST_F(MainWindow, OutputFormatChangeRefreshesOnceWhicheverTabIsShown)
{
    const QString a = photo(QStringLiteral("a.jpg"), 200, 150);
    auto w = openWindow();
    w->DropFilesDrop({a});
    w->ActShowOutput->trigger();
    clickTab(w->tbPic, 0);
    ASSERT_EQ(w->plOption->currentWidget(), w->spOutput);
    ASSERT_EQ(w->plView->currentWidget(), w->spSource);

    QSignalSpy refreshed(w.get(), &TfrmMain::destinationPreviewRequested);
    w->spOutput->cbOutputFormat->setFocus();
    // Each Down moves the choice by one, from 0 over 1 to 2, and each step is a change of its own.
    QTest::keyClick(w->spOutput->cbOutputFormat, Qt::Key_Down);
    QTest::keyClick(w->spOutput->cbOutputFormat, Qt::Key_Down);
    ASSERT_EQ(w->spOutput->cbOutputFormat->currentIndex(), 2);
    EXPECT_EQ(refreshed.count(), 2) << "each of the two choices ran the preview once";
    EXPECT_EQ(w->spOutput->pcFormat->currentIndex(), 2);
    // The parameters and the file below belong to a finished preview, so they are read only after
    // this wait.
    ASSERT_TRUE(waitForPreview(*w));
    EXPECT_EQ(w->destinationParams().fileType, imaging::FileType::PNG);
    // The preview is written into the program folder as Temp with the extension of the chosen
    // format.
    EXPECT_TRUE(QFileInfo::exists(programFolder() + QStringLiteral("Temp.png")));
    clickTab(w->tbPic, 1);
    // Two requests came from the format choices; the third comes from switching the tab.
    EXPECT_EQ(refreshed.count(), 3);
    EXPECT_EQ(w->plView->currentWidget(), w->spDestination);
}

TEST_F(MainWindow, PerFormatPageFollowsTheOutputFormat)
{
    auto w = openWindow();
    // The position in this array is the index in the format list, so a format added or moved there
    // needs the same change here and in the two loop limits below.
    QComboBox* boxes[] = {w->spOutput->cbJPEG_Quality, w->spOutput->cbBmpColor, w->spOutput->cbPNG_Compression, w->spOutput->cbTIFF_Compression,
                          w->spOutput->cbGIFColor,     w->spOutput->cbPCXColor, w->spOutput->cbTGAColor,        w->spOutput->cbPDFCompression,
                          w->spOutput->cbWebPQuality,  w->spOutput->cbAVIFQuality};
    // isVisible() is false for a control on a hidden page, so the output page must be on show
    // before the loop.
    w->ActShowOutput->trigger();
    // Counts down because the list starts at format 0: setting 0 first would change nothing and so
    // would not exercise the switch.
    for (int format = 9; format >= 0; --format) {
        w->spOutput->cbOutputFormat->setCurrentIndex(format);
        EXPECT_TRUE(boxes[format]->isVisible()) << format;
        for (int other = 0; other < 10; ++other) {
            if (other != format) {
                EXPECT_FALSE(boxes[other]->isVisible()) << format << " " << other;
            }
        }
    }
}

// The line under each pane describes the picture in it: the original from its own file, the
// destination from the file that the preview wrote.
TEST_F(MainWindow, PreviewPanesShowThePictureAndItsInformation)
{
    const QString a = photo(QStringLiteral("a.jpg"), 320, 240);
    auto w = openWindow();
    w->DropFilesDrop({a});
    ASSERT_TRUE(waitFor([&] { return w->currentPicture() == a; }));
    EXPECT_EQ(w->SrcEnView->picture().size(), QSize(320, 240));
    const imaging::EncodingParams& src = w->sourceParams();
    // The size is taken from the file on disk, and 96 is the DPI that photo() writes, so the text
    // is checked against facts from outside the window.
    EXPECT_EQ(w->plSourceHint->text(),
              QStringLiteral("Dimensions(px): 320 x 240; Type: JPEG; Color: 16 M; File size: %1; DPI: %2")
                  .arg(FormatFileSize(QFileInfo(a).size()))
                  .arg(src.dpiX));
    EXPECT_EQ(src.dpiX, 96);

    // Width and format are changed before the resize page is opened. Opening that page brings up
    // the destination pane, and the preview must show both changes: 100 wide, so 75 high, as PNG.
    typeInto(w->spResize->seRsWidth, 100);
    w->spOutput->cbOutputFormat->setCurrentIndex(2);
    w->ActShowResize->trigger();
    ASSERT_EQ(w->plView->currentWidget(), w->spDestination);
    ASSERT_TRUE(waitForPreview(*w));
    EXPECT_EQ(w->DesEnView->picture().size(), QSize(100, 75));
    // Only the beginning is compared, up to the file size; what the line says after it is left
    // open here.
    EXPECT_TRUE(w->plDestHint->text().startsWith(
        QStringLiteral("Dimensions(px): 100 x 75; Type: PNG; Color: 16 M; File size: %1;")
            .arg(FormatFileSize(QFileInfo(programFolder() + QStringLiteral("Temp.png")).size()))))
        << w->plDestHint->text().toStdString();
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(MainWindow, ViewModesApplyToPanesThatHoldAPicture)
{
    const QString a = photo(QStringLiteral("a.jpg"), 64, 48);
    auto w = openWindow();
    w->DropFilesDrop({a});
    ASSERT_FALSE(w->SrcEnView->isEmpty());
    // A pane that holds nothing (as it does where no placeholder ships).
    w->DesEnView->clear();
    // The three flags expected after the action, and the exact scale of the 64 x 48 picture; -1
    // means that it must merely be enlarged.
    struct Case {
        QAction* action;
        bool fit, stretch, shrink;
        double scaleOfSmallPicture;
    };
    const Case cases[] = {
        {w->ActFit, true, false, false, -1},
        {w->ActStretch, false, true, false, -1},
        {w->ActShrink, false, false, true, 1.0},
    };
    for (const Case& c : cases) {
        c.action->trigger();
        EXPECT_EQ(w->SrcEnView->autoFit(), c.fit);
        EXPECT_EQ(w->SrcEnView->autoStretch(), c.stretch);
        EXPECT_EQ(w->SrcEnView->autoShrink(), c.shrink);
        // Shrinking only ever makes a picture smaller, so one that already fits keeps scale 1.0,
        // while fitting and stretching enlarge it.
        if (c.scaleOfSmallPicture > 0) {
            EXPECT_DOUBLE_EQ(w->SrcEnView->scale(), c.scaleOfSmallPicture);
        } else {
            EXPECT_GT(w->SrcEnView->scale(), 1.0) << "a 64 x 48 picture is enlarged to the pane";
        }
        // The empty destination pane keeps its start mode.
        EXPECT_TRUE(w->DesEnView->autoShrink());
        EXPECT_FALSE(w->DesEnView->autoFit());
    }
    // The pane's menu carries the three commands after the editor and the viewer.
    QStringList entries;
    // Separators have no useful text, so they are written as a bar to make their position part of
    // the comparison.
    for (QAction* a : w->pMenuView->actions())
        entries << (a->isSeparator() ? QStringLiteral("|") : a->text());
    // The menu entries have shorter captions than the window's actions: "Fit" here, "Fit Picture"
    // for ActFit.
    EXPECT_EQ(entries.join(QLatin1Char(',')), QStringLiteral("Edit Picture,Preview,|,Fit,Shrink,Stretch"));
}

// Starting from another page first shows the output page, so that the user sees where the files
// will go; only a start given on that page runs the batch.
TEST_F(MainWindow, F9OnAnotherPageOnlySwitchesTheSecondStarts)
{
    const QString a = photo(QStringLiteral("a.jpg"), 200, 150);
    auto w = openWindow();
    w->DropFilesDrop({a});
    // Shortcuts are matched only in the active window, so F9 would be lost if adding the file had
    // left the focus elsewhere.
    ASSERT_TRUE(hasKeyboard(*w)) << "the window has the keyboard back after adding";
    w->ActShowResize->trigger();
    QTest::keyClick(w.get(), Qt::Key_F9);
    EXPECT_EQ(w->plOption->currentWidget(), w->spOutput);
    EXPECT_FALSE(w->isRunning());
    // Gives a run that was wrongly queued the chance to begin before the folder is found empty.
    QApplication::processEvents();
    EXPECT_TRUE(QDir(outputFolder).entryList(QDir::Files).isEmpty());

    prompts.confirmAnswers = {false};  // do not open the output folder
    QTest::keyClick(w.get(), Qt::Key_F9);
    // Running goes on after the key press returns, so the files and the question at the end may be
    // checked only after this wait.
    ASSERT_TRUE(w->batchController()->waitForFinished(30000));
    EXPECT_TRUE(QFileInfo::exists(outputFolder + QStringLiteral("/a.jpg")));
    EXPECT_EQ(prompts.confirmations, QStringList{FinishedQuestionText()});
    EXPECT_EQ(w->plOption->currentWidget(), w->spPicList) << "the end of the run shows the list";
    EXPECT_TRUE(w->ActStart->isEnabled());
}

// Two runs in one window: the first moves the start number on, the second is stopped by a folder
// that is not there.
TEST_F(MainWindow, RunRaisesTheStartNumberAndReportsAMissingOutputFolder)
{
    const QString a = photo(QStringLiteral("a.jpg"));
    const QString b = photo(QStringLiteral("b.jpg"), 160, 120, 2);
    auto w = openWindow();
    w->DropFilesDrop({a, b});
    w->ActShowRename->trigger();
    QTest::mouseClick(w->spRename->cbRename, Qt::LeftButton, {}, QPoint(6, w->spRename->cbRename->height() / 2));
    // The output page must be on show, as a start from another page would only switch to it. No
    // answer is queued for the question at the end, which counts as No.
    w->ActShowOutput->trigger();
    w->ActStart->trigger();
    ASSERT_TRUE(w->batchController()->waitForFinished(30000));
    // Started at 1 and two files were written, so the next free number is 3.
    EXPECT_EQ(w->spRename->seStartNo->value(), 3);
    EXPECT_TRUE(QFileInfo::exists(outputFolder + QStringLiteral("/newname_0001.jpg")));
    EXPECT_TRUE(QFileInfo::exists(outputFolder + QStringLiteral("/newname_0002.jpg")));

    // The path is only named, never created, so the run finds no folder.
    w->spOutput->edtOutputFolder->setText(home.file(QStringLiteral("missing")));
    // The first run ended on the picture list, so the output page has to be brought back before
    // the next start counts.
    w->ActShowOutput->trigger();
    w->ActStart->trigger();
    ASSERT_TRUE(w->batchController()->waitForFinished(30000));
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(prompts.errors.first(), QStringLiteral("The output folder donot exists, Please create it firstly."));
    // After this failure the window stays on the output page with the cursor in the folder field,
    // ready for a correction, instead of going to the list.
    EXPECT_EQ(w->plOption->currentWidget(), w->spOutput);
    EXPECT_TRUE(w->spOutput->edtOutputFolder->hasFocus());
}

// While a batch runs, the commands that would change its list or start a second one are off, and
// dropped files are refused.
TEST_F(MainWindow, ListCommandsAndAStartWaitWhileARunGoes)
{
    QStringList files;
    // Six larger pictures with different contents keep the run going long enough for the checks
    // made in the middle of it.
    for (int i = 0; i < 6; ++i)
        files << photo(QStringLiteral("p%1.jpg").arg(i), 900, 700, unsigned(i + 1));
    auto w = openWindow();
    w->DropFilesDrop(files);
    w->ActShowOutput->trigger();
    w->ActStart->trigger();
    ASSERT_TRUE(w->isRunning());
    for (QAction* a : {w->ActStart, w->ActOpenFiles, w->ActSelectFolder, w->ActRemoveAll, w->ActRemoveSel})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // Dropping does not pass through a disabled action, so it needs its own guard: the list must
    // stay at six.
    w->DropFilesDrop({photo(QStringLiteral("late.jpg"))});
    EXPECT_EQ(w->pictureList().count(), 6);
    ASSERT_TRUE(w->batchController()->waitForFinished(60000));
    for (QAction* a : {w->ActStart, w->ActOpenFiles, w->ActSelectFolder, w->ActRemoveAll, w->ActRemoveSel})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

// Four windows one after the other in the same program folder. Each scope ends before the files
// are read, because the window writes them when it is destroyed.
TEST_F(MainWindow, SetupAndPresetAreWrittenAtExitAndRestoredAtTheNextStart)
{
    {
        auto w = openWindow();
        w->resize(900, 700);
        w->ActShowRename->trigger();
        w->spRename->edtRnMask->setFocus();
        QTest::keyClick(w->spRename->edtRnMask, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w->spRename->edtRnMask, QStringLiteral("trip_###"));
        w->ActShowOutput->trigger();
        w->spOutput->cbOutputFormat->setCurrentIndex(3);
        // Chosen away from the starting entry so that the second window can show that this choice
        // is not stored.
        w->spOutput->cbPDFCompression->setCurrentIndex(1);
        EXPECT_FALSE(QFileInfo::exists(programFolder() + QStringLiteral("Setup.ini"))) << "written once, at exit";
    }
    const AppSettings app = LoadAppSettings(programFolder());
    EXPECT_EQ(app.SelSettings, QStringLiteral("Default(640x480)"));
    // The file holds the outer size: the client size plus the frame allowance. The next start
    // takes the allowance off again, which is why the second window comes back at exactly 900 x
    // 700.
    EXPECT_EQ(app.WinWidth, 900 + TfrmMain::kFrameWidth);
    EXPECT_EQ(app.WinHeight, 700 + TfrmMain::kFrameHeight);
    EXPECT_EQ(app.WinState, 0);
    // Starts from the defaults, whose mask is newname_####, so finding trip_### afterwards proves
    // that it came from the file.
    JobSettings stored = defaultJobSettings();
    LoadPreset(presetFile(app.SelSettings), stored);
    EXPECT_EQ(stored.RnMask, QStringLiteral("trip_###"));
    EXPECT_EQ(stored.OutputFormat, 3);

    {
        auto w = openWindow();
        EXPECT_EQ(w->size(), QSize(900, 700));
        EXPECT_EQ(w->spRename->edtRnMask->text(), QStringLiteral("trip_###"));
        EXPECT_EQ(w->spOutput->cbOutputFormat->currentIndex(), 3);
        EXPECT_EQ(w->spOutput->pcFormat->currentIndex(), 3);
        EXPECT_EQ(w->spOutput->cbPDFCompression->currentIndex(), 4) << "the PDF compression is not kept";
        EXPECT_EQ(w->cbSettingsList->currentText(), QStringLiteral("Default(640x480)"));
        w->showMaximized();
        // The window system may apply the maximized state a little later, and closing before that
        // could store the wrong one.
        ASSERT_TRUE(waitFor([&] { return w->isMaximized(); }));
    }
    // 2 stands for maximized; the first window, closed at normal size, stored 0. The width kept
    // beside it must not become that of the full screen.
    EXPECT_EQ(LoadAppSettings(programFolder()).WinState, 2);
    EXPECT_EQ(LoadAppSettings(programFolder()).WinWidth, 900 + TfrmMain::kFrameWidth) << "the size to return to";
    {
        // Constructed but not shown: the maximized state has to be restored by the constructor
        // already.
        auto w = std::make_unique<TfrmMain>();
        EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    }
}

TEST_F(MainWindow, AStoredSizeBelowTheMinimumIsBroughtUpToIt)
{
    AppSettings app;
    app.WinWidth = 100;
    app.WinHeight = 20;
    // Must be written before the window is constructed, which is when the stored size is read.
    // Both numbers lie below the minimum, so both must be raised.
    SaveAppSettings(programFolder(), app);
    auto w = std::make_unique<TfrmMain>();
    EXPECT_EQ(w->size(), QSize(270, 50));
}

TEST_F(MainWindow, AnUnreadableLogIsReportedAndLeftAsItIs)
{
    // A log too large to be read (a sparse file: no disk space is used).
    const QString log = home.file(QStringLiteral("Log.dat"));
    // Just above the largest size the log accepts, so it is refused for its length and its
    // contents do not matter.
    const qint64 size = TJvLogFile::maxFileBytes + 4096;
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
    }
    {
        auto w = openWindow();
        // The message may come shortly after the window opens, hence the wait instead of a direct
        // check.
        ASSERT_TRUE(waitFor([&] { return !prompts.errors.isEmpty(); }));
        EXPECT_TRUE(prompts.errors.first().contains(QStringLiteral("too large"))) << prompts.errors.first().toStdString();
        EXPECT_TRUE(w->isVisible()) << "the program still starts";
    }
    // Measured after the window is gone, so that a log written at exit would be noticed as well.
    EXPECT_EQ(QFileInfo(log).size(), size) << "the log that could not be read is not overwritten";
}

// The label shows the name that the current picture would get. It is recomputed from the mask and
// the start number, and the picture's own extension keeps its capitals.
TEST_F(MainWindow, RenameMacroMenuAppendsAndThePreviewLabelFollows)
{
    const QString a = photo(QStringLiteral("IMG_0042.JPG"));
    auto w = openWindow();
    w->DropFilesDrop({a});
    w->ActShowRename->trigger();
    EXPECT_EQ(w->spRename->plRnNewName->text(), QStringLiteral("newname_0001.JPG"));

    w->spRename->edtRnMask->setFocus();
    QTest::keyClick(w->spRename->edtRnMask, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->spRename->edtRnMask, QStringLiteral("x_##"));
    w->spRename->edtRnMask->setCursorPosition(1);  // the caret in the middle: the macro still goes to the end
    w->spRename->pMenuRn->findChild<QAction*>(QStringLiteral("pmnuFileName"))->trigger();
    EXPECT_EQ(w->spRename->edtRnMask->text(), QStringLiteral("x_##{filename}"));
    // The two # give the start number 1 as 01, followed by the file name without extension, and
    // then the extension.
    EXPECT_EQ(w->spRename->plRnNewName->text(), QStringLiteral("x_01IMG_0042.JPG"));
    typeInto(w->spRename->seStartNo, 123);
    // The # signs set the least number of digits: 123 is written in full although the mask has
    // only two.
    EXPECT_EQ(w->spRename->plRnNewName->text(), QStringLiteral("x_123IMG_0042.JPG"));
    auto* hhmm = w->spRename->pMenuRn->findChild<QAction*>(QStringLiteral("pmnuhhmm1"));
    ASSERT_NE(hhmm, nullptr);
    hhmm->trigger();
    // Only the mask is compared after this macro, because the label now depends on the time of
    // day.
    EXPECT_EQ(w->spRename->edtRnMask->text(), QStringLiteral("x_##{filename}{TIME:hhmm}"));

    // With the current picture gone from the disk the label keeps its text.
    const QString before = w->spRename->plRnNewName->text();
    ASSERT_TRUE(QFile::remove(a));
    // The mask does change with these keys; only the label stands still, as there is no file left
    // to work the name out from.
    QTest::keyClicks(w->spRename->edtRnMask, QStringLiteral("zz"));
    EXPECT_EQ(w->spRename->plRnNewName->text(), before);
}

TEST_F(MainWindow, WatermarkMacroMenuAppendsTheMacros)
{
    auto w = openWindow();
    w->ActShowWatermark->trigger();
    QStringList captions;
    for (QAction* a : w->spWatermark->pMenuWmTxt->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"The date today", "The time now", "FILENAME.EXT", "filename.ext",
                                     "EXIF DateTime", "EXIF Copyright", "EXIF Aperture", "EXIF Shutter Speed"}));
    // Both macros land at the end of the default text in the order they were picked, and the
    // setting must follow without any typing.
    w->spWatermark->pMenuWmTxt->findChild<QAction*>(QStringLiteral("pmnuFilenameU"))->trigger();
    w->spWatermark->pMenuWmTxt->findChild<QAction*>(QStringLiteral("pmnToday"))->trigger();
    EXPECT_EQ(w->spWatermark->edtWmText->text(), QStringLiteral("Your Watermarking{$FU}{$DN}"));
    EXPECT_EQ(w->settings().WmText, QStringLiteral("Your Watermarking{$FU}{$DN}"));
    EXPECT_EQ(w->spWatermark->btnPopRename->popupMenu(), w->spWatermark->pMenuWmTxt);
    EXPECT_EQ(w->spRename->BtnRnMask->popupMenu(), w->spRename->pMenuRn);
}

// Type 0 is the text watermark and type 1 the picture; the angle can be set only for text.
TEST_F(MainWindow, WatermarkTypeSwitchesThePageAndTheAngle)
{
    auto w = openWindow();
    w->ActShowWatermark->trigger();
    EXPECT_TRUE(w->spWatermark->ts1->isVisible());
    EXPECT_TRUE(w->spWatermark->seWmAngle->isEnabled());
    w->spWatermark->cmWmType->setFocus();
    QTest::keyClick(w->spWatermark->cmWmType, Qt::Key_Down);
    EXPECT_EQ(w->settings().WmType, 1);
    EXPECT_TRUE(w->spWatermark->ts2->isVisible());
    EXPECT_FALSE(w->spWatermark->ts1->isVisible());
    EXPECT_FALSE(w->spWatermark->seWmAngle->isEnabled());
    QTest::keyClick(w->spWatermark->cmWmType, Qt::Key_Up);
    EXPECT_TRUE(w->spWatermark->ts1->isVisible());
    EXPECT_TRUE(w->spWatermark->seWmAngle->isEnabled());
}

// Mode 0 uses the alignment lists and mode 1 the type and filter lists, so the pair without effect
// is switched off. The label of the type list stays enabled even while its list is not.
TEST_F(MainWindow, ResizeModeEnablesItsControls)
{
    auto w = openWindow();
    w->ActShowResize->trigger();
    w->spResize->cbRsMode->setCurrentIndex(0);
    EXPECT_FALSE(w->spResize->cbRsType->isEnabled());
    EXPECT_FALSE(w->spResize->cbFilter->isEnabled());
    EXPECT_TRUE(w->spResize->cbRsAlign->isEnabled());
    EXPECT_TRUE(w->spResize->cbRsValign->isEnabled());
    EXPECT_TRUE(w->spResize->lbRsType->isEnabled());
    w->spResize->cbRsMode->setCurrentIndex(1);
    EXPECT_TRUE(w->spResize->cbRsType->isEnabled());
    EXPECT_TRUE(w->spResize->cbFilter->isEnabled());
    EXPECT_FALSE(w->spResize->cbRsAlign->isEnabled());
    EXPECT_FALSE(w->spResize->cbRsValign->isEnabled());

    EXPECT_FALSE(w->spResize->seNewDPI->isEnabled());
    QTest::mouseClick(w->spResize->cbChangeDPI, Qt::LeftButton, {}, QPoint(6, w->spResize->cbChangeDPI->height() / 2));
    EXPECT_TRUE(w->spResize->seNewDPI->isEnabled());
    EXPECT_TRUE(w->spResize->lbNewDPI->isEnabled());
    EXPECT_TRUE(w->settings().ChangeDPI);
}

// Follows the watermark page's dialogs through to the settings and the loaded logo. Answers are
// queued right before each click, so every dialog gets the one meant for it.
TEST_F(MainWindow, LogoBoxFontAndColoursReachTheSettings)
{
    // A 4 x 4 logo: white with one red pixel.
    QImage logoPicture(4, 4, QImage::Format_RGB888);
    logoPicture.fill(Qt::white);
    logoPicture.setPixelColor(1, 1, Qt::red);
    const QString logoPath = pictures.file(QStringLiteral("logo.png"));
    ASSERT_TRUE(logoPicture.save(logoPath));
    const QString broken = pictures.file(QStringLiteral("broken.png"));
    ASSERT_TRUE(testsupport::writeBytes(broken, QByteArray("not a picture at all")));

    auto w = openWindow();
    w->ActShowWatermark->trigger();
    w->spWatermark->cmWmType->setCurrentIndex(1);
    prompts.fileAnswers = {logoPath};
    QTest::mouseClick(w->spWatermark->feWmImage->browseButton(), Qt::LeftButton);
    EXPECT_EQ(w->settings().WmImage, logoPath);
    ASSERT_EQ(w->logo()->LogoBitmap().size(), QSize(4, 4));
    EXPECT_EQ(qAlpha(w->logo()->LogoBitmap().pixel(0, 0)), 255);

    // Background removal with the chosen colour, from the unchanged file.
    prompts.colorAnswers = {QColor(Qt::red)};
    QTest::mouseClick(w->spWatermark->shBgColor, Qt::LeftButton);
    // The setting keeps red in the lowest byte, so pure red is 0x0000FF, or 255. QColor's own
    // order would give a different number.
    EXPECT_EQ(w->settings().WmBgColor, 255);
    QTest::mouseClick(w->spWatermark->cbRemoveBg, Qt::LeftButton, {}, QPoint(6, w->spWatermark->cbRemoveBg->height() / 2));
    // Only pixels of the chosen colour turn transparent: the red one does, the white one does not.
    EXPECT_EQ(qAlpha(w->logo()->LogoBitmap().pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(w->logo()->LogoBitmap().pixel(0, 0)), 255);
    QTest::mouseClick(w->spWatermark->cbRemoveBg, Qt::LeftButton, {}, QPoint(6, w->spWatermark->cbRemoveBg->height() / 2));
    EXPECT_EQ(qAlpha(w->logo()->LogoBitmap().pixel(1, 1)), 255);

    // A file that is no picture: the error is told, the logo stays.
    prompts.fileAnswers = {broken};
    QTest::mouseClick(w->spWatermark->feWmImage->browseButton(), Qt::LeftButton);
    EXPECT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(w->logo()->LogoBitmap().size(), QSize(4, 4));

    // The font dialog and the text colour.
    w->spWatermark->cmWmType->setCurrentIndex(0);
    // The dialog is handed the current font, so the checks inside confirm the defaults: Arial, 28
    // points, bold. The answer replaces the whole font, so bold is gone afterwards and only italic
    // remains in the stored style.
    prompts.fontAnswer = [](QFont& font, QColor&) {
        EXPECT_EQ(font.family(), QStringLiteral("Arial"));
        EXPECT_EQ(font.pointSize(), 28);
        EXPECT_TRUE(font.bold());
        font = QFont(QStringLiteral("DejaVu Sans"));
        font.setPointSize(12);
        font.setItalic(true);
        return true;
    };
    QTest::mouseClick(w->spWatermark->btnWmFont, Qt::LeftButton);
    EXPECT_EQ(w->settings().FontName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(w->settings().FontSize, 12);
    EXPECT_EQ(w->settings().FontStyle, int(FontItalic));
    prompts.colorAnswers = {QColor(0x10, 0x20, 0x30)};
    QTest::mouseClick(w->spWatermark->shFontColor, Qt::LeftButton);
    // Red 0x10, green 0x20 and blue 0x30 come out reversed, again because red is the lowest byte.
    EXPECT_EQ(w->settings().FontColor, 0x302010);
}

// Covers the help file and the picture editor, both looked for in the shipped folder, first when
// opening works and then when it fails.
TEST_F(MainWindow, LaunchesFindTheShippedFilesBesideTheProgramAndSayWhenTheyFail)
{
    // The user's folder is not the program's: nothing that ships lies in it.
    ASSERT_NE(programFolder(), ShippedFolder());
    ASSERT_TRUE(QFileInfo::exists(ShippedFolder() + QStringLiteral("help.html")));
    const QString a = photo(QStringLiteral("with blank.jpg"));
    auto w = openWindow();
    QTest::keyClick(w.get(), Qt::Key_F10);  // no current picture: nothing to edit, nothing said
    EXPECT_TRUE(prompts.errors.isEmpty());

    {
        // F1 and the "Tutorial" link open the help beside the program.
        UrlCatcher desktop({QStringLiteral("file")});
        // Two ways to the same page: the key and the link must each open the help once, so the
        // address is expected twice.
        QTest::keyClick(w.get(), Qt::Key_F1);
        QTest::mouseClick(w->plTop->lbTutorial, Qt::LeftButton);
        const QUrl help = QUrl::fromLocalFile(ShippedFolder() + QStringLiteral("help.html"));
        EXPECT_EQ(desktop.opened, (QList<QUrl>{help, help}));
        EXPECT_TRUE(prompts.errors.isEmpty());
    }
    // With no program for it on this desktop, the message says so.
    w->plTop->lbTutorial->setFocus();
    // Return on the focused link must do what a click does. The catcher's scope has ended, so this
    // time the opening fails.
    QTest::keyClick(w->plTop->lbTutorial, Qt::Key_Return);
    ASSERT_EQ(prompts.errors.size(), 1);
    // Takes the message out of the list as well, so that the comparison further down sees only the
    // editor's messages.
    EXPECT_EQ(prompts.errors.takeFirst(), QStringLiteral("The tutorial %1 could not be opened.")
                                              .arg(QDir::toNativeSeparators(ShippedFolder() + "help.html")));

    // No editor beside this program: F10 and a double click on a pane say so.
    w->DropFilesDrop({a});
    ASSERT_TRUE(hasKeyboard(*w));
    QTest::keyClick(w.get(), Qt::Key_F10);
    // The pane scrolls its contents, so mouse events must go to its viewport and not to the pane
    // itself.
    QTest::mouseDClick(w->SrcEnView->viewport(), Qt::LeftButton);
    const QString editorMissing = QStringLiteral("The picture editor %1 could not be started.")
                                      .arg(QDir::toNativeSeparators(ShippedFolder() + QStringLiteral("lumifix")));
    // The same text twice: once for F10 and once for the double click.
    EXPECT_EQ(prompts.errors, (QStringList{editorMissing, editorMissing}));
    EXPECT_TRUE(prompts.confirmations.isEmpty());
}

TEST_F(MainWindow, ViewerAboutBoxAndLogOpenFromTheirCommands)
{
    const QString a = photo(QStringLiteral("a.jpg"));
    const QString b = photo(QStringLiteral("b.jpg"), 160, 120, 2);
    auto w = openWindow();
    w->DropFilesDrop({a, b});
    // Picks the second file on purpose; a viewer that simply opened the first one would be found
    // out.
    w->PictureList->selectRow(1);
    ASSERT_EQ(w->currentPicture(), b);
    ASSERT_TRUE(hasKeyboard(*w));

    QString viewed;
    // Scheduled before the key press, because that call does not return until the dialog is
    // closed. The timer runs inside the dialog's own event loop, reads the path and closes it.
    whenModal([&](QWidget* modal) {
        auto* view = qobject_cast<TfrmView*>(modal);
        ASSERT_NE(view, nullptr);
        viewed = view->FSourcePath;
        view->reject();
    });
    QTest::keyClick(w.get(), Qt::Key_F8);
    EXPECT_EQ(viewed, b) << "the viewer opens on the current picture";

    bool about = false;
    whenModal([&](QWidget* modal) {
        about = qobject_cast<TfrmAbout*>(modal) != nullptr;
        modal->close();
    });
    QTest::mouseClick(w->plTop->lbAbout, Qt::LeftButton);
    EXPECT_TRUE(about);

    // A run records the written files; "Clean Logs" asks and empties the log.
    w->ActShowOutput->trigger();
    // No to the question at the end of the run; the Yes for cleaning is queued only after the run,
    // or this question would use it up.
    prompts.confirmAnswers = {false};
    w->ActStart->trigger();
    ASSERT_TRUE(w->batchController()->waitForFinished(30000));
    // One record for each of the two pictures written.
    EXPECT_EQ(w->logFile().Records().Count(), 2);
    prompts.confirmAnswers = {true};
    QTest::mouseClick(w->findChild<QWidget*>(QStringLiteral("tiCleanLog")), Qt::LeftButton);
    // last(), because the question from the end of the run was recorded before this one.
    EXPECT_EQ(prompts.confirmations.last(), QStringLiteral("Are you sure you want to clean logs?"));
    EXPECT_EQ(w->logFile().Records().Count(), 0);
}
