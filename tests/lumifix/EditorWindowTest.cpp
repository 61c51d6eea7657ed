/*
 * Drives a real editor window through its toolbar, mouse, keyboard and a few direct handler calls,
 * then checks the picture, selection, undo history, zoom and contrast panel that result. Tests
 * that need a picture save a generated one as PNG in a temporary directory and open an editor on
 * it, so loading from disk is part of their path. Dialogs are answered by ScriptedPrompts, which
 * also collects error messages, so nothing waits for a person. Undo results are judged by
 * comparing whole pictures with copies taken earlier. Tests that press shortcuts first wait for
 * the window to become active, because Qt matches window shortcuts only then.
 */
#include "EditorTestSupport.h"

#include "support/TestSupport.h"

#include <QAccessible>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <gtest/gtest.h>

using namespace lumifix;
using namespace lumifixtest;

namespace {

// A saved picture and an editor opened on it.
struct Opened {
    // Declared first so that it is destroyed last: members go in reverse order, so the editor
    // window is gone before its directory is removed.
    testsupport::TempDir dir;
    QImage original;
    QString path;
    // The prompts object belongs to the window inside, so editor.prompts may be used only while
    // that window lives.
    Editor editor;
    TfrmImageEditor& w() { return *editor.window; }
};

// Keeps the directory, the picture and the window together on the heap; the caller must hold the
// result for as long as it uses the window reference from w().
std::unique_ptr<Opened> openPicture(const QImage& picture)
{
    auto o = std::make_unique<Opened>();
    o->original = picture.convertToFormat(QImage::Format_ARGB32);
    o->path = o->dir.file(QStringLiteral("picture.png"));
    // PNG is lossless and keeps alpha, so later pixel comparisons can be exact. EXPECT is used
    // because gtest's ASSERT macros return without a value and cannot stand in a function that
    // returns one.
    EXPECT_TRUE(picture.save(o->path, "PNG"));
    o->editor = openEditor(o->path);
    return o;
}

// Mouse events must go to the scroll area's viewport, not to the view itself; positions given to
// drag() are therefore viewport pixels, which equal picture pixels only at scale 1 without
// scrolling.
QWidget* pictureArea(TfrmImageEditor& w)
{
    return w.ImgViewEdit->viewport();
}

} // namespace

// Pins the visible command set: texts, shortcuts and icons for each action, then the exact order
// in toolbar and menus. Adding, moving or renaming a command means changing the table and the
// strings below together.
TEST(EditorWindow, CommandTableCaptionsHintsAndOrder)
{
    auto o = openPicture(numberedPicture(40, 30));
    TfrmImageEditor& w = o->w();
    struct Row {
        const char* name;
        const char* caption;
        const char* hint;
        // Rows that leave this out expect an action without shortcuts, since an empty list joins
        // to an empty string.
        const char* keys = "";
    };
    // The row order plays no part in the checks. Actions are looked up by object name, and the
    // toolbar order is compared separately; actSaveAs, for instance, is in the File menu but not
    // on the toolbar.
    const Row rows[] = {
        {"actOpen", "Open", "Open", "Ctrl+O"},
        {"actSave", "Save", "Save", "Ctrl+S"},
        {"actSaveAs", "Save As", "Save As", "Ctrl+Shift+S"},
        {"actArrow", "Arrow", "Arrow"},
        {"actSelect", "Select", "Select"},
        {"actUndo", "Undo", "Undo", "Ctrl+Z"},
        {"actRedo", "Redo", "Redo", "Ctrl+Y, Ctrl+Shift+Z"},
        {"actCrop", "Crop", "Crop"},
        {"actCopy", "Copy", "Copy", "Ctrl+C"},
        {"actPaste", "Paste", "Paste", "Ctrl+V"},
        {"actRotate", "&Rotate 90 degrees", "Rotate 90 degrees right"},
        {"actVertical", "Flip &Vertical", "Flip Vertical"},
        {"actHorizontal", "Fip &Horizontal", "Fip Horizontal"},
        {"actAuto", "Au&to Contrast", "Auto Contrast"},
        {"actAdjust", "A&djust Contrast", "Adjust Contrast"},
        {"actOut", "Zoom &Out", "Zoom Out"},
        {"actIn", "Zoom &In", "Zoom In"},
        {"act100", "Zoom 100%", "Zoom 100%"},
        {"actFit", "&Fit to Window", "Fit to Window", "Ctrl+0"},
        {"actExit", "Exit", "Exit"},
    };
    QStringList toolbarNames;
    for (QAction* a : w.ToolBarMain->actions())
        toolbarNames << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    QStringList expectedOrder;
    for (const Row& r : rows) {
        auto* a = w.findChild<QAction*>(QString::fromLatin1(r.name));
        // ASSERT ends the test here, because the lines below would dereference a null action.
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromLatin1(r.caption));
        EXPECT_EQ(a->toolTip(), QString::fromLatin1(r.hint));
        // Commands are enabled from the start, even Undo and Crop with nothing to act on; other
        // tests check that they then leave the picture alone.
        EXPECT_TRUE(a->isEnabled()) << r.name;
        QStringList keys;
        for (const QKeySequence& k : a->shortcuts())
            keys << k.toString(QKeySequence::PortableText);
        // PortableText spells keys the same on every platform, so the expected strings do not
        // depend on where the test runs. Redo has two shortcuts, joined in their order.
        EXPECT_EQ(keys.join(QStringLiteral(", ")), QString::fromLatin1(r.keys)) << r.name;
        EXPECT_FALSE(a->icon().isNull()) << r.name;
        // An icon can be non-null and still draw nothing, for example when its image file cannot
        // be loaded, so it is also rendered at 24 pixels.
        EXPECT_FALSE(a->icon().pixmap(24, 24).isNull()) << r.name;
    }
    EXPECT_EQ(toolbarNames.join(QLatin1Char(' ')),
              QStringLiteral("actOpen actSave | actArrow actSelect actUndo actRedo | actCrop actCopy actPaste | actRotate actVertical "
                             "actHorizontal | actAuto actAdjust | actOut actIn act100 actFit | actExit"));

    // Folds each menu into one string, "title:names", with a bar for a separator, so a single
    // comparison covers titles, contents and order.
    QStringList menus;
    for (QAction* m : w.MenuM->actions()) {
        QStringList items;
        for (QAction* a : m->menu()->actions())
            items << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        menus << m->text() + QLatin1Char(':') + items.join(QLatin1Char(' '));
    }
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&File:actOpen actSave actSaveAs | actExit"),
                                  QStringLiteral("&Edit:actArrow actSelect actUndo actRedo | actCrop actCopy actPaste | "
                                                 "actRotate actVertical actHorizontal | actAuto actAdjust"),
                                  QStringLiteral("&View:actOut actIn act100 actFit")}));
}

