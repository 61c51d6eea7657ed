/*
 * Drives the picture list of the main window as a user would: adding by drop, open dialog and
 * folder search, then selecting, removing, aborting and processing. The tests write real files to
 * temporary folders, open the window, act on it through events and actions, and read the outcome
 * from the list's model, the panes, the labels and the signals. Modal dialogs block the call that
 * opens them, so their handler is given to whenModal() beforehand, and the answers to prompts are
 * queued in the same way. Pictures, prompts and the output folder come from the shared fixture, so
 * a test that needs an empty list or a fresh answer has to arrange it first.
 */
#include "MainTestSupport.h"

#include "orvane/engine/PictureFacts.h"
#include "orvane/ui/BatchController.h"
#include "orvane/ui/uProcessing.h"
#include "orvane/ui/uReplace.h"
#include "orvane/ui/PictureList.h"
#include "orvane/ui/uLoading.h"
#include "orvane/ui/uSelDir.h"
#include "orvane/ui/widgets/GradientProgressBar.h"
#include "orvane/ui/widgets/PreviewFileDialog.h"
#include "support/MetadataFixtures.h"

#include "imaging/FileSystem.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QUrl>

using namespace orvane;
using namespace maintest;

namespace {

// The paths as the list keeps them. They can differ from the text in the file name column, which
// shows a byte that is not UTF-8 in an escaped form.
QStringList rowPaths(TfrmMain& w)
{
    return w.pictureList().paths();
}

QString cell(TfrmMain& w, int row, int column)
{
    return w.PictureList->model()->index(row, column).data().toString();
}

// Drops files on a widget of the window the way a file manager does.
void dropUrlsOn(QWidget* target, const QList<QUrl>& urls)
{
    // The events hold only a pointer to this object, so it must outlive both of them and is
    // deleted after the last one has been handled.
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() returns after the event has been handled, so the answer can be read at once. The
    // enter event comes first, because in a real drag a target that refuses it gets no drop.
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Lets work that the drop has queued run before the caller looks at the window.
    QApplication::processEvents();
    delete mime;
}

void dropOn(QWidget* target, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    dropUrlsOn(target, urls);
}

// The address a file manager gives a file: the bytes of its name percent-encoded.
QUrl fileUrl(const QByteArray& path)
{
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
}

} // namespace

// Adds nothing to MainTest but the suite's name. The window's member of the same name is reached
// through the window pointer, so the two do not clash.
class PictureList : public MainTest {};

TEST_F(PictureList, TheSameFileTwiceGivesOneRowAndOnlyReadableFilesAreAdded)
{
    const QString a = photo(QStringLiteral("a.jpg"));
    const QString b = photo(QStringLiteral("b.png"), 40, 30);
    const QString text = pictures.file(QStringLiteral("notes.txt"));
    ASSERT_TRUE(testsupport::writeBytes(text, "hello"));
    const QString damaged = pictures.file(QStringLiteral("damaged.jpg"));
    // The same sort of content as notes.txt, under a picture's name: one is listed and the other
    // is not, so the content does not decide.
    ASSERT_TRUE(testsupport::writeBytes(damaged, "not a jpeg"));
    auto w = openWindow();
    // Of these six entries only a and b stay: the second a is a duplicate, and the missing file,
    // the text file and the folder are left out. The next drop repeats both and adds only the
    // damaged file, which therefore comes third.
    w->DropFilesDrop({a, a, pictures.file(QStringLiteral("missing.jpg")), text, pictures.path(), b});
    w->DropFilesDrop({b, a, damaged});
    EXPECT_EQ(rowPaths(*w), (QStringList{a, b, damaged}));
    EXPECT_EQ(w->lbTotal->text(), QStringLiteral("Total: 3."));
    // A file of a readable kind whose content cannot be read is listed as unknown.
    EXPECT_EQ(cell(*w, 2, PictureListModel::ColFileType), QString());
    EXPECT_EQ(cell(*w, 2, PictureListModel::ColDimensions), QStringLiteral("0 x 0"));
}

