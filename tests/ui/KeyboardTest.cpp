// The window used from the keyboard: the task pane's commands, their keys
// and tool tips, the picture list's keys and menu, and what a screen reader
// is told.
#include "MainTestSupport.h"
#include "ProcessTestSupport.h"

#include "orvane/ui/uLog.h"
#include "orvane/ui/uSelDir.h"
#include "orvane/ui/uView.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>

using namespace orvane;
using namespace maintest;

namespace {

// The accessible name a screen reader gets for the widget.
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QStringList taskItemNames(TfrmMain& w)
{
    QStringList names;
    for (TaskGroup* group : w.tpMain->groups())
        for (TaskItem* item : group->items())
            names << item->objectName();
    return names;
}

TaskItem* taskItem(TfrmMain& w, const char* name)
{
    return w.tpMain->findChild<TaskItem*>(QString::fromLatin1(name));
}

// A key pressed where the keyboard is now: the focused widget, else the active window.
void press(QKeyCombination key)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(target, nullptr) << "no window has the keyboard";
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

void press(Qt::Key key, int times = 1)
{
    for (int i = 0; i < times; ++i)
        press(QKeyCombination(key));
}

void type(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// Closes the dialog when the answering code is done or has given up on a
// failed check, so a test never waits on a dialog left open.
class CloseWhenDone {
public:
    explicit CloseWhenDone(QWidget* dialog) : m_dialog(dialog) {}
    ~CloseWhenDone()
    {
        if (m_dialog && m_dialog->isVisible())
            m_dialog->close();
    }

private:
    QPointer<QWidget> m_dialog;
};

// Presses Tab until the widget has the focus, as a user does; false when
// a whole round of the window never reaches it.
bool tabTo(QWidget* target, int most = 150)
{
    for (int i = 0; i < most && QApplication::focusWidget() != target; ++i)
        press(Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

} // namespace

class Keyboard : public MainTest {};

TEST_F(Keyboard, TabReachesEveryTaskPaneCommandAndEnterOrSpaceRunsIt)
{
    auto w = openWindow();
    // The keyboard starts where the work starts: at "Open Files".
    EXPECT_EQ(QApplication::focusWidget(), taskItem(*w, "tiOpenFiles"));
    w->DropFilesDrop({photo(QStringLiteral("a.jpg")), photo(QStringLiteral("b.jpg"), 160, 120, 2)});
    ASSERT_TRUE(hasKeyboard(*w));

    // Tab walks the whole window; every command of the task pane is on the way.
    QStringList reached;
    w->PictureList->setFocus();
    for (int i = 0; i < 120; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (auto* item = qobject_cast<TaskItem*>(QApplication::focusWidget()))
            if (!reached.contains(item->objectName()))
                reached << item->objectName();
    }
    EXPECT_EQ(reached.size(), 13);
    EXPECT_EQ(reached.size(), taskItemNames(*w).size());
    for (const QString& name : taskItemNames(*w))
        EXPECT_TRUE(reached.contains(name)) << name.toStdString();

    // Enter and Space run the command of the focused item.
    struct Case {
        const char* item;
        Qt::Key key;
        QWidget* page;
    };
    const Case cases[] = {
        {"tiResize", Qt::Key_Return, w->spResize},
        {"tiRename", Qt::Key_Space, w->spRename},
        {"tiOutput", Qt::Key_Enter, w->spOutput},
        {"tiPicturesList", Qt::Key_Space, w->spPicList},
        {"tiWatermark", Qt::Key_Return, w->spWatermark},
    };
    for (const Case& c : cases) {
        TaskItem* item = taskItem(*w, c.item);
        ASSERT_NE(item, nullptr) << c.item;
        item->setFocus();
        ASSERT_TRUE(item->hasFocus()) << c.item;
        QTest::keyClick(item, c.key);
        EXPECT_EQ(w->plOption->currentWidget(), c.page) << c.item;
    }

    // A command that is off cannot be run from its item either.
    prompts.confirmAnswers = {true};
    taskItem(*w, "tiRemoveAll")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(w->pictureList().count(), 0);
    EXPECT_FALSE(taskItem(*w, "tiRemoveSel")->isEnabled());
    EXPECT_EQ(taskItem(*w, "tiRemoveSel")->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    ASSERT_EQ(prompts.confirmations.size(), 1);
    taskItem(*w, "tiRemoveSel")->click();
    taskItem(*w, "tiRemoveAll")->click();
    EXPECT_EQ(prompts.confirmations.size(), 1) << "Remove All is off with the list empty";
}

TEST_F(Keyboard, TooltipsNameTheKeysAndTheKeysWork)
{
    auto w = openWindow();
    // The tool tips of the task pane, the buttons and the help link.
    const std::pair<QWidget*, const char*> tips[] = {
        {taskItem(*w, "tiOpenFiles"), "Open Files (Ctrl+O)"},
        {taskItem(*w, "tiSelectFolder"), "Select a Folder (Ctrl+Shift+O)"},
        {taskItem(*w, "tiPicturesList"), "Pictures List"},
        {taskItem(*w, "tiRemoveSel"), "Remove Selected (Del)"},
        {taskItem(*w, "tiRemoveAll"), "Remove All (Ctrl+Shift+Del)"},
        {taskItem(*w, "tiStart"), "Start Process (F9)"},
        {taskItem(*w, "tiEditor"), "Picture Editor (F10)"},
        {taskItem(*w, "tiViewLog"), "View Logs (Ctrl+L)"},
        {taskItem(*w, "tiResize"), "Resize Pictures"},
        {w->btnPreview, "Preview (F5)"},
        {w->btnStart, "Start Process (F9)"},
        {w->plTop->lbTutorial, "Tutorial (F1)"},
    };
    for (const auto& [widget, tip] : tips) {
        ASSERT_NE(widget, nullptr) << tip;
        EXPECT_EQ(widget->toolTip(), QString::fromLatin1(tip));
    }

    const QString a = photo(QStringLiteral("a.jpg"));
    w->DropFilesDrop({a, photo(QStringLiteral("b.jpg"), 160, 120, 2)});
    ASSERT_TRUE(hasKeyboard(*w));

    // Each key opens its window; the window is closed from the keyboard too.
    struct Case {
        QKeyCombination key;
        const char* opens;
    };
    const Case cases[] = {
        {Qt::CTRL | Qt::SHIFT | Qt::Key_O, "orvane::TfrmSelDir"},
        {QKeyCombination(Qt::Key_F5), "orvane::TfrmView"},
        {QKeyCombination(Qt::Key_F8), "orvane::TfrmView"},
        {Qt::CTRL | Qt::Key_L, "orvane::TFoLog"},
    };
    for (const Case& c : cases) {
        QString opened;
        whenModal([&](QWidget* modal) {
            opened = QString::fromLatin1(modal->metaObject()->className());
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        w->spResize->cbResize->setFocus();  // wherever the focus is in the window
        QTest::keyClick(QApplication::focusWidget(), c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(opened, QString::fromLatin1(c.opens)) << QKeySequence(c.key).toString().toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_TRUE(hasKeyboard(*w));
    }
    EXPECT_EQ(w->pictureList().count(), 2) << "Escape in the folder dialog changed nothing";

    // Ctrl+Shift+Delete asks before emptying the list, from anywhere in the window.
    prompts.confirmAnswers = {false};
    QTest::keyClick(w->spResize->cbResize, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(prompts.confirmations, QStringList{QStringLiteral("Are you sure you want to remove these pictures?")});
    // Delete alone removes pictures only where they are chosen, not from a check box.
    w->ActShowResize->trigger();
    w->spResize->cbResize->setFocus();
    QTest::keyClick(w->spResize->cbResize, Qt::Key_Delete);
    EXPECT_EQ(w->pictureList().count(), 2);
    EXPECT_EQ(w->plOption->currentWidget(), w->spResize);
}

TEST_F(Keyboard, ThePictureListsKeysAndMenu)
{
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << photo(QStringLiteral("p%1.jpg").arg(i), 80, 60, unsigned(i + 1));
    auto w = openWindow();
    w->DropFilesDrop(files);
    ASSERT_TRUE(hasKeyboard(*w));
    w->PictureList->setFocus();
    QTest::keyClick(w->PictureList, Qt::Key_Right);  // the table's own cursor moves into a fact column

    QTest::keyClick(w->PictureList, Qt::Key_End);
    EXPECT_EQ(w->currentPicture(), files[4]);
    EXPECT_EQ(w->PictureList->selectionModel()->selectedRows().size(), 1);
    QTest::keyClick(w->PictureList, Qt::Key_Home);
    EXPECT_EQ(w->currentPicture(), files[0]);
    EXPECT_EQ(w->SrcEnView->picture().size(), QSize(80, 60));
    QTest::keyClick(w->PictureList, Qt::Key_Down);
    QTest::keyClick(w->PictureList, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(w->PictureList->selectionModel()->selectedRows().size(), 4);
    QTest::keyClick(w->PictureList, Qt::Key_Home);

    // Delete removes the chosen picture; Tab then leaves the list at once.
    QTest::keyClick(w->PictureList, Qt::Key_Delete);
    EXPECT_EQ(w->pictureList().count(), 4);
    EXPECT_EQ(w->pictureList().entry(0).path, files[1]);
    QTest::keyClick(w->PictureList, Qt::Key_Tab);
    EXPECT_FALSE(w->PictureList->hasFocus());

    // The menu key opens the list's menu; it reaches the editor, the folder and removing.
    w->PictureList->setFocus();
    QTest::keyClick(w->PictureList, Qt::Key_End);
    UrlCatcher desktop({QStringLiteral("file")});
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        const Qt::Key key = mods == Qt::NoModifier ? Qt::Key_Menu : Qt::Key_F10;
        QTest::keyClick(w->PictureList, key, mods);
        ASSERT_TRUE(waitFor([&] { return w->pMenuList->isVisible(); })) << int(key);
        QStringList enabled;
        for (QAction* a : w->pMenuList->actions())
            if (!a->isSeparator() && a->isEnabled())
                enabled << a->text();
        for (const char* entry : {"Edit Picture", "Show in Folder", "Remove Selected"})
            EXPECT_TRUE(enabled.contains(QLatin1String(entry))) << entry;
        // Down to "Show in Folder" and Enter.
        const QList<QAction*> entries = w->pMenuList->actions();
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [](QAction* a) { return a->text() == QStringLiteral("Show in Folder"); });
        ASSERT_NE(at, entries.end());
        w->pMenuList->setActiveAction(*at);
        QTest::keyClick(w->pMenuList, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !w->pMenuList->isVisible(); }));
    }
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(files[4]).absolutePath());
    EXPECT_EQ(desktop.opened, (QList<QUrl>{folder, folder}));
    EXPECT_TRUE(prompts.errors.isEmpty());

    // A key that shows another page (F9 shows the output settings first)
    // takes the keyboard along to that page's first control.
    w->PictureList->setFocus();
    press(Qt::Key_F9);
    ASSERT_EQ(w->plOption->currentWidget(), w->spOutput);
    EXPECT_EQ(QApplication::focusWidget(), w->spOutput->cbOutputFormat);
    // From the task pane the keyboard stays where it is.
    w->tiResize->setFocus();
    press(Qt::Key_Return);
    ASSERT_EQ(w->plOption->currentWidget(), w->spResize);
    EXPECT_EQ(QApplication::focusWidget(), w->tiResize);
}

TEST_F(Keyboard, ScreenReadersAreToldTheCommandsAndThePictures)
{
    auto w = openWindow();
    for (const QString& name : taskItemNames(*w)) {
        TaskItem* item = w->tpMain->findChild<TaskItem*>(name);
        EXPECT_EQ(accessibleName(item), item->caption()) << name.toStdString();
        EXPECT_FALSE(item->caption().isEmpty());
    }
    // The name follows the caption.
    w->spResize->cbResize->setChecked(false);
    EXPECT_EQ(accessibleName(w->tiResize), QStringLiteral("Resize Pictures [-]"));
    EXPECT_EQ(accessibleName(w->SrcEnView), QStringLiteral("Original picture"));
    EXPECT_EQ(accessibleName(w->DesEnView), QStringLiteral("Destination picture"));
    EXPECT_EQ(accessibleName(w->PictureList), QStringLiteral("Pictures"));
}

// The whole job from the keyboard alone: a folder added, options set, the
// result previewed, the run, the log. Nothing here is clicked or called;
// every step is a key.
TEST_F(Keyboard, TheWholeJobWithTheKeyboardAlone)
{
    for (int i = 0; i < 3; ++i)
        photo(QStringLiteral("p%1.jpg").arg(i), 640, 480, unsigned(i + 1));
    photo(QStringLiteral("sub/inner.jpg"), 400, 300, 7);
    // Where the folder dialog starts and the output goes, as a user left them.
    writePreset(QStringLiteral("Default(640x480)"), [&](JobSettings& s) { s.InitDir = pictures.path(); });
    auto w = openWindow();

    // Ctrl+Shift+O: the folder dialog, its folder taken with sub-folders.
    bool folderDialog = false;
    whenModal([&](QWidget* modal) {
        const CloseWhenDone closer(modal);
        auto* dialog = qobject_cast<TfrmSelDir*>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, testsupport::kWindowWaitMs));
        folderDialog = dialog->folder() == pictures.path();
        ASSERT_TRUE(tabTo(dialog->cbInSubDir, 10));
        press(Qt::Key_Space);
        press(Qt::Key_Return);
    });
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    EXPECT_TRUE(folderDialog);
    ASSERT_TRUE(waitFor([&] { return w->pictureList().count() == 4; })) << w->pictureList().count();
    ASSERT_TRUE(hasKeyboard(*w));

    // The Resize page from the task pane; the width typed, the height follows.
    ASSERT_TRUE(tabTo(w->tiResize));
    press(Qt::Key_Return);
    ASSERT_EQ(w->plOption->currentWidget(), w->spResize);
    ASSERT_TRUE(tabTo(w->spResize->seRsWidth));
    press(Qt::CTRL | Qt::Key_A);
    type(QStringLiteral("320"));
    EXPECT_EQ(w->spResize->seRsHeight->value(), 240);

    // The Output page; PNG chosen in the format box.
    ASSERT_TRUE(tabTo(w->tpMain->findChild<TaskItem*>(QStringLiteral("tiOutput"))));
    press(Qt::Key_Space);
    ASSERT_EQ(w->plOption->currentWidget(), w->spOutput);
    ASSERT_TRUE(tabTo(w->spOutput->cbOutputFormat));
    press(Qt::Key_Home);
    press(Qt::Key_Down, dialogtest::outputFormatIndex(QStringLiteral("PNG")));
    ASSERT_TRUE(w->spOutput->cbOutputFormat->currentText().startsWith(QStringLiteral("PNG")));

    // F5: the result viewer shows the picture as it will be written; Right
    // goes on to the next; Escape closes it.
    QSize previewed;
    QString previewFile;
    whenModal([&](QWidget* modal) {
        const CloseWhenDone closer(modal);
        auto* view = qobject_cast<TfrmView*>(modal);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(view, testsupport::kWindowWaitMs));
        press(Qt::Key_Right);
        previewed = view->ImageEnView->picture().size();
        previewFile = view->FDestPath;
        press(Qt::Key_Escape);
    });
    press(Qt::Key_F5);
    EXPECT_EQ(previewed, QSize(320, 240));
    EXPECT_TRUE(previewFile.endsWith(QStringLiteral(".png"))) << previewFile.toStdString();
    ASSERT_TRUE(hasKeyboard(*w));

    // F9 on the Output page runs; the closing question is answered No.
    prompts.confirmAnswers = {false};
    press(Qt::Key_F9);
    ASSERT_TRUE(waitFor([&] { return !w->isRunning() && prompts.confirmations.size() == 1; }, 60000));
    QStringList written;
    for (const char* f : {"p0.png", "p1.png", "p2.png", "sub/inner.png"}) {
        const QString path = outputFolder + QLatin1Char('/') + QLatin1String(f);
        if (QFileInfo::exists(path) && imaging::readPicture(path).image.size() == QSize(320, 240))
            written << QLatin1String(f);
    }
    EXPECT_EQ(written.size(), 4) << written.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(hasKeyboard(*w));

    // Ctrl+L: the log lists the four files; Escape closes it.
    int logged = -1;
    whenModal([&](QWidget* modal) {
        const CloseWhenDone closer(modal);
        auto* log = qobject_cast<TFoLog*>(modal);
        ASSERT_NE(log, nullptr);
        logged = log->ListView->rowCount();
        press(Qt::Key_Escape);
    });
    press(Qt::CTRL | Qt::Key_L);
    EXPECT_EQ(logged, 4);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(prompts.errors.isEmpty());
}

// The option controls that are no standard ones (the colour swatches, the
// preset list beside the task pane) are reached by Tab and act on a key.
TEST_F(Keyboard, ColourSwatchesAndThePresetListTakeTheKeyboard)
{
    auto w = openWindow();
    TWatermarkPage& page = *w->spWatermark;
    ASSERT_TRUE(tabTo(w->tiWatermark));
    press(Qt::Key_Return);
    ASSERT_EQ(w->plOption->currentWidget(), w->spWatermark);
    ASSERT_TRUE(tabTo(page.shFontColor));
    prompts.colorAnswers = {QColor(10, 20, 30), QColor(40, 50, 60)};
    press(Qt::Key_Space);
    EXPECT_EQ(w->settings().FontColor, bgrOfColor(QColor(10, 20, 30)));
    press(Qt::Key_Return);
    EXPECT_EQ(w->settings().FontColor, bgrOfColor(QColor(40, 50, 60)));
    EXPECT_EQ(accessibleName(page.shFontColor), page.shFontColor->toolTip());

    ASSERT_TRUE(tabTo(w->cbSettingsList)) << "the preset list is on the Tab round";
}