TEST(EditorWindow, StartsWithThePictureAndItsPath)
{
    auto o = openPicture(numberedPicture(40, 30));
    TfrmImageEditor& w = o->w();
    EXPECT_FALSE(w.terminateRequested());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Image Editor"));
    EXPECT_EQ(w.size(), QSize(809, 608));
    for (const char* name : {"CoolBarEdit", "ToolBarMain", "ImgViewEdit", "sbMain", "MenuM", "pbMBG", "pbMT"})
        EXPECT_NE(w.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(w.sbMainText->text(), o->path);
    EXPECT_TRUE(samePixels(w.picture(), o->original));
    EXPECT_FALSE(w.history().canUndo());
    EXPECT_FALSE(w.isModified());
    EXPECT_TRUE(w.actArrow->isChecked());
    EXPECT_FALSE(w.actSelect->isChecked());
    EXPECT_FALSE(w.pbMBG->isVisible());
    // Zoom is counted in tenths: level 10 is scale 1.0.
    EXPECT_EQ(w.zoomLevel(), 10);
    EXPECT_FALSE(w.hasSelection());
    EXPECT_TRUE(o->editor.prompts->errors.isEmpty());
    // A screen reader names the view.
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(w.ImgViewEdit);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(QAccessible::Name), QStringLiteral("Picture"));
}

// Two outcomes are kept apart. An empty path or a path to no file asks for termination, while a
// file that exists but holds no picture gives a running editor with a null picture and no message.
TEST(EditorWindow, MissingFileEndsTheProgramUnreadableFileOpensEmpty)
{
    // With an Editor, the arrow reaches the window through its operator->, while the dot reaches
    // the scripted prompts.
    testsupport::TempDir dir;
    Editor none = openEditor(QString());
    EXPECT_TRUE(none->terminateRequested());
    Editor missing = openEditor(dir.file(QStringLiteral("nothing.png")));
    EXPECT_TRUE(missing->terminateRequested());

    const QString junk = dir.file(QStringLiteral("junk.png"));
    ASSERT_TRUE(testsupport::writeBytes(junk, QByteArray("this is no picture at all")));
    Editor unreadable = openEditor(junk);
    EXPECT_FALSE(unreadable->terminateRequested());
    EXPECT_TRUE(unreadable->picture().isNull());
    EXPECT_TRUE(unreadable.prompts->errors.isEmpty());
    // Every command stays usable on the empty picture.
    unreadable->actRotateExecute();
    // The handlers are called directly rather than through buttons; each has to cope with a null
    // picture, including OK on the contrast panel.
    unreadable->actAutoExecute();
    unreadable->actAdjustExecute();
    unreadable->btnOkClick();
    EXPECT_TRUE(unreadable->picture().isNull());
    EXPECT_TRUE(unreadable.prompts->errors.isEmpty()) << unreadable.prompts->errors.join('\n').toStdString();
}

TEST(EditorWindow, ProgramEndsAtOnceOnAMissingFileAndExitCloses)
{
    const QString program = QStringLiteral(ORVANE_BIN_DIR "/lumifix");
    // The program is a separate build target. GTEST_SKIP returns from the test, so without it the
    // Exit check at the end does not run either.
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "the lumifix program is not built";
    testsupport::TempDir dir;
    // A missing file gives no window and no message: the process just ends.
    EXPECT_EQ(testsupport::runTool(program, {dir.file(QStringLiteral("missing.jpg")), QStringLiteral("extra")}, nullptr,
                                   20000),
              0);

    auto o = openPicture(numberedPicture(20, 20));
    ASSERT_TRUE(o->w().isVisible());
    // Exit hides the window but the object stays alive, owned by o, so asking it for its
    // visibility afterwards is valid.
    clickTool(o->w(), o->w().actExit);
    EXPECT_FALSE(o->w().isVisible());
}

