#include "uMain.h"

#include "BatchController.h"
#include "PreviewWorker.h"
#include "Prompts.h"
#include "uAbout.h"
#include "uLoading.h"
#include "uLog.h"
#include "uProcessing.h"
#include "uReplace.h"
#include "uSelDir.h"
#include "uOutputPage.h"
#include "uRenamePage.h"
#include "uResizePage.h"
#include "uView.h"
#include "uWatermarkPage.h"
#include "widgets/FileEdit.h"
#include "widgets/GradientProgressBar.h"
#include "widgets/PictureView.h"
#include "widgets/UiLook.h"

#include "orvane/engine/BatchRun.h"
#include "orvane/engine/FindFiles.h"
#include "orvane/engine/OrientationAndColour.h"
#include "orvane/engine/PictureFacts.h"
#include "orvane/engine/ProgramFolder.h"
#include "orvane/engine/Watermark.h"
#include "orvane/settings/Presets.h"

#include "imaging/ColorManagement.h"
#include "imaging/PictureIO.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace orvane {

namespace {

// How often the adding loop lets the window's events run.
constexpr qint64 kEventIntervalMs = 30;

bool isFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The folder of a path, with a trailing separator.
QString folderOf(const QString& path)
{
    return AddTrailingBackslash(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

// The local files of a drag, in the order given; empty when it carries none.
QStringList droppedFiles(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << QDir::toNativeSeparators(url.toLocalFile());
    return paths;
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

// ---- creation and the end ------------------------------------------------------------

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setFont(look::uiFont(8));
    setWindowIcon(QIcon(look::picture(QStringLiteral("orvane.svg"), 64)));
    setMinimumSize(270, 50);
    setAcceptDrops(true);
    m_list = new PictureListModel(this);
    for (auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_list, change, this, &TfrmMain::refreshRenameWarning);
    connect(m_list, &QAbstractItemModel::modelReset, this, &TfrmMain::refreshRenameWarning);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("tmRefresh"));
    m_refreshTimer->setInterval(kRefreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &TfrmMain::onRefreshTick);
    m_preview = new PreviewWorker(this);
    connect(m_preview, &PreviewWorker::finished, this,
            [this](int, const PreviewResult& result) { destinationPreviewDone(result); });
    connect(m_preview, &PreviewWorker::failed, this,
            [this](int, const QString& message) { destinationPreviewFailed(message); });

    createActions();
    buildWindow();
    buildMenus();
    resize(842, 545);
    bindOptions();
    m_options.showQuietly(defaultJobSettings());
    spWatermark->showFont(m_settings.get());

    connect(PictureList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.isEmpty())
                    PictureListSelectItem();
            });
    PictureList->installEventFilter(this);
    PictureList->viewport()->installEventFilter(this);

    FormCreate();

    // The dialogs that live as long as the window, in the order the program creates them.
    frmProcess = new TfrmProcess(this);
    frmReplace = new TfrmReplace(this);
    frmLoading = new TfrmLoading(this);
    m_controller = new BatchController(m_settings, *frmProcess, *frmReplace, m_log, this, this);
    connect(m_controller, &BatchController::startNoChanged, this, [this] {
        m_options.showStored("StartNo");
    });
    connect(m_controller, &BatchController::filterChangedToNone, this, [this] {
        m_options.showStored("Filter");
    });
    connect(m_controller, &BatchController::finished, this, &TfrmMain::runFinished);
    connect(m_controller, &BatchController::pictureDone, this,
            [this](int index, PictureStatus status, const QString& reason) {
                static const char* const words[] = {"Written", "Skipped", "Failed"};
                m_list->setStatus(index, QString::fromLatin1(words[int(status)]), reason);
            });
    connect(m_controller, &BatchController::pictureWritten, this, &TfrmMain::showWrittenPicture);

    // Files dropped anywhere on the window go to the list, also where a
    // child would take the drop for itself (the text boxes).
    for (QWidget* w : findChildren<QWidget*>())
        if (w->acceptDrops())
            w->installEventFilter(this);
}

TfrmMain::~TfrmMain()
{
    // The run's worker reads the settings and the log: it ends first.
    delete m_controller;
    m_controller = nullptr;
    FormDestroy();
}