TEST_F(PictureList, ColumnsShowTheFactsOfEachFile)
{
    // A 1-bit, a 24-bit, a 32-bit and a 48-bit picture.
    QImage mono(16, 8, QImage::Format_Mono);
    mono.fill(0);
    const QString monoPath = pictures.file(QStringLiteral("mono.png"));
    ASSERT_TRUE(mono.save(monoPath));
    const QString rgb = photo(QStringLiteral("rgb.jpg"), 200, 100);
    QImage rgba(10, 20, QImage::Format_ARGB32);
    rgba.fill(qRgba(10, 20, 30, 40));
    const QString rgbaPath = pictures.file(QStringLiteral("rgba.png"));
    ASSERT_TRUE(rgba.save(rgbaPath));
    // 16 bits for each channel, which makes the saved picture deeper than the depths that have a
    // text of their own in the Colors column.
    QImage deep(5, 5, QImage::Format_RGBX64);
    deep.fill(QColor(1000, 2000, 3000));
    const QString deepPath = pictures.file(QStringLiteral("deep.png"));
    ASSERT_TRUE(deep.save(deepPath));

    auto w = openWindow();
    w->DropFilesDrop({monoPath, rgb, rgbaPath, deepPath});
    struct Row {
        const char* dims;
        const char* colors;
    };
    // In the order in which the files are dropped, since the row number below picks the expected
    // texts.
    const Row rows[] = {{"16 x 8", "2"}, {"200 x 100", "16 M"}, {"10 x 20", "32 M"}, {"5 x 5", "Unknown"}};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(cell(*w, r, PictureListModel::ColDimensions), QString::fromLatin1(rows[r].dims)) << r;
        EXPECT_EQ(cell(*w, r, PictureListModel::ColColors), QString::fromLatin1(rows[r].colors)) << r;
        // Worked out from the file on disk, because the encoded size depends on the encoder and
        // cannot be written down here.
        EXPECT_EQ(cell(*w, r, PictureListModel::ColFileSize), FormatFileSize(QFileInfo(rowPaths(*w)[r]).size())) << r;
    }
    EXPECT_TRUE(cell(*w, 1, PictureListModel::ColFileType).startsWith(QStringLiteral("JPEG Bitmap (JPG)")));
    EXPECT_TRUE(cell(*w, 0, PictureListModel::ColFileType).startsWith(QStringLiteral("Portable Network Graphics (PNG)")));
    EXPECT_EQ(cell(*w, 1, PictureListModel::ColDpi), QStringLiteral("96"));

    // Headers, widths and alignment.
    const QStringList headers{"Filename", "File Type", "Dimensions(px)", "Colors", "File Size", "DPI"};
    // The 0 for the first column is not compared. That column stretches, and the sum of all widths
    // below checks it.
    const int widths[] = {0, 160, 90, 45, 60, 40};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(w->PictureList->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
        if (c > 0) {
            EXPECT_EQ(w->PictureList->columnWidth(c), widths[c]) << c;
        }
        const int align = w->PictureList->model()->index(0, c).data(Qt::TextAlignmentRole).toInt();
        // Columns 2 to 5 are right-aligned; the file name and the file type are not.
        EXPECT_EQ(bool(align & Qt::AlignRight), c >= 2) << c;
    }
    // The file name column takes what the others leave.
    int total = 0;
    // The fixed columns take 160 + 90 + 45 + 60 + 40 = 395 pixels, so a viewport of 800 leaves 405
    // for the file name. An exact match means neither a gap nor a need to scroll sideways.
    for (int c = 0; c < 6; ++c)
        total += w->PictureList->columnWidth(c);
    EXPECT_EQ(total, w->PictureList->viewport()->width());
}