// Checks the way from viewport pixels to picture coordinates: add the scroll offset, divide by the
// scale, drop the fraction, order the edges and clamp to the picture.
TEST(EditorWindow, DraggingInSelectModeSelectsInPictureCoordinates)
{
    struct Case {
        const char* what;
        int ins;  // "Zoom In" clicks from scale 1
        int scrollX, scrollY;
        QPoint from, to;
        SelRect expected;
    };
    // In the last case five zoom steps give scale 1.5, so the start is ((20+40)/1.5, (30+30)/1.5)
    // = (40, 40) and the end is ((101+40)/1.5, (61+30)/1.5) = (94, 60.67), which becomes (94, 60).
    // At scale 2 the end (101, 61) gives (50.5, 30.5) and so (50, 30).
    const Case cases[] = {
        {"plain drag", 0, 0, 0, {10, 12}, {50, 40}, {10, 12, 50, 40}},
        {"drag up and left", 0, 0, 0, {50, 40}, {10, 12}, {10, 12, 50, 40}},
        {"leaving the picture is clamped", 0, 0, 0, {100, 80}, {900, 900}, {100, 80, 300, 200}},
        {"scale 2", 10, 0, 0, {20, 30}, {101, 61}, {10, 15, 50, 30}},
        {"scale 1.5 and scrolled", 5, 40, 30, {20, 30}, {101, 61}, {40, 40, 94, 60}},
    };
    for (const Case& c : cases) {
        auto o = openPicture(testsupport::makePhotoLike(300, 200));
        TfrmImageEditor& w = o->w();
        // A small window makes the enlarged picture overflow: at 1.5 it is 450 by 300, which
        // leaves room to scroll by 40 and 30. The events are processed so that the new layout is
        // in place before the scroll bars are set.
        w.resize(400, 300);
        QApplication::processEvents();
        for (int i = 0; i < c.ins; ++i)
            clickTool(w, w.actIn);
        w.ImgViewEdit->horizontalScrollBar()->setValue(c.scrollX);
        w.ImgViewEdit->verticalScrollBar()->setValue(c.scrollY);
        // A scroll bar silently limits a value to its range, so this confirms that the wanted
        // offset was really reached; otherwise the expected rectangles would not apply.
        ASSERT_EQ(w.ImgViewEdit->picturePosition(), QPoint(-c.scrollX, -c.scrollY)) << c.what;
        clickTool(w, w.actSelect);
        EXPECT_TRUE(w.isSelecting());
        drag(pictureArea(w), c.from, c.to);
        ASSERT_TRUE(w.hasSelection()) << c.what;
        EXPECT_EQ(w.selectionRect(), c.expected) << c.what;
        // Zooming and scrolling keep the picture coordinates.
        clickTool(w, w.act100);
        w.ImgViewEdit->horizontalScrollBar()->setValue(0);
        EXPECT_EQ(w.selectionRect(), c.expected) << c.what;
    }
}

