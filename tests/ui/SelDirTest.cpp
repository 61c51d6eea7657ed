/*
 * Checks the dialog for choosing a folder, its drive list and its file filter, against real
 * folders made in a temporary directory. Two values have to be kept apart: currentFolder() is the
 * folder whose sub-folders the tree shows, and folder() is the highlighted one that will be the
 * answer. setFolder() sets the starting point for both; a single click or an arrow key down moves
 * the answer alone, while a double click, Right or Backspace changes the current folder. Mouse
 * tests show the dialog and scroll to an item before asking where it is, since clicks are aimed at
 * the visible part of the tree.
 */
#include "MainTestSupport.h"

#include "orvane/ui/uSelDir.h"

#include "imaging/FileSystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeWidget>

using namespace orvane;
using namespace maintest;

namespace {
// Searches all levels for the exact text and returns the first match, or null when there is none.
// A null result therefore also serves to show that a folder is not in the tree. Names that occur
// twice would give whichever comes first, so the tests use distinct ones.
QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& text)
{
    const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}
} // namespace

TEST(SelDir, LayoutAndDefaults)
{
    TfrmSelDir dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Directory"));
    EXPECT_EQ(dialog.size(), QSize(334, 241));
    EXPECT_EQ(dialog.lbSelectDirectory->text(), QStringLiteral("Please select drive:"));
    EXPECT_EQ(dialog.lbSelectFillter->text(), QStringLiteral("Select type of filter:"));
    EXPECT_EQ(dialog.cbInSubDir->text(), QStringLiteral("Include Sub-Directory"));
    EXPECT_FALSE(dialog.includeSubDirectories());
    EXPECT_EQ(dialog.filter(), QStringLiteral("*.*"));
    // The test for typed masks relies on the same number, so both have to change when an entry is
    // added.
    EXPECT_EQ(dialog.cbFilterType->count(), 29);
    EXPECT_TRUE(dialog.cbFilterType->isEditable());
    EXPECT_EQ(dialog.TreeViewMain->geometry(), QRect(8, 40, 321, 105));
    EXPECT_GE(dialog.DriveList->count(), 1);
    EXPECT_GE(dialog.DriveList->findData(QStringLiteral("/")), 0) << "the root volume is listed";
}

