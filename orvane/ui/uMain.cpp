#include "uMain.h"

#include "BatchController.h"
#include "Launch.h"
#include "PreviewWorker.h"
#include "Prompts.h"
#include "uAbout.h"
#include "uLoading.h"
#include "uLog.h"
#include "uProcessing.h"
#include "uReplace.h"
#include "uOutputPage.h"
#include "uRenamePage.h"
#include "uResizePage.h"
#include "uView.h"
#include "uWatermarkPage.h"
#include "widgets/FileEdit.h"
#include "widgets/PictureView.h"
#include "widgets/TaskPane.h"
#include "widgets/UiLook.h"

#include "orvane/engine/BatchRun.h"
#include "orvane/engine/ProgramFolder.h"
#include "orvane/engine/Watermark.h"
#include "orvane/settings/Presets.h"

#include "imaging/FileSystem.h"


#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>

#include <exception>

namespace orvane {


bool TfrmMain::isFile(const QString& path)
{
    // Through the file layer: a name of any bytes is a file like any other.
    return !path.isEmpty() && imaging::isFile(path);
}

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
    // Cleared so that isRunning() answers false, instead of reading a deleted object, if it is
    // asked during the rest of the teardown.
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
        // Where no window manager gives a new window the keyboard (a bare X
        // server), the window asks for it, so keys work from the start.
        QTimer::singleShot(0, this, [this] {
            if (!QApplication::activeWindow())
                activateWindow();
        });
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
    // The keyboard starts where the work starts.
    if (QWidget* open = tpMain->findChild<QWidget*>(QStringLiteral("tiOpenFiles")))
        open->setFocus();
    if (!m_logError.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            const QString message = m_logError;
            m_logError.clear();
            prompts().error(this, message);
        });
    }
}

// Qt sends ActivationChange for losing activation as well as for gaining it; isActiveWindow()
// picks out the gain.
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
    // One try block covers both files: if writing the program settings throws, the preset is not
    // written either.
    try {
        const Qt::WindowStates state = windowState();
        // The same codes FormCreate reads: 1 minimized, 2 maximized, 0 normal. A window that is
        // both counts as minimized, since that flag is tested first.
        m_app.WinState = (state & Qt::WindowMinimized) ? 1 : (state & Qt::WindowMaximized) ? 2 : 0;
        // A maximized or minimized window keeps the size it will return to.
        const QSize normal = (state & (Qt::WindowMinimized | Qt::WindowMaximized)) && normalGeometry().isValid()
            ? normalGeometry().size()
            : size();
        // FormCreate subtracts these same frame constants, so a width of 842 is stored as 842 +
        // kFrameWidth and comes back as 842. Changing one side alone would make the window grow or
        // shrink with each session.
        m_app.WinWidth = normal.width() + kFrameWidth;
        m_app.WinHeight = normal.height() + kFrameHeight;
        SaveAppSettings(folder, m_app);
        QDir().mkpath(presetFolder(folder));
        // The current options are written back into the selected preset, so changes made during
        // the session are kept under its name. The folder is made first because it may not exist
        // yet.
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
    if (isRunning() || m_askingToClose) {
        // A run goes: ask first, and close once it has stopped, so the
        // picture at hand is finished and every file written is in the log.
        event->ignore();
        if (m_closeAfterRun || m_askingToClose)
            return;
        m_askingToClose = true;
        const bool stop = prompts().confirm(this, runningQuestionText());
        m_askingToClose = false;
        std::optional<RunResult> ended = std::exchange(m_endedWhileAsking, std::nullopt);
        if (!stop) {
            if (ended)
                runFinished(*ended);
            return;
        }
        m_closeAfterRun = true;
        if (ended)
            runFinished(*ended);
        else
            m_controller->requestAbort();
        return;
    }
    event->accept();
}

QString TfrmMain::runningQuestionText() const
{
    int written = 0;
    int failed = 0;
    int skipped = 0;
    for (int row = 0; row < m_list->count(); ++row) {
        const QString& status = m_list->entry(row).status;
        written += status == QLatin1String("Written");
        failed += status == QLatin1String("Failed");
        skipped += status == QLatin1String("Skipped");
    }
    return QStringLiteral("The batch process is still running: %1 written, %2 failed, %3 skipped so far.\r\n"
                          "Would you like to stop it and exit? ")
        .arg(written)
        .arg(failed)
        .arg(skipped);
}

void TfrmMain::ActExitExecute()
{
    close();
}

void TfrmMain::restoreAndRaise()
{
    // Takes away only the minimized flag, so a window that was maximized before comes back
    // maximized.
    if (windowState() & Qt::WindowMinimized)
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    // An open modal dialog blocks input to this window, so it is raised last; otherwise it could
    // end up hidden behind a window that does not respond.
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
    // There is no controller during FormCreate and after the destructor has deleted it; both count
    // as not running.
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

// The page is set as well as the tab, because a tab bar sends no change signal when the wanted tab
// is already current.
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
    // An index other than 1, such as the -1 of a bar without a current tab, leads to the source
    // page. The tab order and the page order in plView must stay the same.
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
        for (QAction* a : {ActPreview, ActStart, ActRemoveAll, ActRemoveSel, ActEditPicture, ActShowInFolder})
            a->setEnabled(false);
        ShowPlaceholders();
        m_current.clear();
    } else {
        ActPreview->setEnabled(true);
        ActEditPicture->setEnabled(true);
        ActShowInFolder->setEnabled(true);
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
    if (m_askingToClose) {
        // The answer to the closing question decides what follows.
        m_endedWhileAsking = result;
        return;
    }
    if (m_closeAfterRun) {
        // The user chose to exit: no question about the output folder, but
        // an error that ended the run is still told.
        m_closeAfterRun = false;
        if (result.outcome == RunOutcome::Failed || result.outcome == RunOutcome::NoOutputFolder)
            prompts().error(this, result.message);
        UpdateActions();
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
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
    const QString help = ShippedFolder() + QStringLiteral("help.html");
    OpenPathWithDesktop(this, help,
                        QStringLiteral("The tutorial %1 could not be opened.").arg(QDir::toNativeSeparators(help)));
}

void TfrmMain::ActEditPictureExecute()
{
    if (!isFile(m_current))
        return;
    StartPictureEditor(this, m_current);
}

void TfrmMain::ActShowInFolderExecute()
{
    if (!isFile(m_current))
        return;
    QString folder = imaging::absolutePath(m_current).section(QLatin1Char('/'), 0, -2);
    if (folder.isEmpty())
        folder = QStringLiteral("/");
    OpenPathWithDesktop(this, folder,
                        QStringLiteral("The folder %1 could not be opened.")
                            .arg(imaging::displayPath(QDir::toNativeSeparators(folder))));
}

// This and the next two methods set exactly one of the three display flags: the first fits, the
// second stretches, the third shrinks. Empty panes are skipped.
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

bool TfrmMain::event(QEvent* event)
{
    if (handleDrop(event))
        return true;
    if (event->type() == QEvent::WindowUnblocked) {
        // A dialog of the window has closed. Where no window manager hands
        // the keyboard back (a bare X server, the offscreen platform), the
        // window takes it, so the next key is not lost.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !QApplication::activeWindow() && !QApplication::activeModalWidget())
                activateWindow();
        });
    }
    return QWidget::event(event);
}

} // namespace orvane