// Covers the two ways a selection is dropped, by choosing Arrow and by pressing a button while
// Arrow is on, and the case in between where a click in Select mode leaves it alone.
TEST(EditorWindow, ArrowPressDropsSelectionAClickInSelectModeKeepsIt)
{
    auto o = openPicture(numberedPicture(120, 90));
    TfrmImageEditor& w = o->w();
    clickTool(w, w.actSelect);
    drag(pictureArea(w), {5, 5}, {60, 50});
    const SelRect r = w.selectionRect();
    ASSERT_TRUE(w.hasSelection());

    // A click without movement, outside the selection, changes nothing.
    QTest::mouseClick(pictureArea(w), Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_TRUE(w.hasSelection());
    EXPECT_EQ(w.selectionRect(), r);

    clickTool(w, w.actArrow);
    EXPECT_FALSE(w.hasSelection());
    EXPECT_FALSE(w.isSelecting());

    clickTool(w, w.actSelect);
    drag(pictureArea(w), {5, 5}, {60, 50});
    // setChecked does not emit triggered, so the command's own dropping of the selection is
    // bypassed and the press below has a selection left to drop.
    w.actArrow->setChecked(true);  // the tool changes without the command
    QTest::mousePress(pictureArea(w), Qt::RightButton, {}, QPoint(30, 30));
    EXPECT_FALSE(w.hasSelection()) << "any button in Arrow mode drops the selection";
}

// The steps build on each other, each starting from the rectangle the one before left behind, so
// their order matters.
TEST(EditorWindow, DraggingTheSelectionMovesItAndKeepsItInside)
{
    auto o = openPicture(numberedPicture(200, 150));
    TfrmImageEditor& w = o->w();
    clickTool(w, w.actSelect);
    drag(pictureArea(w), {20, 20}, {60, 50});
    ASSERT_EQ(w.selectionRect(), (SelRect{20, 20, 60, 50}));

    // Dragging inside moves the rectangle and does not start a new one.
    drag(pictureArea(w), {40, 35}, {50, 45});
    EXPECT_EQ(w.selectionRect(), (SelRect{30, 30, 70, 60}));
    EXPECT_FALSE(w.isSelecting());

    // Pushed past the left edge, that edge is clamped on its own.
    drag(pictureArea(w), {40, 40}, {0, 40});
    // The drag is 40 to the left, which would give left -10 and right 30. Only the left edge is
    // brought back to 0, so the width shrinks from 40 to 30 instead of the rectangle stopping
    // whole at the border.
    EXPECT_EQ(w.selectionRect(), (SelRect{0, 30, 30, 60}));

    // The bottom-right handle shrinks it no further than 10 pixels.
    drag(pictureArea(w), {30, 60}, {2, 31});
    // The drag grabs the corner at (30, 60) and would leave 2 by 1 pixels; the minimum of 10 puts
    // the corner at (10, 40) while the top left stays at (0, 30).
    EXPECT_EQ(w.selectionRect(), (SelRect{0, 30, 10, 40}));
}

// Calls the resize handler directly with fractional edges, which whole-pixel mouse drags at scale
// 1 cannot produce. An edge counts as outside only if its rounded value is, and as soon as one is
// outside all four are rounded, halves going to the even number.
TEST(EditorWindow, SelectionResizingRoundsAndClampsOnlyWhenAnEdgeLeavesThePicture)
{
    auto o = openPicture(numberedPicture(100, 80));
    TfrmImageEditor& w = o->w();
    struct Case {
        SelRect proposed, expected;
    };
    const Case cases[] = {
        {{10.4, 10.6, 50.2, 40.5}, {10.4, 10.6, 50.2, 40.5}},   // inside: left as proposed, not rounded
        {{-0.4, 10.6, 50.2, 40.5}, {-0.4, 10.6, 50.2, 40.5}},   // rounds to 0: nothing clamped
        {{-3.4, 10.6, 50.2, 40.5}, {0, 11, 50, 40}},            // left clamped: all edges whole
        {{60.5, 50.5, 100.6, 80.2}, {60, 50, 100, 80}},         // right rounds past the width
        {{60.5, 50.5, 99.5, 80.5}, {60.5, 50.5, 99.5, 80.5}},   // halves to even: 100 and 80 are not past
        {{-20, -20, 130, 99}, {0, 0, 100, 80}},
    };
    for (const Case& c : cases) {
        SelRect r = c.proposed;
        // The second argument is both input and output: it carries the proposed rectangle in and
        // the allowed one out. The first is an empty rectangle here.
        w.SelectionResizing(SelRect{}, r);
        EXPECT_EQ(r, c.expected) << c.proposed.left << " " << c.proposed.top << " " << c.proposed.right;
    }
}

TEST(EditorWindow, CropTakesTheRoundedSelection)
{
    const QImage src = numberedPicture(120, 90);
    auto o = openPicture(src);
    TfrmImageEditor& w = o->w();
    clickTool(w, w.actSelect);
    drag(pictureArea(w), {7, 9}, {47, 39});
    clickTool(w, w.actCrop);
    // The right and bottom edges are exclusive: 47 - 7 = 40 wide and 39 - 9 = 30 high.
    EXPECT_TRUE(samePixels(w.picture(), src.copy(7, 9, 40, 30)));
    EXPECT_FALSE(w.hasSelection());
    // Crop without a selection does nothing.
    clickTool(w, w.actCrop);
    EXPECT_EQ(w.picture().size(), QSize(40, 30));

    // A drag back onto its starting point selects nothing; crop then empties the picture.
    drag(pictureArea(w), {10, 10}, {10, 10});
    ASSERT_TRUE(w.hasSelection());
    EXPECT_EQ(w.selectionRect(), (SelRect{10, 10, 10, 10}));
    clickTool(w, w.actCrop);
    EXPECT_TRUE(w.picture().isNull());
}

// Mixes five kinds of change over 25 steps and walks the whole history back and forth, comparing
// complete pictures. This catches a step that restores the wrong size or the wrong pixels, which
// counting steps would miss.
TEST(EditorWindow, CtrlZAndCtrlYStepThroughTwentyFiveChanges)
{
    const QImage src = numberedPicture(60, 40);
    auto o = openPicture(src);
    TfrmImageEditor& w = o->w();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, testsupport::kWindowWaitMs));
    QImage patch(6, 5, QImage::Format_ARGB32);
    patch.fill(qRgba(250, 10, 10, 255));
    QGuiApplication::clipboard()->setImage(patch);
    // Sends the key with Ctrl to the window, so the shortcut is exercised and not the toolbar
    // button.
    const auto keys = [&](Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(&w, key, Qt::ControlModifier);
    };

    // states[n] is the picture after n changes, with the untouched source at 0, so 25 changes make
    // 26 entries.
    std::vector<QImage> states{src};
    for (int i = 0; i < 25; ++i) {
        switch (i % 5) {
        case 0: clickTool(w, w.actRotate); break;
        case 1:  // paste at a corner of a selection
            clickTool(w, w.actSelect);
            drag(pictureArea(w), {i, i / 2}, {i + 4, i / 2 + 4});
            keys(Qt::Key_V);
            // Arrow drops the selection. If it stayed, the next drag might start inside it and
            // move it instead of drawing a new one.
            clickTool(w, w.actArrow);
            break;
        case 2: clickTool(w, w.actHorizontal); break;
        case 3:  // crop a pixel off every side
            clickTool(w, w.actSelect);
            // Selecting from (1, 1) to (width - 1, height - 1) leaves a picture two pixels smaller
            // each way. Sizes are read from the current picture because turns swap them.
            drag(pictureArea(w), {1, 1}, {w.picture().width() - 1, w.picture().height() - 1});
            clickTool(w, w.actCrop);
            clickTool(w, w.actArrow);
            break;
        case 4: clickTool(w, w.actVertical); break;
        }
        // Every change must alter the picture, otherwise two neighbouring states would be equal
        // and an undo that did nothing would pass unnoticed.
        ASSERT_FALSE(samePixels(w.picture(), states.back())) << "change " << i;
        states.push_back(w.picture().copy());
    }
    ASSERT_TRUE(o->editor.prompts->errors.isEmpty()) << o->editor.prompts->errors.join('\n').toStdString();
    for (int i = 25; i > 0; --i) {
        keys(Qt::Key_Z);
        ASSERT_TRUE(samePixels(w.picture(), states[size_t(i - 1)])) << "undo to " << i - 1;
    }
    // One undo past the beginning must be harmless, as must one redo past the end further down.
    keys(Qt::Key_Z);
    EXPECT_TRUE(samePixels(w.picture(), src)) << "nothing more to undo";
    for (int i = 1; i <= 25; ++i) {
        keys(Qt::Key_Y);
        ASSERT_TRUE(samePixels(w.picture(), states[size_t(i)])) << "redo to " << i;
    }
    keys(Qt::Key_Y);
    EXPECT_TRUE(samePixels(w.picture(), states[25]));

    // A change after undoing drops what could have been redone.
    keys(Qt::Key_Z, 3);
    clickTool(w, w.actRotate);
    const QImage changed = w.picture().copy();
    keys(Qt::Key_Y);
    EXPECT_TRUE(samePixels(w.picture(), changed));
    keys(Qt::Key_Z);
    EXPECT_TRUE(samePixels(w.picture(), states[22]));
    // Copy changes nothing, so it is no step.
    clickTool(w, w.actCopy);
    keys(Qt::Key_Z);
    EXPECT_TRUE(samePixels(w.picture(), states[21]));
}