TEST_F(PictureList, AddingSelectsTheFirstRowAndRefreshesThePreviews)
{
    const QString a = photo(QStringLiteral("a.jpg"), 120, 90);
    const QString b = photo(QStringLiteral("b.jpg"), 100, 50, 2);
    auto w = openWindow();
    // Created after the window has opened, so only refreshes caused by the drop are counted. Two
    // files are added, yet one refresh is expected, not one for each file.
    QSignalSpy source(w.get(), &TfrmMain::sourcePreviewRefreshed);
    w->DropFilesDrop({a, b});
    EXPECT_EQ(w->currentPicture(), a);
    EXPECT_EQ(w->PictureList->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(w->PictureList->selectionModel()->selectedRows().first().row(), 0);
    EXPECT_EQ(source.count(), 1);
    EXPECT_EQ(w->SrcEnView->picture().size(), QSize(120, 90));
    EXPECT_EQ(w->spRename->plRnNewName->text(), QStringLiteral("newname_0001.jpg"));
    EXPECT_EQ(w->BaseFolder, pictures.path() + QStringLiteral("/"));
    EXPECT_EQ(w->settings().InitDir, w->BaseFolder);
    // Within this loop the name a means an action and hides the path declared above.
    for (QAction* a : {w->ActPreview, w->ActStart, w->ActRemoveAll, w->ActRemoveSel, w->ActEditPicture,
                       w->ActShowInFolder})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    // Clicking the second row makes it current and refreshes the shown pane.
    const QRect second = w->PictureList->visualRect(w->PictureList->model()->index(1, 1));
    // visualRect() is in the viewport's coordinates, so the click has to go to the viewport and
    // not to the table around it.
    QTest::mouseClick(w->PictureList->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(w->currentPicture(), b);
    EXPECT_EQ(source.count(), 2);
    EXPECT_EQ(w->SrcEnView->picture().size(), QSize(100, 50));
    // On the destination tab a selection runs the preview instead.
    w->ActShowResize->trigger();
    // Created after the switch to the resize page, so that a preview requested by the switch
    // itself is not counted.
    QSignalSpy destination(w.get(), &TfrmMain::destinationPreviewRequested);
    w->PictureList->selectRow(0);
    EXPECT_EQ(w->currentPicture(), a);
    EXPECT_EQ(destination.count(), 1);
}

TEST_F(PictureList, RemovingSelectedRowsKeepsTheCurrentPictureRemovingAllEmptiesThePanes)
{
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files << photo(QStringLiteral("p%1.jpg").arg(i), 80, 60, unsigned(i + 1));
    auto w = openWindow();
    w->DropFilesDrop(files);
    // Stops the test here if the window cannot get the keyboard, since the Delete key below
    // depends on it.
    ASSERT_TRUE(hasKeyboard(*w));
    // Rows 1 and 3 selected, the last click on row 3; then the Delete key.
    w->PictureList->setFocus();
    // A plain click selects row 1 alone. The click with Ctrl adds row 3 and makes it the current
    // one, so the row of the current picture is among those removed.
    QTest::mouseClick(w->PictureList->viewport(), Qt::LeftButton, {},
                      w->PictureList->visualRect(w->PictureList->model()->index(1, 1)).center());
    QTest::mouseClick(w->PictureList->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      w->PictureList->visualRect(w->PictureList->model()->index(3, 1)).center());
    ASSERT_EQ(w->currentPicture(), files[3]);
    QTest::keyClick(w->PictureList, Qt::Key_Delete);
    EXPECT_EQ(rowPaths(*w), (QStringList{files[0], files[2]}));
    EXPECT_EQ(w->lbTotal->text(), QStringLiteral("Total: 2."));
    EXPECT_EQ(w->currentPicture(), files[3]) << "the current picture outlives its row";
    EXPECT_EQ(w->SrcEnView->picture().size(), QSize(80, 60));

    // Remove All asks first; No keeps the list.
    w->ActShowResize->trigger();
    // Used up in order: the first Remove All is refused, the second confirmed.
    prompts.confirmAnswers = {false, true};
    w->ActRemoveAll->trigger();
    // The resize page was in front before the command, so this shows that the list page comes
    // forward even when the answer is No.
    EXPECT_EQ(w->plOption->currentWidget(), w->spPicList);
    // Checked between the two commands, because the second one asks again and lengthens the list
    // of questions.
    EXPECT_EQ(prompts.confirmations, QStringList{QStringLiteral("Are you sure you want to remove these pictures?")});
    EXPECT_EQ(w->pictureList().count(), 2);
    w->ActRemoveAll->trigger();
    EXPECT_EQ(w->pictureList().count(), 0);
    EXPECT_EQ(w->currentPicture(), QString());
    EXPECT_EQ(w->SrcEnView->picture().size(), shippedPicture("Data/source.bmp").size()) << "the placeholder again";
    EXPECT_EQ(w->plSourceHint->text(), QStringLiteral("Original picture"));
    EXPECT_EQ(w->lbTotal->text(), QStringLiteral("Total: 0."));
    EXPECT_FALSE(w->ActRemoveSel->isEnabled());
}

TEST_F(PictureList, PlaceholdersAreTheShippedPicturesShownWhenTheListBecomesEmpty)
{
    // Pictures of the same names in the user's folder are not what ships.
    QImage other(30, 20, QImage::Format_RGB888);
    // These files have to be in place before the window opens, or it could not pick them up by
    // mistake.
    other.fill(Qt::green);
    ASSERT_TRUE(other.save(programFolder() + QStringLiteral("Data/source.bmp")));
    ASSERT_TRUE(other.save(programFolder() + QStringLiteral("Data/destination.bmp")));
    const QImage src = shippedPicture("Data/source.bmp");
    const QImage des = shippedPicture("Data/destination.bmp");
    ASSERT_FALSE(src.isNull());
    ASSERT_FALSE(des.isNull());
    // The checks below tell the two sets apart by size, which would prove nothing if the shipped
    // picture were 30 x 20 as well.
    ASSERT_NE(src.size(), QSize(30, 20));
    auto w = openWindow();
    EXPECT_EQ(w->SrcEnView->picture().size(), src.size());
    EXPECT_EQ(w->DesEnView->picture().size(), des.size());
    w->DropFilesDrop({photo(QStringLiteral("a.jpg"))});
    // Shows that the placeholder had really been replaced, so finding it again after Remove All is
    // a change and not a leftover.
    EXPECT_EQ(w->SrcEnView->picture().size(), QSize(160, 120));
    prompts.confirmAnswers = {true};
    w->ActRemoveAll->trigger();
    EXPECT_EQ(w->SrcEnView->picture().size(), src.size());
    EXPECT_EQ(w->DesEnView->picture().size(), des.size());
    // Images of different formats never compare equal, so both are brought to one format before
    // their pixels are compared.
    EXPECT_EQ(w->SrcEnView->picture().convertToFormat(QImage::Format_RGB888),
              src.convertToFormat(QImage::Format_RGB888));
}

TEST_F(PictureList, DropsAddFilesInTheirOrderAndNotFolders)
{
    // The names run against the alphabet, so a list that sorted the dropped files would fail the
    // order check below.
    const QString a = photo(QStringLiteral("z.jpg"));
    const QString b = photo(QStringLiteral("m.jpg"));
    const QString c = photo(QStringLiteral("a.jpg"));
    const QString inner = photo(QStringLiteral("sub/inner.jpg"));
    auto w = openWindow();
    w->ActShowOutput->trigger();
    // Onto a text box, which would otherwise take the paths as text.
    dropOn(w->spOutput->edtOutputFolder, {QFileInfo(inner).absolutePath()});
    EXPECT_EQ(w->pictureList().count(), 0);
    EXPECT_EQ(w->spOutput->edtOutputFolder->text(), outputFolder);
    // The list page comes forward although the folder added no row.
    EXPECT_EQ(w->plOption->currentWidget(), w->spPicList);
    dropOn(w->PictureList->viewport(), {a, b, c});
    EXPECT_EQ(rowPaths(*w), (QStringList{a, b, c}));
    EXPECT_EQ(w->BaseFolder, QFileInfo(a).absolutePath() + QStringLiteral("/"));
}

TEST_F(PictureList, AbortKeepsTheRowsAddedAndTheBarNeverShowsAHundred)
{
    QStringList files;
    for (int i = 0; i < 10; ++i)
        files << photo(QStringLiteral("p%1.jpg").arg(i), 32, 24, unsigned(i + 1));
    auto w = openWindow();
    // Collects every position the bar reports. With ten files each step is 10, and the last file,
    // index 9, brings it to 90.
    QList<int> positions;
    const auto record = QObject::connect(w->frmLoading->ProgBar, &GradientProgressBar::positionChanged,
                                         [&](int p) { positions << p; });
    w->DropFilesDrop(files);
    EXPECT_EQ(w->pictureList().count(), 10);
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_EQ(positions.last(), 90) << "the last of ten shows 100 / 10 x 9";
    // The last position alone would not rule out a higher one in between, so the maximum is
    // checked too.
    EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), 90);
    EXPECT_FALSE(w->frmLoading->isVisible());
    // Cut off here, as the drops further down would go on adding to the positions.
    QObject::disconnect(record);

    // "&Abort" at 30 % (after the fourth file): the adding stops before the fifth.
    prompts.confirmAnswers = {true};
    // The list has to be emptied first: files already listed give no new rows, and the count after
    // the abort would say nothing.
    w->ActRemoveAll->trigger();
    // The click happens inside the signal, while DropFilesDrop() is still running. A position of
    // 30 is 10 x 3, the file with index 3. That file is still added, which leaves four rows.
    const auto abortAt30 = QObject::connect(w->frmLoading->ProgBar, &GradientProgressBar::positionChanged, [&](int p) {
        if (p == 30)
            QTest::mouseClick(w->frmLoading->btnAbort, Qt::LeftButton);
    });
    w->DropFilesDrop(files);
    // Without this the next drop would be aborted at the same place.
    QObject::disconnect(abortAt30);
    EXPECT_EQ(rowPaths(*w), files.mid(0, 4));
    EXPECT_EQ(w->currentPicture(), files[0]);
    // Showing the dialog again clears the request.
    w->DropFilesDrop(files);
    // The four rows kept from the aborted run are not doubled; the other six files bring the count
    // to ten.
    EXPECT_EQ(w->pictureList().count(), 10);
    EXPECT_EQ(w->frmLoading->windowTitle(), QStringLiteral("Loading..."));
}