void TfrmMain::FormCreate()
{
    m_suspended = true;
    setWindowTitle(QStringLiteral("Orvane 3.0"));
    m_logo = std::make_shared<LogoPicture>();

    const QString folder = ProgramFolder();
    try {
        BindProcessingLog(m_log, folder);
    } catch (const std::exception& e) {
        // The log that could not be read is kept as it is: this session's
        // records stay in memory rather than overwrite it.
        m_logError = QString::fromUtf8(e.what());
        m_log.setAutoSave(false);
    }
    m_log.setActive(true);

    try {
        m_app = LoadAppSettings(folder);
    } catch (const std::exception&) {
        m_app = AppSettings();
    }
    loadPresetFile(m_app.SelSettings);
    reloadLogo(false);

    // The normal size comes from the file even when the window opens
    // maximized, so restoring it later gives the size the user left.
    resize(std::max(minimumWidth(), m_app.WinWidth - kFrameWidth),
           std::max(minimumHeight(), m_app.WinHeight - kFrameHeight));
    // The window opens centred on the screen; it is not placed from the file.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Placing the window resets its state, so the state comes last.
    if (m_app.WinState == 1)
        setWindowState(Qt::WindowMinimized);
    else if (m_app.WinState == 2)
        setWindowState(Qt::WindowMaximized);

    ShowPlaceholders();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    plView->setCurrentWidget(spSource);
    plOption->setCurrentWidget(spPicList);
    tbPic->setCurrentIndex(0);
    fillSettingsList();
    cbRsModeChange();
    cbOutputFormatChange();
    cmWmTypeChange();
    cbChangeDPIClick();
    if (cbSettingsList->currentIndex() >= 0)
        ApplyPreset(cbSettingsList->currentText());
    UpdateActions();
    UpdateTaskCaptions();
    if (!m_logError.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            const QString message = m_logError;
            m_logError.clear();
            prompts().error(this, message);
        });
    }
}

void TfrmMain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    QWidget::changeEvent(event);
}

void TfrmMain::FormActivate()
{
    m_suspended = false;
}

void TfrmMain::FormDestroy()
{
    const QString folder = ProgramFolder();
    try {
        const Qt::WindowStates state = windowState();
        m_app.WinState = (state & Qt::WindowMinimized) ? 1 : (state & Qt::WindowMaximized) ? 2 : 0;
        // A maximized or minimized window keeps the size it will return to.
        const QSize normal = (state & (Qt::WindowMinimized | Qt::WindowMaximized)) && normalGeometry().isValid()
            ? normalGeometry().size()
            : size();
        m_app.WinWidth = normal.width() + kFrameWidth;
        m_app.WinHeight = normal.height() + kFrameHeight;
        SaveAppSettings(folder, m_app);
        QDir().mkpath(presetFolder(folder));
        SavePreset(presetPath(folder, m_app.SelSettings), m_settings.get());
    } catch (...) {
        // Failures at exit are ignored.
    }
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (m_adding) {
        // The adding loop runs inside this window's events: stop it first,
        // and close once it has given up.
        m_closeAfterAdding = true;
        frmLoading->Aborted = true;
        event->ignore();
        return;
    }
    event->accept();
}

void TfrmMain::ActExitExecute()
{
    close();
}

void TfrmMain::restoreAndRaise()
{
    if (windowState() & Qt::WindowMinimized)
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this && modal->isVisible() && modal->isEnabled()) {
        modal->raise();
        modal->activateWindow();
    }
}

bool TfrmMain::destinationPreviewPending() const
{
    return m_preview->isPending();
}

bool TfrmMain::isRunning() const
{
    return m_controller && m_controller->isRunning();
}

// ---- pages and tabs ------------------------------------------------------------------

bool TfrmMain::destinationShown() const
{
    return plView->currentWidget() == spDestination;
}

void TfrmMain::showPage(QWidget* page)
{
    plOption->setCurrentWidget(page);
}

void TfrmMain::showDestinationTab(bool destination)
{
    tbPic->setCurrentIndex(destination ? 1 : 0);
    plView->setCurrentWidget(destination ? spDestination : spSource);
}

void TfrmMain::ActPicturesListExecute()
{
    showPage(spPicList);
    showDestinationTab(false);
}

void TfrmMain::ActShowResizeExecute()
{
    showPage(spResize);
    showDestinationTab(true);
}

void TfrmMain::ActShowWatermarkExecute()
{
    showPage(spWatermark);
    showDestinationTab(true);
}

void TfrmMain::ActShowRenameExecute()
{
    showPage(spRename);
    showDestinationTab(true);
}

void TfrmMain::ActShowOutputExecute()
{
    showPage(spOutput);
    showDestinationTab(true);
}

void TfrmMain::tbPicTabSelected(int index)
{
    const int page = index == 1 ? 1 : 0;
    plView->setCurrentIndex(page);
    if (page == 1)
        RefreshDestinationPreview();
    else
        RefreshSourcePreview();
}

void TfrmMain::refreshShownPreview()
{
    if (tbPic->currentIndex() == 1)
        RefreshDestinationPreview();
    else
        RefreshSourcePreview();
}

// ---- actions -------------------------------------------------------------------------