// The selection keeps its numbers and is not turned with the picture. Its rectangle from (5, 5) to
// (25, 20) fits both the 50 by 30 picture and the turned 30 by 50 one.
TEST(EditorWindow, RotateAndFlipsWorkOnTheDisplayedPictureAndKeepTheSelection)
{
    const QImage src = numberedPicture(50, 30);
    auto o = openPicture(src);
    TfrmImageEditor& w = o->w();
    clickTool(w, w.actSelect);
    drag(pictureArea(w), {5, 5}, {25, 20});
    const SelRect sel = w.selectionRect();
    clickTool(w, w.actRotate);
    EXPECT_TRUE(samePixels(w.picture(), rotatedClockwise(src)));
    EXPECT_EQ(w.selectionRect(), sel);
    // Three more turns complete the circle, and each pair of flips cancels itself, so the source
    // must come back exactly.
    for (int i = 0; i < 3; ++i)
        clickTool(w, w.actRotate);
    clickTool(w, w.actVertical);
    clickTool(w, w.actVertical);
    clickTool(w, w.actHorizontal);
    clickTool(w, w.actHorizontal);
    EXPECT_TRUE(samePixels(w.picture(), src));
    // Four turns and four flips. Each is undone by its inverse operation, so the history needs to
    // store no picture data for them.
    EXPECT_EQ(w.history().undoSteps(), 8);
    EXPECT_EQ(w.history().bytes(), 0u) << "turns and flips keep no pixels";
}

// Walks from level 10 up to the limit of 20 and down to the limit of 2, clicking once more at both
// ends to show that the level stays put.
TEST(EditorWindow, ZoomInEnlargesZoomOutReducesWithinTwoAndTwenty)
{
    auto o = openPicture(numberedPicture(40, 30));
    TfrmImageEditor& w = o->w();
    for (int i = 0; i < 10; ++i)
        clickTool(w, w.actIn);
    EXPECT_EQ(w.zoomLevel(), 20);
    EXPECT_FLOAT_EQ(w.ImgViewEdit->scale(), 2.0f);
    clickTool(w, w.actIn);
    EXPECT_EQ(w.zoomLevel(), 20);
    clickTool(w, w.act100);
    EXPECT_EQ(w.zoomLevel(), 10);
    EXPECT_FLOAT_EQ(w.ImgViewEdit->scale(), 1.0f);
    for (int i = 0; i < 8; ++i)
        clickTool(w, w.actOut);
    EXPECT_EQ(w.zoomLevel(), 2);
    EXPECT_FLOAT_EQ(w.ImgViewEdit->scale(), 0.2f);
    clickTool(w, w.actOut);
    EXPECT_EQ(w.zoomLevel(), 2);
    clickTool(w, w.act100);
    EXPECT_FLOAT_EQ(w.ImgViewEdit->scale(), 1.0f);
    // The magnifier with the plus sign is the command that enlarges.
    const auto drawn = [](const QIcon& icon) { return icon.pixmap(24, 24).toImage(); };
    // QIcon has no comparison of its own, so both icons are rendered at the same size and their
    // pixels compared.
    EXPECT_EQ(drawn(w.actIn->icon()), drawn(QIcon(QStringLiteral(":/lumifix/icons/zoomin.svg"))));
    EXPECT_EQ(drawn(w.actOut->icon()), drawn(QIcon(QStringLiteral(":/lumifix/icons/zoomout.svg"))));
}