TEST_F(PictureList, LoadingDialogTellsTheProgress)
{
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << photo(QStringLiteral("p%1.jpg").arg(i), 32, 24, unsigned(i + 1));
    auto w = openWindow();
    QStringList texts;
    // The label is read at the moment the bar moves. For three files the bar moves to 33 and 66
    // only, as the first file leaves it at 0, so two texts are recorded and each is still that of
    // the file before.
    const auto record = QObject::connect(w->frmLoading->ProgBar, &GradientProgressBar::positionChanged,
                                         [&](int) { texts << w->frmLoading->lbStat->text(); });
    w->DropFilesDrop(files);
    QObject::disconnect(record);
    // The text of the row before each bar move (the bar moves first, the text follows).
    EXPECT_EQ(texts, (QStringList{"Loading pictures. Please wait... [1 / 3]", "Loading pictures. Please wait... [2 / 3]"}));
    EXPECT_EQ(w->frmLoading->lbStat->text(), QStringLiteral("Loading pictures. Please wait... [3 / 3]"));
    // The step is a whole number, 100 / 3 = 33, and the last file has index 2: 33 x 2 = 66.
    EXPECT_EQ(w->frmLoading->ProgBar->text(), QStringLiteral("Progress...[66%]"));
}

TEST_F(PictureList, SelectingAFolderReplacesTheList)
{
    testsupport::TempDir folder;
    const QString old = photo(QStringLiteral("old.jpg"));
    // Chosen for the mask *.jpg with sub-folders on: A.JPG must match in spite of its capitals,
    // b.jpeg must not match, and c.jpg is found only if the search goes down a level.
    for (const char* f : {"A.JPG", "b.jpeg", "sub/c.jpg"}) {
        const QString path = folder.file(QString::fromLatin1(f));
        // The folder of sub/c.jpg does not exist yet, and the picture is written into it next.
        QDir().mkpath(QFileInfo(path).absolutePath());
        imaging::EncodingParams params;
        ASSERT_TRUE(imaging::writePicture(testsupport::makePhotoLike(40, 30), params,
                                          QFileInfo(path).absolutePath() + QStringLiteral("/tmp.jpg")));
        // The temporary name must be gone afterwards, since tmp.jpg would match the mask and
        // appear as an extra row.
        ASSERT_TRUE(QFile::rename(QFileInfo(path).absolutePath() + QStringLiteral("/tmp.jpg"), path));
    }
    auto w = openWindow();
    w->DropFilesDrop({old});
    ASSERT_EQ(w->pictureList().count(), 1);

    // The dialog as a user works it: the folder, a typed mask, the sub-folder box, OK.
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmSelDir*>(modal);
        // A failed ASSERT inside the handler leaves only the handler; the test itself goes on
        // after the dialog.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->currentFolder(), QFileInfo(old).absolutePath()) << "starts in the remembered folder";
        dialog->setFolder(folder.path());
        dialog->cbFilterType->setFocus();
        // With the whole text selected, the typed mask replaces what the box holds instead of
        // being added to it.
        dialog->cbFilterType->lineEdit()->selectAll();
        QTest::keyClicks(dialog->cbFilterType, QStringLiteral("*.jpg"));
        // The click goes near the left edge, onto the box itself. The middle of a wide check box
        // can lie beyond its label, where a click does not toggle it.
        QTest::mouseClick(dialog->cbInSubDir, Qt::LeftButton, {}, QPoint(6, dialog->cbInSubDir->height() / 2));
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    // Returns only when the dialog has been closed, which the handler set above does by clicking
    // OK.
    w->ActSelectFolderExecute();
    const QStringList rows = rowPaths(*w);
    EXPECT_EQ(rows, (QStringList{folder.file(QStringLiteral("A.JPG")), folder.file(QStringLiteral("sub/c.jpg"))}));
    EXPECT_EQ(w->BaseFolder, folder.path() + QStringLiteral("/"));
    // value(0) gives an empty string for an empty list, so a search that found nothing is reported
    // as a failure and does not end in an access out of range.
    EXPECT_EQ(w->currentPicture(), rows.value(0));

    // An empty folder empties the list all the same.
    testsupport::TempDir empty;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmSelDir*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setFolder(empty.path());
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    w->ActSelectFolderExecute();
    EXPECT_EQ(w->pictureList().count(), 0);
    EXPECT_EQ(w->lbTotal->text(), QStringLiteral("Total: 0."));

    // Cancel changes nothing.
    w->DropFilesDrop({old});
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmSelDir*>(modal);
        ASSERT_NE(dialog, nullptr);
        // A folder that does hold pictures is chosen before Cancel, so a dialog result taken over
        // by mistake would change the rows.
        dialog->setFolder(folder.path());
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    w->ActSelectFolderExecute();
    EXPECT_EQ(rowPaths(*w), QStringList{old});
}

