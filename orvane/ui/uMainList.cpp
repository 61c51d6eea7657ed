// The picture list of the main window: adding pictures (open dialog, folder
// search, drops), removing them, the current picture and the list's keys.
#include "uMain.h"

#include "Prompts.h"
#include "uLoading.h"
#include "uSelDir.h"
#include "widgets/GradientProgressBar.h"

#include "orvane/engine/FindFiles.h"
#include "orvane/engine/OrientationAndColour.h"
#include "orvane/engine/PictureFacts.h"
#include "orvane/engine/ProgramFolder.h"

#include "imaging/FileSystem.h"
#include "imaging/PictureIO.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>

namespace orvane {

namespace {

// How often the adding loop lets the window's events run.
constexpr qint64 kEventIntervalMs = 30;

// The folder of a path, with a trailing separator.
QString folderOf(const QString& path)
{
    const QString absolute = imaging::absolutePath(path);
    return AddTrailingBackslash(QDir::toNativeSeparators(absolute.left(absolute.lastIndexOf(QLatin1Char('/')))));
}

// The local files of a drag, in the order given, with the bytes of their
// names; empty when it carries none.
QStringList droppedFiles(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << QDir::toNativeSeparators(imaging::localFileOf(url));
    return paths;
}

// The entries a folder search could not take that the user would have
// expected in the list: folders it could not search, and files of a picture
// type. Empty when there are none.
QString leftOutText(const QList<FindFilesProblem>& problems)
{
    constexpr int kShown = 20;
    QStringList lines;
    int more = 0;
    for (const FindFilesProblem& p : problems) {
        if (!p.folder && !imaging::IsReadableFormat(p.path))
            continue;
        if (lines.size() < kShown)
            lines << imaging::displayPath(p.path) + QStringLiteral(": ") + p.reason;
        else
            ++more;
    }
    if (lines.isEmpty())
        return {};
    if (more > 0)
        lines << QStringLiteral("... and %1 more.").arg(more);
    return QStringLiteral("These were not added:\n") + lines.join(QLatin1Char('\n'));
}

// The open dialog's list of picture kinds.
QStringList openFilters()
{
    return {
        QStringLiteral("Common Graphic Files (*.tif *.gif *.jpg *.pcx *.bmp *.ico *.cur *.png *.wmf *.emf *.tga "
                       "*.pxm *.wbmp *.jp2 *.j2k *.dcx *.crw *.avi *.mpg *.wmv *.heic *.heif *.avif *.webp *.jxl "
                       "*.dng *.cr2 *.cr3 *.nef *.arw *.raf *.orf *.rw2)"),
        QStringLiteral("All Files (*.*)"),
        QStringLiteral("TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F) (*.tif *.tiff *.fax *.g3n *.g3f)"),
        QStringLiteral("CompuServe Bitmap (GIF) (*.gif)"),
        QStringLiteral("JPEG Bitmap (JPG;JPEG;JPE) (*.jpg *.jpeg *.jpe)"),
        QStringLiteral("PaintBrush (PCX) (*.pcx)"),
        QStringLiteral("Windows Bitmap (BMP;DIB;RLE) (*.bmp *.dib *.rle)"),
        QStringLiteral("Windows Icon (ICO) (*.ico)"),
        QStringLiteral("Windows Cursor (CUR) (*.cur)"),
        QStringLiteral("Portable Network Graphics (PNG) (*.png)"),
        QStringLiteral("Windows Metafile (WMF) (*.wmf)"),
        QStringLiteral("Enhanced Windows Metafile (EMF) (*.emf)"),
        QStringLiteral("Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX) (*.tga *.targa *.vda *.icb *.vst *.pix)"),
        QStringLiteral("Portable Pixmap, GrayMap, BitMap (PXM;PPM;PGM;PBM) (*.pxm *.ppm *.pgm *.pbm)"),
        QStringLiteral("Wireless Bitmap (WBMP) (*.wbmp)"),
        QStringLiteral("JPEG2000 (JP2) (*.jp2)"),
        QStringLiteral("JPEG2000 Code Stream (J2K;JPC;J2C) (*.j2k *.jpc *.j2c)"),
        QStringLiteral("Multipage PCX (DCX) (*.dcx)"),
        // The newer cameras' kinds follow the older ones in the same entry.
        QStringLiteral("Camera RAW (CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;DNG;CR3;ARW;RW2;NRW;SRW;SR2;RWL;KDC;"
                       "ERF;3FR;MEF;MOS;IIQ) (*.crw *.cr2 *.nef *.raw *.pef *.raf *.x3f *.bay *.orf *.srf *.mrw *.dcr "
                       "*.dng *.cr3 *.arw *.rw2 *.nrw *.srw *.sr2 *.rwl *.kdc *.erf *.3fr *.mef *.mos *.iiq)"),
        QStringLiteral("HEIF Image (HEIC;HEIF;HIF) (*.heic *.heif *.hif)"),
        QStringLiteral("AV1 Image File Format (AVIF) (*.avif)"),
        QStringLiteral("WebP Image (WEBP) (*.webp)"),
        QStringLiteral("JPEG XL (JXL) (*.jxl)"),
    };
}

} // namespace

// ---- the picture list ------------------------------------------------------------------

void TfrmMain::AddPictures(const QStringList& paths)
{
    if (paths.isEmpty() || m_adding)
        return;
    m_adding = true;
    const bool wasActive = isActiveWindow();
    UpdateActions();
    frmLoading->ProgBar->setPosition(0);
    frmLoading->lbStat->setText(QStringLiteral("Loading pictures. Please wait..."));
    frmLoading->show();
    QApplication::processEvents();

    const qsizetype n = paths.size();
    // The window's events run between pictures, but not more often than a
    // screen can show: repainting the list and the dialog for every one of
    // thousands of small headers would cost far more than reading them.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    try {
        for (qsizetype i = 0; i < n; ++i) {
            if (frmLoading->Aborted)
                break;
            const QString& path = paths[i];
            if (!isFile(path) || m_list->contains(path) || !imaging::IsReadableFormat(path))
                continue;
            PictureFacts facts = pictureFactsOrUnknown(path);
            // The size the run gives the picture, turned upright or not.
            const QSize size = SizeAsRead(QSize(facts.width, facts.height), facts.orientation, m_settings.get());
            facts.width = size.width();
            facts.height = size.height();
            m_list->append(PictureEntry::fromFacts(path, facts));
            if (sinceEvents.elapsed() >= kEventIntervalMs) {
                QApplication::processEvents();
                sinceEvents.restart();
            }
            frmLoading->ProgBar->setPosition(int(100 * i / n));
            frmLoading->lbStat->setText(
                QStringLiteral("Loading pictures. Please wait... [%1 / %2]").arg(i + 1).arg(n));
        }
    } catch (...) {
        // Adding ends quietly; the rows added so far stay.
    }
    frmLoading->hide();
    // Some window systems leave no window active once the dialog has gone.
    if (wasActive && !QApplication::activeWindow())
        activateWindow();
    fitColumns();
    PictureList->viewport()->update();
    m_adding = false;
    if (m_closeAfterAdding) {
        m_closeAfterAdding = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TfrmMain::fitColumns()
{
    int fixed = 0;
    for (int c = 1; c < PictureListModel::ColumnCount; ++c) {
        PictureList->setColumnWidth(c, PictureListModel::fixedWidth(c));
        if (!PictureList->isColumnHidden(c))
            fixed += PictureListModel::fixedWidth(c);
    }
    PictureList->setColumnWidth(PictureListModel::ColFilename, std::max(120, PictureList->viewport()->width() - fixed));
}

void TfrmMain::selectRow(int row)
{
    if (row < 0 || row >= m_list->count())
        return;
    const QSignalBlocker quiet(PictureList->selectionModel());
    const QModelIndex index = m_list->index(row, 0);
    PictureList->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    PictureList->scrollTo(index);
    PictureList->viewport()->update();
    m_current = m_list->entry(row).path;
    ActRemoveSel->setEnabled(!isRunning());
}

void TfrmMain::addPicturesFrom(const QString& baseFolder, const QStringList& paths)
{
    // The folder added from is the base of the run's sub-folders and where
    // the next dialog starts, also when it held nothing.
    BaseFolder = baseFolder;
    m_settings.update([this](JobSettings& s) { s.InitDir = BaseFolder; });
    if (paths.isEmpty())
        return;
    AddPictures(paths);
    afterAdding();
}

void TfrmMain::afterAdding()
{
    if (m_list->count() == 0)
        return;
    selectRow(0);
    refreshRenamePreview();
    refreshShownPreview();
}

void TfrmMain::PictureListSelectItem()
{
    QModelIndex index = PictureList->currentIndex();
    if (!index.isValid() || !PictureList->selectionModel()->isRowSelected(index.row(), {})) {
        const QModelIndexList rows = PictureList->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return;
        index = rows.last();
    }
    ActRemoveSel->setEnabled(!isRunning());
    m_current = m_list->entry(index.row()).path;
    refreshShownPreview();
}

void TfrmMain::ActOpenFilesExecute()
{
    const QStringList files = prompts().openFiles(this, QStringLiteral("Select pictures"), m_settings.get().InitDir,
                                                  openFilters());
    if (files.isEmpty())
        return;
    ActPicturesListExecute();
    addPicturesFrom(folderOf(files.first()), files);
    UpdateActions();
}

void TfrmMain::ActSelectFolderExecute()
{
    QString folder;
    QString mask;
    bool subFolders = false;
    {
        TfrmSelDir dialog(this);
        dialog.setFolder(m_settings.get().InitDir);
        if (dialog.exec() != QDialog::Accepted)
            return;
        folder = dialog.folder();
        mask = dialog.filter();
        subFolders = dialog.includeSubDirectories();
    }
    ActPicturesListExecute();
    m_list->clear();
    QList<FindFilesProblem> problems;
    addPicturesFrom(AddTrailingBackslash(folder), FindFiles(folder, mask, subFolders, &problems));
    UpdateActions();
    // Nothing is left out without a word.
    const QString leftOut = leftOutText(problems);
    if (!leftOut.isEmpty())
        prompts().error(this, leftOut);
}

void TfrmMain::DropFilesDrop(const QStringList& paths)
{
    if (isRunning() || m_adding)
        return;
    ActPicturesListExecute();
    if (!paths.isEmpty())
        addPicturesFrom(folderOf(paths.first()), paths);
    UpdateActions();
}

void TfrmMain::ActRemoveSelExecute()
{
    ActPicturesListExecute();
    const QModelIndexList selected = PictureList->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    std::vector<int> rows;
    for (const QModelIndex& i : selected)
        rows.push_back(i.row());
    {
        const QSignalBlocker quiet(PictureList->selectionModel());
        m_list->removeRows(rows);
        PictureList->selectionModel()->clearSelection();
    }
    UpdateActions();
    refreshShownPreview();
}

void TfrmMain::ActRemoveAllExecute()
{
    ActPicturesListExecute();
    if (prompts().confirm(this, QStringLiteral("Are you sure you want to remove these pictures?")))
        m_list->clear();
    UpdateActions();
}

bool TfrmMain::pictureListKeyDown(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // Home and End go to the first and the last picture (the table alone
    // would go to the first and last column); with Shift the selection
    // reaches there from the current row.
    if ((key == Qt::Key_Home || key == Qt::Key_End) && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        const int count = m_list->count();
        if (count == 0)
            return true;
        const int target = key == Qt::Key_Home ? 0 : count - 1;
        QItemSelectionModel* selection = PictureList->selectionModel();
        const QModelIndex to = m_list->index(target, 0);
        if (mods == Qt::ShiftModifier && PictureList->currentIndex().isValid()) {
            const QModelIndex from = m_list->index(PictureList->currentIndex().row(), 0);
            selection->select(QItemSelection(from, to), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            selection->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
        } else {
            selection->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        PictureList->scrollTo(to);
        return true;
    }
    // The menu key and Shift+F10 open the list's menu at the current row.
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        const QRect row = PictureList->visualRect(PictureList->currentIndex());
        const QPoint at = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
        pMenuList->popup(PictureList->viewport()->mapToGlobal(at));
        return true;
    }
    return false;
}

bool TfrmMain::handleDrop(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (droppedFiles(drag->mimeData()).isEmpty())
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = droppedFiles(drop->mimeData());
        if (files.isEmpty())
            return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Adding runs after the drop has ended, so the dragging program is not kept waiting.
        QTimer::singleShot(0, this, [this, files] { DropFilesDrop(files); });
        return true;
    }
    default:
        return false;
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (handleDrop(event))
        return true;
    if (watched == PictureList && event->type() == QEvent::KeyPress && pictureListKeyDown(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == PictureList->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

} // namespace orvane