// The picture is wide enough that its width decides the scale: a view of roughly 800 pixels over
// 2300 gives about 0.35, which lies between two tenths as the zoom checks below need.
TEST(EditorWindow, FitToWindowShowsTheWholePictureAndZoomGoesOnByTenths)
{
    auto o = openPicture(numberedPicture(2300, 700, false));
    TfrmImageEditor& w = o->w();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, testsupport::kWindowWaitMs));
    const QSize area = w.ImgViewEdit->viewport()->size();
    QTest::keyClick(&w, Qt::Key_0, Qt::ControlModifier);
    const float scale = w.ImgViewEdit->scale();
    // Truncating to whole pixels may lose up to one, hence the allowance of one pixel when
    // checking that the width is filled.
    const int shownW = int(2300 * double(scale)), shownH = int(700 * double(scale));
    EXPECT_LE(shownW, area.width());
    EXPECT_LE(shownH, area.height());
    EXPECT_GE(shownW, area.width() - 1) << "the width fills the view";
    EXPECT_EQ(w.ImgViewEdit->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(w.ImgViewEdit->verticalScrollBar()->maximum(), 0);

    // From a scale between tenths, Zoom In goes to the tenth above, Zoom Out to the one below.
    ASSERT_LT(scale, 0.4f);
    ASSERT_GT(scale, 0.3f);
    clickTool(w, w.actIn);
    EXPECT_FLOAT_EQ(w.ImgViewEdit->scale(), 0.4f);
    QTest::keyClick(&w, Qt::Key_0, Qt::ControlModifier);
    clickTool(w, w.actOut);
    EXPECT_FLOAT_EQ(w.ImgViewEdit->scale(), 0.3f);
    // The level follows the new scale: 0.3 is level 3, so zooming continues on whole tenths after
    // a fit.
    EXPECT_EQ(w.zoomLevel(), 3);

    // A small picture is enlarged no further than the zoom goes.
    auto small = openPicture(numberedPicture(40, 30));
    clickTool(small->w(), small->w().actFit);
    EXPECT_FLOAT_EQ(small->w().ImgViewEdit->scale(), 2.0f);
    EXPECT_EQ(small->w().zoomLevel(), 20);
}