// A name is bytes: one that is not UTF-8 is listed, shown, previewed and
// processed like any other, and what the search cannot take is told.
TEST_F(PictureList, AFolderSearchTakesNamesOfAnyBytesAndTellsWhatItLeftOut)
{
    testsupport::TempDir folder;
    const QByteArray bytes = QFile::encodeName(folder.path());
    // 0xE9 on its own is not valid UTF-8. decodePath() gives a string that still leads to the file
    // with exactly these bytes. The escape ends at the dot; a letter from a to f or a digit
    // directly after it would be read as part of the number.
    const QString odd = imaging::decodePath(bytes + "/caf\xe9.jpg");
    imaging::EncodingParams params;
    ASSERT_TRUE(imaging::writePicture(testsupport::makePhotoLike(64, 48), params, odd));
    const QString plain = folder.file(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(imaging::writePicture(testsupport::makePhotoLike(40, 30), params, plain));
    // Both links point at files that do not exist. They differ in the kind of name they carry, and
    // only the one named like a picture is expected in the message.
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("nowhere.jpg")), folder.file(QStringLiteral("gone.jpg"))));
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("nowhere.txt")), folder.file(QStringLiteral("notes.txt"))));

    auto w = openWindow();
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmSelDir*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setFolder(folder.path());
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    w->ActSelectFolderExecute();
    ASSERT_EQ(rowPaths(*w), (QStringList{odd, plain}));
    // Its byte is shown as orvane-batch and ls -b show it.
    EXPECT_EQ(cell(*w, 0, PictureListModel::ColFilename), folder.path() + QStringLiteral("/caf\\351.jpg"));
    EXPECT_EQ(cell(*w, 0, PictureListModel::ColDimensions), QStringLiteral("64 x 48"));
    EXPECT_EQ(w->currentPicture(), odd);
    EXPECT_EQ(w->SrcEnView->picture().size(), QSize(64, 48));
    // The broken link a picture's name leads to is told; the one of a file
    // that would not have been taken anyway is not.
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].contains(folder.file(QStringLiteral("gone.jpg: a link that leads nowhere"))))
        << prompts.errors[0].toStdString();
    EXPECT_FALSE(prompts.errors[0].contains(QStringLiteral("notes.txt")));

    // Its destination exists: the replace question and the run's lines show the name as the list does.
    const QString written = imaging::decodePath(QFile::encodeName(outputFolder) + "/caf\xe9.jpg");
    // A destination of only 8 x 8 makes the run ask its question, and its size later tells the old
    // file from the new one.
    ASSERT_TRUE(imaging::writePicture(testsupport::makePhotoLike(8, 8), params, written));
    QStringList captions;
    // Has to be set before the run starts, since the question comes up while the run is going on.
    whenModal([&](QWidget* modal) {
        auto* replace = qobject_cast<TfrmReplace*>(modal);
        ASSERT_NE(replace, nullptr);
        captions << replace->plReplaceName->text() << replace->plWithName->text();
        QTest::mouseClick(replace->btnReplace, Qt::LeftButton);
    });
    w->ActShowOutput->trigger();
    w->ActStart->trigger();
    ASSERT_TRUE(w->batchController()->waitForFinished(60000));
    // The file to be replaced is named first, then the one that replaces it. The byte 0xE9 is 233,
    // in octal 351 (3 x 64 + 5 x 8 + 1), hence the escape in both names.
    EXPECT_EQ(captions, (QStringList{outputFolder + QStringLiteral("/caf\\351.jpg"),
                                     folder.path() + QStringLiteral("/caf\\351.jpg")}));
    EXPECT_TRUE(w->frmProcess->lines().contains(
        QStringLiteral("Reading ") + folder.path() + QStringLiteral("/caf\\351.jpg ...")));
    // The source is 64 pixels wide and the old destination 8, so a greater width proves that the
    // file was written again.
    EXPECT_GT(imaging::readPicture(written).image.width(), 8) << "replaced";
    EXPECT_EQ(cell(*w, 0, PictureListModel::ColStatus), QStringLiteral("Written"));
}