void TfrmMain::UpdateActions()
{
    const int count = m_list->count();
    const bool busy = isRunning() || m_adding;
    if (count == 0) {
        for (QAction* a : {ActPreview, ActStart, ActRemoveAll, ActRemoveSel, ActEditPicture})
            a->setEnabled(false);
        ShowPlaceholders();
        m_current.clear();
    } else {
        ActPreview->setEnabled(true);
        ActEditPicture->setEnabled(true);
        // While a run goes, the list and a second run wait for it.
        ActStart->setEnabled(!busy);
        ActRemoveAll->setEnabled(!busy);
        ActRemoveSel->setEnabled(!busy);
    }
    ActOpenFiles->setEnabled(!busy);
    ActSelectFolder->setEnabled(!busy);
    lbTotal->setText(QStringLiteral("Total: %1.").arg(count));
}

void TfrmMain::ActStartExecute()
{
    if (plOption->currentWidget() != spOutput) {
        ActShowOutputExecute();
        return;
    }
    if (m_list->count() == 0 || isRunning())
        return;
    m_controller->setLogo(m_logo);
    if (!m_controller->start(m_list->paths(), BaseFolder))
        return;
    // The pane now belongs to the run: a preview still on its way is not shown.
    m_preview->cancel();
    DesEnView->unsetCursor();
    m_list->clearStatuses();
    PictureList->setColumnHidden(PictureListModel::ColStatus, false);
    fitColumns();
    UpdateActions();
}

void TfrmMain::runFinished(const RunResult& result)
{
    // The progress dialog has gone; the window takes the keyboard back.
    if (!QApplication::activeWindow())
        activateWindow();
    ReportRunOutcome(this, result);
    if (result.outcome == RunOutcome::Finished || result.outcome == RunOutcome::Stopped) {
        showPage(spPicList);
    } else if (result.outcome == RunOutcome::NoOutputFolder) {
        if (plOption->currentWidget() != spOutput)
            ActShowOutputExecute();
        spOutput->edtOutputFolder->setFocus();
    }
    UpdateActions();
}

void TfrmMain::ActPreviewExecute()
{
    if (m_list->count() == 0)
        return;
    TfrmView view(m_list->paths(), m_list->rowOf(m_current), m_settings, BaseFolder, m_logo, this);
    view.exec();
}

void TfrmMain::ActViewLogExecute()
{
    ViewLogs(this, m_log);
}

void TfrmMain::ActCleanLogExecute()
{
    CleanLogs(this, m_log);
}

void TfrmMain::ActAboutExecute()
{
    TfrmAbout about(this);
    about.exec();
}