TEST(EditorWindow, ViewDrawsThePictureTopLeftWithNearestNeighbour)
{
    QImage src(4, 2, QImage::Format_ARGB32);
    src.fill(qRgb(255, 0, 0));
    src.setPixel(1, 0, qRgb(0, 0, 255));
    auto o = openPicture(src);
    TfrmImageEditor& w = o->w();
    // Ten steps double the scale, so each picture pixel becomes a 2 by 2 block. Smooth scaling
    // would mix red and blue at the block edges and fail the exact colours below.
    for (int i = 0; i < 10; ++i)
        clickTool(w, w.actIn);
    const QImage shot = pictureArea(w)->grab().toImage();
    // Scale 2: picture pixel (1, 0) covers view pixels 2..3 x 0..1, sharp.
    EXPECT_EQ(shot.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(shot.pixel(3, 1), qRgb(0, 0, 255));
    EXPECT_EQ(shot.pixel(4, 1), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(1, 1), qRgb(255, 0, 0));
    // Beyond the picture the workspace background shows.
    EXPECT_EQ(shot.pixel(40, 40), w.ImgViewEdit->palette().color(QPalette::Dark).rgb());

    // Under transparent parts a checkerboard shows instead.
    QImage clear(40, 30, QImage::Format_ARGB32);
    clear.fill(qRgba(255, 0, 0, 0));
    // Sets the view's bitmap directly, without going through the editor's own picture; only the
    // drawing is under test here.
    w.ImgViewEdit->setBitmap(clear);
    clickTool(w, w.act100);
    const QImage checker = pictureArea(w)->grab().toImage();
    // The squares alternate in both directions: moving 8 to the right changes the shade, and
    // moving 8 down as well brings the first shade back. At x = 45 the 40 pixel wide picture has
    // ended, so the background shows.
    EXPECT_EQ(checker.pixel(2, 2), qRgb(204, 204, 204));
    EXPECT_EQ(checker.pixel(10, 2), qRgb(255, 255, 255));
    EXPECT_EQ(checker.pixel(10, 10), qRgb(204, 204, 204));
    EXPECT_EQ(checker.pixel(45, 10), w.ImgViewEdit->palette().color(QPalette::Dark).rgb());
}

TEST(EditorWindow, SelectionFrameIsDashedWhiteAndBlackWithHandles)
{
    QImage src(200, 150, QImage::Format_ARGB32);
    src.fill(qRgb(0, 160, 0));
    auto o = openPicture(src);
    TfrmImageEditor& w = o->w();
    clickTool(w, w.actSelect);
    drag(pictureArea(w), {20, 20}, {120, 100});
    const QImage shot = pictureArea(w)->grab().toImage();
    // Along the top edge, away from the handles: runs of two white and two black.
    int white = 0, black = 0, other = 0;
    for (int x = 30; x < 60; ++x) {
        const QRgb p = shot.pixel(x, 20) & 0xFFFFFF;
        white += p == 0xFFFFFF;
        black += p == 0;
        other += p != 0xFFFFFF && p != 0;
    }
    EXPECT_EQ(other, 0);
    // Thirty pixels hold seven full dash periods of four plus two more pixels. Depending on where
    // the dashes start, those two are both white, both black or one of each, so either count lies
    // between 14 and 16.
    EXPECT_NEAR(white, 15, 1);
    EXPECT_NEAR(black, 15, 1);
    // A handle at the middle of the right edge: white inside a black frame.
    EXPECT_EQ(shot.pixel(119, 60) & 0xFFFFFF, 0xFFFFFFu);
    // The handle is centred on (120, 60), the middle of the right edge. Its black border is
    // exactly handleRadius away, and one pixel further the picture shows again.
    EXPECT_EQ(shot.pixel(120 + SelectionLayer::handleRadius, 60) & 0xFFFFFF, 0u);
    EXPECT_EQ(shot.pixel(120 + SelectionLayer::handleRadius + 1, 60) & 0xFFFFFF, qRgb(0, 160, 0) & 0xFFFFFF);
    // Inside the selection the picture is untouched.
    EXPECT_EQ(shot.pixel(70, 50) & 0xFFFFFF, qRgb(0, 160, 0) & 0xFFFFFF);
}

TEST(AdjustPanel, OpensAtNeutralPositionsAndOkMakesThePictureOpaque)
{
    const QImage src = numberedPicture(60, 40);
    auto o = openPicture(src);
    TfrmImageEditor& w = o->w();
    clickTool(w, w.actAdjust);
    ASSERT_TRUE(w.pbMBG->isVisible());
    EXPECT_EQ(w.pbMBG->size(), QSize(241, 169));
    EXPECT_TRUE(w.ImgViewEdit->viewport()->geometry().contains(w.pbMBG->geometry()));
    EXPECT_EQ(w.TrackBar1->value(), 0);
    EXPECT_EQ(w.TrackBar2->value(), 0);
    // Gamma is kept in hundredths, so slider position 100 is gamma 1, shown as "1" in the field.
    EXPECT_EQ(w.TrackBar3->value(), 100);
    EXPECT_EQ(w.gammaPos(), 100.0);
    EXPECT_EQ(w.Edit3->text(), QStringLiteral("1"));
    EXPECT_EQ(w.pbMT->text(), QStringLiteral("Adjust Contrast"));
    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    EXPECT_FALSE(w.pbMBG->isVisible());
    // Even with neutral sliders OK rewrites the picture, as the adjustment sets alpha to 255. The
    // expected picture is the source with its alpha bits filled in and its colours unchanged.
    QImage opaque = src.copy();
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            opaque.setPixel(x, y, opaque.pixel(x, y) | 0xFF000000u);
    EXPECT_TRUE(samePixels(w.picture(), opaque));
    clickTool(w, w.actUndo);
    EXPECT_TRUE(samePixels(w.picture(), src));
}

// Enter in one field reads all three. Contrast and brightness take whole numbers, and text that is
// not one counts as 0, so "2.5" gives brightness 0. Gamma is multiplied by 100 and limited to 500,
// so "9" becomes 900, then 500, shown as "5". The fields are then rewritten with the accepted
// values.
TEST(AdjustPanel, TypedValuesAreReadAllAtOnceOnEnter)
{
    auto o = openPicture(numberedPicture(30, 20));
    TfrmImageEditor& w = o->w();
    clickTool(w, w.actAdjust);
    struct Case {
        const char *contrast, *brightness, *gamma;
        int c, b, g;
        const char* gammaShown;
    };
    const Case cases[] = {
        {"150", "0", "1", 100, 0, 100, "1"},
        {"abc", "-30", "2.5", 0, -30, 250, "2.5"},
        {"-250", "2.5", "0.05", -100, 0, 5, "0.05"},
        {"12", "99", "x", 12, 99, 0, "0"},
        {"0", "0", "0.125", 0, 0, 12, "0.12"},  // 12.5 rounds to the even 12
        {"0", "0", "9", 0, 0, 500, "5"},
    };
    for (const Case& c : cases) {
        w.Edit1->setText(QString::fromLatin1(c.contrast));
        w.Edit2->setText(QString::fromLatin1(c.brightness));
        w.Edit3->clear();
        QTest::keyClicks(w.Edit3, QString::fromLatin1(c.gamma));
        QTest::keyClick(w.Edit3, Qt::Key_Return);
        EXPECT_EQ(w.TrackBar1->value(), c.c) << c.contrast;
        EXPECT_EQ(w.TrackBar2->value(), c.b) << c.brightness;
        EXPECT_EQ(w.TrackBar3->value(), c.g) << c.gamma;
        EXPECT_EQ(w.contrastPos(), c.c);
        EXPECT_EQ(w.Edit1->text(), QString::number(c.c));
        EXPECT_EQ(w.Edit3->text(), QString::fromLatin1(c.gammaShown));
    }
    // Other keys do nothing.
    w.Edit1->setText(QStringLiteral("40"));
    QTest::keyClick(w.Edit1, Qt::Key_Tab);
    // The table's last row left contrast at 0, so a Tab that read the field would show up as 40
    // here.
    EXPECT_EQ(w.TrackBar1->value(), 0);
}

TEST(AdjustPanel, PreviewStartsFromTheSourceCancelRestoresItOtherCommandsTakeIt)
{
    QImage src(20, 10, QImage::Format_ARGB32);
    src.fill(qRgba(128, 64, 200, 90));
    auto o = openPicture(src);
    TfrmImageEditor& w = o->w();
    clickTool(w, w.actAdjust);

    // Goes to gamma 0 first on purpose: a white picture stays white under any gamma, so the values
    // that follow can only come out right if each preview is computed from the source.
    w.TrackBar3->setValue(0);  // gamma 0: white
    EXPECT_EQ(w.picture().pixel(3, 3), qRgba(255, 255, 255, 255));
    w.TrackBar3->setValue(500);
    // Channels follow 255 * (v / 255) ^ gamma. For 128 and gamma 5 that is about 8.1, so 8; for
    // gamma 2 it is about 64.3, so 64.
    EXPECT_EQ(qRed(w.picture().pixel(3, 3)), 8);
    w.TrackBar3->setValue(200);
    EXPECT_EQ(qRed(w.picture().pixel(3, 3)), 64);
    w.TrackBar1->setValue(-100);
    EXPECT_EQ(w.picture().pixel(0, 0), qRgba(64, 64, 64, 255)) << "contrast -100 gives 128, gamma 2 then 64";
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(w.pbMBG->isVisible());
    EXPECT_TRUE(samePixels(w.picture(), src));
    EXPECT_FALSE(w.history().canUndo()) << "a cancelled panel leaves no step";

    // Undo with the panel open is the panel's Cancel.
    clickTool(w, w.actAdjust);
    w.TrackBar3->setValue(300);
    clickTool(w, w.actUndo);
    EXPECT_FALSE(w.pbMBG->isVisible());
    EXPECT_TRUE(samePixels(w.picture(), src));

    // Another command takes the preview as it stands, as one step.
    clickTool(w, w.actAdjust);
    w.TrackBar3->setValue(200);
    const QImage preview = w.picture().copy();
    clickTool(w, w.actRotate);
    EXPECT_FALSE(w.pbMBG->isVisible());
    EXPECT_TRUE(samePixels(w.picture(), rotatedClockwise(preview)));
    clickTool(w, w.actUndo);
    EXPECT_TRUE(samePixels(w.picture(), preview));
    // The preview and the rotation are two separate steps, so the second Undo is what leads from
    // the preview back to the source.
    clickTool(w, w.actUndo);
    EXPECT_TRUE(samePixels(w.picture(), src));

    // Choosing Adjust Contrast again while open goes on from the current preview.
    clickTool(w, w.actAdjust);
    w.TrackBar3->setValue(200);
    clickTool(w, w.actAdjust);
    // Choosing the command again must not restore the source. The later single Undo after OK goes
    // straight back to the source, so both rounds of the panel form one step.
    EXPECT_TRUE(samePixels(w.picture(), preview));
    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    EXPECT_TRUE(samePixels(w.picture(), preview));
    clickTool(w, w.actUndo);
    EXPECT_TRUE(samePixels(w.picture(), src));
    clickTool(w, w.actRedo);
    EXPECT_TRUE(samePixels(w.picture(), preview));

    // Reopening resets the sliders; gamma stays where it was in the field until moved.
    clickTool(w, w.actAdjust);
    EXPECT_EQ(w.TrackBar1->value(), 0);
    EXPECT_EQ(w.TrackBar3->value(), 100);
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("0"));
}