TEST_F(PictureList, DroppedFilesKeepTheBytesOfTheirNames)
{
    const QByteArray folder = QFile::encodeName(pictures.path());
    const QString odd = imaging::decodePath(folder + "/caf\xe9.jpg");
    imaging::EncodingParams params;
    ASSERT_TRUE(imaging::writePicture(testsupport::makePhotoLike(64, 48), params, odd));
    auto w = openWindow();
    // The address is built from raw bytes and not with dropOn(), whose route through
    // QUrl::fromLocalFile() encodes a string and not the bytes of the name.
    dropUrlsOn(w->PictureList->viewport(), {fileUrl(folder + "/caf\xe9.jpg")});
    ASSERT_EQ(rowPaths(*w), QStringList{odd});
    EXPECT_EQ(w->SrcEnView->picture().size(), QSize(64, 48));
    EXPECT_EQ(w->BaseFolder, pictures.path() + QStringLiteral("/"));

}

TEST_F(PictureList, OpenFilesAddsTheChosenFilesFromTheRememberedFolder)
{
    const QString a = photo(QStringLiteral("one/a.jpg"));
    const QString b = photo(QStringLiteral("two/b.jpg"));
    auto w = openWindow();
    // The first dialog returns two files; the second returns none, which stands for a cancelled
    // dialog.
    prompts.openAnswers = {{a, b}, {}};
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(rowPaths(*w), (QStringList{a, b}));
    // The two files come from different folders, and the first one decides which is remembered.
    EXPECT_EQ(w->BaseFolder, QFileInfo(a).absolutePath() + QStringLiteral("/"));
    // An ASSERT, because the next lines read the first two filters by index.
    ASSERT_GE(prompts.openFilters.size(), 19);
    EXPECT_TRUE(prompts.openFilters[0].startsWith(QStringLiteral("Common Graphic Files (*.tif *.gif *.jpg")));
    EXPECT_TRUE(prompts.openFilters[1].startsWith(QStringLiteral("All Files (*.*)")));
    // The next dialog starts where the last files came from; cancelling changes nothing.
    w->ActShowResize->trigger();
    w->ActOpenFiles->trigger();
    EXPECT_EQ(prompts.openFolder, w->BaseFolder);
    // After a cancelled dialog the resize page stays in front and the list page is not brought
    // forward.
    EXPECT_EQ(w->plOption->currentWidget(), w->spResize);
    EXPECT_EQ(w->pictureList().count(), 2);
}