void TfrmMain::lbTutorialClick()
{
    const QString help = ProgramFolder() + QStringLiteral("help.html");
    if (isFile(help))
        QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

void TfrmMain::ActEditPictureExecute()
{
    if (!isFile(m_current))
        return;
    // One argument, never read by a shell; a failure to start says nothing.
    QProcess::startDetached(ProgramFolder() + QStringLiteral("lumifix"), {m_current});
}

void TfrmMain::ActFitExecute()
{
    for (PictureView* v : {SrcEnView, DesEnView})
        if (!v->isEmpty())
            v->setDisplayMode(true, false, false);
}

// "Shrink" reduces larger pictures and "Stretch" enlarges smaller ones, as
// their names say.
void TfrmMain::ActShrinkExecute()
{
    for (PictureView* v : {SrcEnView, DesEnView})
        if (!v->isEmpty())
            v->setDisplayMode(false, false, true);
}

void TfrmMain::ActStretchExecute()
{
    for (PictureView* v : {SrcEnView, DesEnView})
        if (!v->isEmpty())
            v->setDisplayMode(false, true, false);
}

// ---- previews --------------------------------------------------------------------------

QString TfrmMain::informationLine(const imaging::EncodingParams& p, qint64 fileSize) const
{
    return QStringLiteral("Dimensions(px): %1 x %2; Type: %3; Color: %4; File size: %5; DPI: %6")
        .arg(p.width)
        .arg(p.height)
        .arg(FileTypeName(p.fileType), ColorCountText(p.bitsPerPixel()), FormatFileSize(fileSize))
        .arg(p.dpiX);
}

void TfrmMain::ShowPlaceholders()
{
    const QString data = ProgramFolder() + QStringLiteral("Data") + QDir::separator();
    // Without a placeholder file the pane is emptied, so it never goes on
    // showing a picture that has left the list.
    const auto placeholder = [](PictureView* view, const QString& path) {
        view->clear();
        if (!isFile(path))
            return;
        try {
            view->setPicture(imaging::readPicture(path).image);
        } catch (const std::exception&) {
        }
    };
    // A preview still on its way belongs to a picture no longer shown.
    m_preview->cancel();
    DesEnView->unsetCursor();
    placeholder(SrcEnView, data + QStringLiteral("source.bmp"));
    placeholder(DesEnView, data + QStringLiteral("destination.bmp"));
    m_srcParams = imaging::EncodingParams();
    m_desParams = imaging::EncodingParams();
    plSourceHint->setText(QStringLiteral("Original picture"));
    plDestHint->setText(QStringLiteral("Destination picture"));
}

void TfrmMain::RefreshSourcePreview()
{
    if (!isFile(m_current) || !imaging::IsReadableFormat(m_current))
        return;
    try {
        imaging::DecodedPicture picture = imaging::readPicture(m_current);
        SrcEnView->setPicture(imaging::inSrgb(picture.image, picture.params.metadata.icc));
        m_srcParams = picture.params;
        plSourceHint->setText(informationLine(m_srcParams, FileSizeOf(m_current)));
        emit sourcePreviewRefreshed();
    } catch (const std::exception&) {
        // The pane keeps what it showed.
    }
}

void TfrmMain::RefreshDestinationPreview()
{
    if (m_deferRefresh > 0) {
        m_refreshPending = true;
        return;
    }
    // During a run the pane shows the pictures the run writes.
    if (!isFile(m_current) || isRunning())
        return;
    if (m_settings.get().Filter < 0) {
        // Shown before the preview, without asking for a second one.
        ++m_deferRefresh;
        m_options.change([](JobSettings& s) { s.Filter = 0; });
        --m_deferRefresh;
        m_refreshPending = false;
    }
    // The preview runs beside the window; the pane shows the busy cursor
    // until the newest request's result is in.
    m_preview->request(m_current, BaseFolder, m_settings.get(), m_logo);
    DesEnView->setCursor(Qt::BusyCursor);
    emit destinationPreviewRequested();
}

void TfrmMain::destinationPreviewDone(const PreviewResult& result)
{
    DesEnView->unsetCursor();
    if (!result.shown || isRunning())
        return;
    DesEnView->setPicture(result.picture.image);
    m_desParams = result.picture.params;
    plDestHint->setText(informationLine(m_desParams, FileSizeOf(result.previewFile)));
    emit destinationPreviewRefreshed();
}

void TfrmMain::destinationPreviewFailed(const QString& message)
{
    DesEnView->unsetCursor();
    prompts().error(this, message);
}

void TfrmMain::showWrittenPicture(const QString& destination, const QImage& picture)
{
    DesEnView->setPicture(picture);
    // The facts of the file as written; a kind Orvane does not read back
    // (PDF) is named by its extension.
    const PictureFacts facts = pictureFactsOrUnknown(destination);
    imaging::EncodingParams p;
    p.width = picture.width();
    p.height = picture.height();
    p.fileType = facts.fileType;
    if (p.fileType == imaging::FileType::Unknown) {
        if (const imaging::FormatInfo* f = imaging::formatForWriteExtension(imaging::fileExtension(destination)))
            p.fileType = f->type;
    }
    p.bitsPerSample = facts.bitsPerPixel > 0 ? facts.bitsPerPixel : picture.depth() == 1 ? 1 : 24;
    p.samplesPerPixel = 1;
    p.dpiX = facts.dpi;
    m_desParams = p;
    plDestHint->setText(informationLine(p, facts.fileSize));
}

void TfrmMain::ScheduleRefresh()
{
    m_tickCount = 0;
    // Enabling a running timer keeps its rhythm.
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
}

void TfrmMain::onRefreshTick()
{
    if (!destinationShown())
        return;
    if (m_tickCount < 2) {
        ++m_tickCount;
        return;
    }
    m_refreshTimer->stop();
    m_tickCount = 0;
    RefreshDestinationPreview();
}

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
    BaseFolder = folderOf(files.first());
    m_settings.update([this](JobSettings& s) { s.InitDir = BaseFolder; });
    AddPictures(files);
    afterAdding();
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
    BaseFolder = AddTrailingBackslash(folder);
    m_settings.update([this](JobSettings& s) { s.InitDir = BaseFolder; });
    m_list->clear();
    const QStringList found = FindFiles(folder, mask, subFolders);
    if (!found.isEmpty()) {
        AddPictures(found);
        afterAdding();
    }
    UpdateActions();
}

void TfrmMain::DropFilesDrop(const QStringList& paths)
{
    if (isRunning() || m_adding)
        return;
    ActPicturesListExecute();
    if (!paths.isEmpty()) {
        BaseFolder = folderOf(paths.first());
        m_settings.update([this](JobSettings& s) { s.InitDir = BaseFolder; });
        AddPictures(paths);
        afterAdding();
    }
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

void TfrmMain::pictureListKeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && ActRemoveSel->isEnabled())
        ActRemoveSel->trigger();
}

bool TfrmMain::event(QEvent* event)
{
    if (handleDrop(event))
        return true;
    return QWidget::event(event);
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
    if (watched == PictureList && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            pictureListKeyDown(key);
            return true;
        }
    }
    if (watched == PictureList->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

} // namespace orvane