// The panel must follow the pointer's global position, because the strip moves along with the
// panel and local positions shift under it.
TEST(AdjustPanel, TitleStripDragsThePanel)
{
    auto o = openPicture(numberedPicture(30, 20));
    TfrmImageEditor& w = o->w();
    clickTool(w, w.actAdjust);
    const QPoint before = w.pbMBG->pos();
    QWidget* strip = w.pbMT;
    const QPoint start = strip->mapToGlobal(QPoint(50, 8));
    sendMouse(strip, QEvent::MouseButtonPress, {50, 8}, Qt::LeftButton, Qt::LeftButton, start);
    sendMouse(strip, QEvent::MouseMove, {30, 0}, Qt::NoButton, Qt::LeftButton, start + QPoint(-20, -8));
    // Offsets are measured from the press, not from the previous move. The panel ends at (-30,
    // -20); adding up both offsets would put it at (-50, -28).
    sendMouse(strip, QEvent::MouseMove, {20, -12}, Qt::NoButton, Qt::LeftButton, start + QPoint(-30, -20));
    sendMouse(strip, QEvent::MouseButtonRelease, {20, -12}, Qt::LeftButton, Qt::NoButton, start + QPoint(-30, -20));
    EXPECT_EQ(w.pbMBG->pos(), before + QPoint(-30, -20));
    // Moves without the button held leave it where it is.
    sendMouse(strip, QEvent::MouseMove, {0, 0}, Qt::NoButton, Qt::NoButton, start + QPoint(100, 100));
    EXPECT_EQ(w.pbMBG->pos(), before + QPoint(-30, -20));
}

// Each channel is stretched on its own. Red runs from 10 to 20 and becomes 0 to 255, while green
// and blue already span the full range; one common range of 0 to 255 would leave red as it was.
// Alpha 40 becomes 255, and Undo brings it back.
TEST(AutoContrastCommand, StretchesTheDisplayedPictureAndTakesASnapshot)
{
    QImage src(2, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgba(10, 0, 0, 40));
    src.setPixel(1, 0, qRgba(20, 255, 255, 40));
    auto o = openPicture(src);
    TfrmImageEditor& w = o->w();
    clickTool(w, w.actAuto);
    EXPECT_EQ(w.picture().pixel(0, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(w.picture().pixel(1, 0), qRgba(255, 255, 255, 255));
    clickTool(w, w.actUndo);
    EXPECT_TRUE(samePixels(w.picture(), src));
}