TEST(SelDir, TheTreeShowsParentsTheFolderAndItsSubFolders)
{
    testsupport::TempDir root;
    // mkpath makes the folders in between as well. The leading dot makes ".cache" hidden, and
    // "other" lies beside "photos", not under it.
    for (const char* d : {"photos/2019/summer", "photos/2020", "photos/.cache", "other"})
        QDir(root.path()).mkpath(QString::fromLatin1(d));
    TfrmSelDir dialog;
    dialog.setFolder(root.file(QStringLiteral("photos")));
    dialog.show();
    EXPECT_EQ(dialog.folder(), root.file(QStringLiteral("photos")));
    ASSERT_NE(findItem(dialog.TreeViewMain, QStringLiteral("2019")), nullptr);
    ASSERT_NE(findItem(dialog.TreeViewMain, QStringLiteral("2020")), nullptr);
    EXPECT_EQ(findItem(dialog.TreeViewMain, QStringLiteral(".cache")), nullptr) << "hidden folders stay hidden";
    EXPECT_EQ(findItem(dialog.TreeViewMain, QStringLiteral("other")), nullptr) << "siblings are not shown";
    // The temporary directory is the parent of "photos", so its own name has to appear above it.
    EXPECT_NE(findItem(dialog.TreeViewMain, QFileInfo(root.path()).fileName()), nullptr) << "parents are shown";

    // A double click makes a sub-folder the current one and shows its sub-folders.
    QTreeWidgetItem* year = findItem(dialog.TreeViewMain, QStringLiteral("2019"));
    // visualItemRect() gives a place relative to the viewport, so scrolling has to come first;
    // otherwise the rectangle could lie outside the small tree.
    dialog.TreeViewMain->scrollToItem(year);
    const QRect r = dialog.TreeViewMain->visualItemRect(year);
    QTest::mouseClick(dialog.TreeViewMain->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(dialog.TreeViewMain->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(dialog.currentFolder(), root.file(QStringLiteral("photos/2019")));
    EXPECT_NE(findItem(dialog.TreeViewMain, QStringLiteral("summer")), nullptr);
    // A single click picks the answer without changing the current folder.
    QTreeWidgetItem* summer = findItem(dialog.TreeViewMain, QStringLiteral("summer"));
    dialog.TreeViewMain->scrollToItem(summer);
    QTest::mouseClick(dialog.TreeViewMain->viewport(), Qt::LeftButton, {},
                      dialog.TreeViewMain->visualItemRect(summer).center());
    EXPECT_EQ(dialog.folder(), root.file(QStringLiteral("photos/2019/summer")));
    // The answer is now one level below the current folder, which the single click left at "2019".
    EXPECT_EQ(dialog.currentFolder(), root.file(QStringLiteral("photos/2019")));
}

TEST(SelDir, AFolderWhoseNameIsNotUtf8IsShownAndChosenWithItsBytes)
{
    testsupport::TempDir root;
    // The byte 0xEA opens a three-byte sequence in UTF-8, but "t" can't continue it, so the name
    // is not valid UTF-8. The path is built from bytes through decodePath, because an ordinary
    // QString literal could not stand for that byte.
    const QString odd = imaging::decodePath(QFile::encodeName(root.path()) + "/f\xeate");
    ASSERT_TRUE(imaging::makeDir(odd));
    ASSERT_TRUE(imaging::makeDir(odd + QStringLiteral("/inside")));
    TfrmSelDir dialog;
    dialog.setFolder(root.path());
    dialog.show();
    // Shown with its byte in octal, as the picture list shows names.
    QTreeWidgetItem* item = findItem(dialog.TreeViewMain, QStringLiteral("f\\352te"));
    // 0xEA is 234, and 3 * 64 + 5 * 8 + 2 = 234, hence the octal 352 in the text searched for.
    ASSERT_NE(item, nullptr);
    dialog.TreeViewMain->scrollToItem(item);
    const QRect r = dialog.TreeViewMain->visualItemRect(item);
    QTest::mouseClick(dialog.TreeViewMain->viewport(), Qt::LeftButton, {}, r.center());
    // The octal form is for display; the answer must be the path that leads back to the real
    // folder.
    EXPECT_EQ(dialog.folder(), odd);
    QTest::mouseDClick(dialog.TreeViewMain->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(dialog.currentFolder(), odd);
    EXPECT_NE(findItem(dialog.TreeViewMain, QStringLiteral("inside")), nullptr);
    // The expected volume is asked from QStorageInfo, as the temporary directory need not lie on
    // the root volume.
    EXPECT_EQ(dialog.DriveList->currentData().toString(), QStorageInfo(root.path()).rootPath());
}

TEST(SelDir, AFolderThatIsGoneFallsBackToItsNearestParentAndATypedMaskIsKept)
{
    testsupport::TempDir root;
    TfrmSelDir dialog;
    dialog.setFolder(root.file(QStringLiteral("not/there")));
    // Neither "not" nor "there" exists, so the dialog has to climb two levels to reach a folder
    // that does.
    EXPECT_EQ(dialog.currentFolder(), root.path());
    EXPECT_EQ(dialog.DriveList->currentData().toString(), QStorageInfo(root.path()).rootPath());
    dialog.show();
    dialog.cbFilterType->setFocus();
    dialog.cbFilterType->lineEdit()->selectAll();
    QTest::keyClicks(dialog.cbFilterType, QStringLiteral("*.jpeg"));
    // The mask counts as soon as it is typed, with no Enter needed.
    EXPECT_EQ(dialog.filter(), QStringLiteral("*.jpeg"));
    EXPECT_EQ(dialog.cbFilterType->count(), 29) << "a typed mask is not added to the list";
}

TEST(SelDir, TheKeyboardOpensAFolderGoesUpAndAnswers)
{
    testsupport::TempDir root;
    for (const char* d : {"photos/2019/summer", "photos/2020"})
        QDir(root.path()).mkpath(QString::fromLatin1(d));
    TfrmSelDir dialog;
    dialog.setFolder(root.file(QStringLiteral("photos")));
    dialog.show();
    dialog.activateWindow();
    // Keyboard focus needs an active window; without it focusWidget() could be null further down.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, testsupport::kWindowWaitMs));
    dialog.TreeViewMain->setFocus();
    // Down to the first sub-folder; Right opens it.
    QTest::keyClick(dialog.TreeViewMain, Qt::Key_Down);
    // The highlight begins on "photos" itself, so one step down lands on its first sub-folder.
    EXPECT_EQ(dialog.folder(), root.file(QStringLiteral("photos/2019")));
    QTest::keyClick(dialog.TreeViewMain, Qt::Key_Right);
    EXPECT_EQ(dialog.currentFolder(), root.file(QStringLiteral("photos/2019")));
    ASSERT_NE(findItem(dialog.TreeViewMain, QStringLiteral("summer")), nullptr);
    // Backspace goes up to the parent folder.
    QTest::keyClick(dialog.TreeViewMain, Qt::Key_Backspace);
    EXPECT_EQ(dialog.currentFolder(), root.file(QStringLiteral("photos")));
    // Tab reaches the sub-folder box, Space ticks it, Enter answers with the highlighted folder.
    QTest::keyClick(dialog.TreeViewMain, Qt::Key_Down);
    QTest::keyClick(dialog.TreeViewMain, Qt::Key_Down);
    // "2020" is the last folder under "photos", and two steps down end there.
    EXPECT_EQ(dialog.folder(), root.file(QStringLiteral("photos/2020")));
    // Each Tab goes to whichever widget has the focus at that moment, because the first one has
    // already moved it away from the tree.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // This has to hold before Space is sent, or a wrong tab order would go unnoticed: the keys
    // below are aimed at the box directly.
    ASSERT_EQ(QApplication::focusWidget(), dialog.cbInSubDir);
    QTest::keyClick(dialog.cbInSubDir, Qt::Key_Space);
    EXPECT_TRUE(dialog.includeSubDirectories());
    QTest::keyClick(dialog.cbInSubDir, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Moving the focus and ticking the box must leave the highlighted folder as it was.
    EXPECT_EQ(dialog.folder(), root.file(QStringLiteral("photos/2020")));
}