TEST_F(PictureList, TheListMenuCarriesTheListCommands)
{
    auto w = openWindow();
    QStringList entries;
    // Separators become a bar in the joined text, so the grouping of the commands is compared
    // along with their names and order.
    for (QAction* a : w->pMenuList->actions())
        entries << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(entries.join(QLatin1Char(',')),
              QStringLiteral("Open Files,Select a Folder,|,Remove Selected,Remove All,|,Edit Picture,Show in Folder,"
                             "Preview,Start Process"));
    EXPECT_TRUE(w->PictureList->showGrid());
    EXPECT_EQ(w->PictureList->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(w->PictureList->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w->PictureList->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(PictureList, TheOpenDialogShowsThePictureUnderTheCursor)
{
    const QString big = photo(QStringLiteral("big.jpg"), 640, 400);
    const QString small = photo(QStringLiteral("small.png"), 40, 30);
    const QString text = pictures.file(QStringLiteral("notes.txt"));
    ASSERT_TRUE(testsupport::writeBytes(text, "hello"));
    PreviewFileDialog dialog(nullptr, QStringLiteral("Select pictures"), pictures.path(),
                             {QStringLiteral("All Files (*.*)")});
    dialog.show();
    // The clicks below need a window that is on the screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, testsupport::kWindowWaitMs));
    // The list looked up below belongs to Qt's own dialog; a native one has no such child widget.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);

    // Clicking a file in the dialog's list shows it, reduced to the pane.
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    QModelIndex item;
    // The dialog's model reads the folder in the background, so the file may not be there at
    // first. The search is repeated until it is; without a hit, value(0) gives an invalid index
    // and the wait goes on.
    ASSERT_TRUE(waitFor([&] {
        const QModelIndexList hits = list->model()->match(list->model()->index(0, 0, list->rootIndex()),
                                                          Qt::DisplayRole, QStringLiteral("big.jpg"), 1,
                                                          Qt::MatchExactly);
        item = hits.value(0);
        return item.isValid();
    }));
    // An item outside the visible part would have its rectangle outside the viewport, and the
    // click would miss it.
    list->scrollTo(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    ASSERT_TRUE(waitFor([&] { return !dialog.previewPane()->pixmap().isNull(); }));
    const QSize shown = dialog.previewPane()->pixmap().size();
    EXPECT_LE(shown.width(), PreviewFileDialog::kPaneSize);
    // The picture's ratio is 1.6. The reduced size is in whole pixels and can miss it slightly, as
    // 199 x 124 gives about 1.605, hence the tolerance.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 640.0 / 400.0, 0.05);
    EXPECT_EQ(dialog.previewInfo()->text(), QStringLiteral("640 x 400"));
    // A small picture keeps its size; a file that is no picture empties the pane.
    dialog.showPreview(small);
    // The picture is smaller than the pane and is not enlarged to fill it.
    EXPECT_EQ(dialog.previewPane()->pixmap().size(), QSize(40, 30));
    dialog.showPreview(text);
    EXPECT_TRUE(dialog.previewPane()->pixmap().isNull());
    EXPECT_TRUE(dialog.previewInfo()->text().isEmpty());
    // A picture with a colour profile shows the colours the profile describes.
    for (const char* name : {"adobe.jpg", "adobe.png"}) {
        SCOPED_TRACE(name);
        QImage flat(300, 200, QImage::Format_RGB888);
        // A single flat colour, so reducing the picture for the pane does not change the pixel
        // compared below.
        flat.fill(QColor(200, 60, 40));
        imaging::EncodingParams params;
        params.metadata.icc = testsupport::adobeRgbProfile();
        params.jpegQuality = 100;
        const QString path = pictures.file(QLatin1String(name));
        ASSERT_TRUE(imaging::writePicture(flat, params, path));
        dialog.showPreview(path);
        const QImage shown = dialog.previewPane()->pixmap().toImage();
        ASSERT_FALSE(shown.isNull());
        // The expected colour starts from the file as read back and not from the flat picture, so
        // the small changes JPEG makes are on both sides of the comparison.
        const QImage seen = testsupport::lcmsToSrgb(imaging::readPicture(path).image, params.metadata.icc);
        // The preview is reduced and the two sizes differ, so only the middle pixel of each is
        // compared, with one step of rounding allowed.
        EXPECT_LE(testsupport::maxChannelDiff(shown.copy(shown.width() / 2, shown.height() / 2, 1, 1),
                                              seen.copy(seen.width() / 2, seen.height() / 2, 1, 1)),
                  1);
    }
}
