#pragma once
#include "OptionTable.h"
#include "PictureList.h"

#include "orvane/engine/BatchRun.h"
#include "orvane/engine/JobSettings.h"
#include "orvane/engine/ProcessingLog.h"
#include "orvane/engine/SharedSettings.h"
#include "orvane/engine/WorkingPicture.h"
#include "orvane/settings/AppSettings.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableView;
class QTimer;

namespace orvane {

class BatchController;
class LinkLabel;
class LogoPicture;
class PictureView;
class PreviewWorker;
struct PreviewResult;
struct RunResult;
class TaskGroup;
class TaskItem;
class TaskPane;
class TfrmLoading;
class TfrmProcess;
class TfrmReplace;
class TopBar;
class TOutputPage;
class TRenamePage;
class TResizePage;
class TWatermarkPage;

// Orvane's main window: the task pane, the two preview panes, the option
// pages that edit the one JobSettings, and the picture list. It owns the
// progress, replace and loading dialogs, the processing log and the logo.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    // Writes Setup.ini and the current preset (FormDestroy).
    ~TfrmMain() override;

    // The difference between the outer size stored in Setup.ini and the
    // window's client size: the frame of the window the sizes were designed
    // for (858 x 590 outside, 842 x 545 inside). The same allowance is used
    // both ways, so a size survives any number of restarts unchanged.
    static constexpr int kFrameWidth = 16;
    static constexpr int kFrameHeight = 45;
    // The width/height coupling keeps this ratio.
    static constexpr int kAspectWidth = 640;
    static constexpr int kAspectHeight = 480;
    // The delayed preview refresh.
    static constexpr int kRefreshIntervalMs = 400;

    // ---- state others read ----
    JobSettings settings() const { return m_settings.get(); }
    SharedSettings& sharedSettings() { return m_settings; }
    // Every option with its control and reaction.
    const OptionTable& options() const { return m_options; }
    QString currentPicture() const { return m_current; }
    QString BaseFolder;
    PictureListModel& pictureList() { return *m_list; }
    bool isSuspended() const { return m_suspended; }
    QString currentPresetName() const { return m_app.SelSettings; }
    const AppSettings& appSettings() const { return m_app; }
    TJvLogFile& logFile() { return m_log; }
    std::shared_ptr<const LogoPicture> logo() const;
    BatchController* batchController() const { return m_controller; }
    bool isRunning() const;
    // The parameters of the pictures the panes show (as read; for the
    // destination, as encoded).
    const imaging::EncodingParams& sourceParams() const { return m_srcParams; }
    const imaging::EncodingParams& destinationParams() const { return m_desParams; }
    // Whether the destination pane is the one on view.
    bool destinationShown() const;
    // Whether a destination preview asked for has yet to be shown.
    bool destinationPreviewPending() const;

    // ---- operations of the window ----
    void UpdateActions();
    void UpdateTaskCaptions();
    void RefreshSourcePreview();
    void RefreshDestinationPreview();
    void ShowPlaceholders();
    void ScheduleRefresh();
    void AddPictures(const QStringList& paths);
    void ApplyPreset(const QString& name);
    // Another instance asked for this one: restore, raise, and bring a modal
    // dialog on top.
    void restoreAndRaise();

    // ---- components ----
    TopBar* plTop = nullptr;
    TaskPane* tpMain = nullptr;
    TaskGroup* xpgFiles = nullptr;
    TaskGroup* xpgActions = nullptr;
    TaskGroup* xpgTools = nullptr;
    TaskItem* tiResize = nullptr;
    TaskItem* tiWatermark = nullptr;
    TaskItem* tiRename = nullptr;
    QLabel* lbSettings = nullptr;
    QComboBox* cbSettingsList = nullptr;
    LinkLabel* lbSettingsManager = nullptr;

    QTabBar* tbPic = nullptr;
    QStackedWidget* plView = nullptr;
    QWidget* spSource = nullptr;
    QWidget* spDestination = nullptr;
    PictureView* SrcEnView = nullptr;
    PictureView* DesEnView = nullptr;
    QLabel* plSourceHint = nullptr;
    QLabel* plDestHint = nullptr;
    QMenu* pMenuView = nullptr;

    QStackedWidget* plOption = nullptr;
    QWidget* spPicList = nullptr;
    TResizePage* spResize = nullptr;
    TWatermarkPage* spWatermark = nullptr;
    TRenamePage* spRename = nullptr;
    TOutputPage* spOutput = nullptr;
    QTableView* PictureList = nullptr;
    QMenu* pMenuList = nullptr;
    QLabel* lbTotal = nullptr;
    QPushButton* btnPreview = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnExit = nullptr;

    // Actions
    QAction* ActOpenFiles = nullptr;
    QAction* ActSelectFolder = nullptr;
    QAction* ActPicturesList = nullptr;
    QAction* ActRemoveSel = nullptr;
    QAction* ActRemoveAll = nullptr;
    QAction* ActExit = nullptr;
    QAction* ActStart = nullptr;
    QAction* ActViewLog = nullptr;
    QAction* ActCleanLog = nullptr;
    QAction* ActPreview = nullptr;
    QAction* ActHelpManual = nullptr;
    QAction* ActAbout = nullptr;
    QAction* ActFit = nullptr;
    QAction* ActShrink = nullptr;
    QAction* ActStretch = nullptr;
    QAction* ActUpdateDesEnView = nullptr;
    QAction* ActShowResize = nullptr;
    QAction* ActShowWatermark = nullptr;
    QAction* ActShowRename = nullptr;
    QAction* ActShowOutput = nullptr;
    QAction* ActEditPicture = nullptr;
    QAction* actSettingsManager = nullptr;
    QAction* ActShowInFolder = nullptr;

    // Dialogs that live as long as the window.
    TfrmProcess* frmProcess = nullptr;
    TfrmReplace* frmReplace = nullptr;
    TfrmLoading* frmLoading = nullptr;

signals:
    // The source pane was loaded with the current picture.
    void sourcePreviewRefreshed();
    // The destination preview was asked for (it runs beside the window).
    void destinationPreviewRequested();
    // The newest destination preview is in and the pane shows its result.
    void destinationPreviewRefreshed();

public slots:
    void ActOpenFilesExecute();
    void ActSelectFolderExecute();
    void ActPicturesListExecute();
    void ActRemoveSelExecute();
    void ActRemoveAllExecute();
    void ActExitExecute();
    void ActStartExecute();
    void ActViewLogExecute();
    void ActCleanLogExecute();
    void ActPreviewExecute();
    void ActAboutExecute();
    void lbTutorialClick();
    void ActFitExecute();
    void ActShrinkExecute();
    void ActStretchExecute();
    void ActUpdateDesEnViewExecute();
    void ActShowResizeExecute();
    void ActShowWatermarkExecute();
    void ActShowRenameExecute();
    void ActShowOutputExecute();
    void ActEditPictureExecute();
    // Opens the folder of the current picture with the desktop.
    void ActShowInFolderExecute();
    void actSettingsManagerExecute();
    void tbPicTabSelected(int index);
    void cbSettingsListSelect(int index);
    void DropFilesDrop(const QStringList& paths);
    void PictureListSelectItem();

    void seRsWidthChange(int value);
    void seRsHeightChange(int value);
    void cbRsModeChange();
    void cbOutputFormatChange();
    void cmWmTypeChange();
    void edtWmTextChange();
    void edtRnMaskChange();
    void seStartNoChange();
    void pMenuSize1Click(int tag);
    void btnWmFontClick();
    void shFontColorMouseDown();
    void feWmImageChange();
    void shBgColorMouseDown();
    void cbResizeClick();
    void cbAddWatermarkClick();
    void cbRenameClick();
    void cbChangeDPIClick();
    void cbRemoveBgClick();

protected:
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormDestroy();

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building the window (uMainLayout.cpp).
    void createActions();
    void buildWindow();
    QWidget* buildTaskColumn();
    QWidget* buildPreviewArea();
    QWidget* buildOptionArea();
    void buildMenus();

    // The options of the window, one row each (uMainOptionTable.cpp).
    void bindOptions();

    // Reactions of the options, presets and the logo (uMainOptions.cpp).
    void loadPresetFile(const QString& name);
    void reloadLogo(bool reportErrors);
    void applyBackgroundRemoval();
    void refreshRenamePreview();
    void refreshRenameWarning();
    void couple(bool widthChanged, int value);
    void showPage(QWidget* page);
    void showDestinationTab(bool destination);
    void refreshShownPreview();
    QString informationLine(const imaging::EncodingParams& params, qint64 fileSize) const;
    void fillSettingsList();
    void fontChanged();

    static bool isFile(const QString& path);

    // The picture list (uMainList.cpp).
    // Adds the paths as pictures from the folder (BaseFolder, InitDir), then
    // selects the first row.
    void addPicturesFrom(const QString& baseFolder, const QStringList& paths);
    void afterAdding();
    void fitColumns();
    void selectRow(int row);
    // The list's own keys; true when the key was taken.
    bool pictureListKeyDown(QKeyEvent* event);
    bool handleDrop(QEvent* event);

    // The previews (uMainPreview.cpp).
    void destinationPreviewDone(const PreviewResult& result);
    // The run wrote a picture: the destination pane shows it.
    void showWrittenPicture(const QString& destination, const QImage& picture);
    void destinationPreviewFailed(const QString& message);
    void runFinished(const RunResult& result);
    // The question before the window closes during a run, with what became
    // of the pictures so far.
    QString runningQuestionText() const;
    void onRefreshTick();

    SharedSettings m_settings;
    OptionTable m_options{m_settings};
    AppSettings m_app;
    TJvLogFile m_log;
    std::shared_ptr<LogoPicture> m_logo;
    PictureListModel* m_list = nullptr;
    BatchController* m_controller = nullptr;
    PreviewWorker* m_preview = nullptr;
    QTimer* m_refreshTimer = nullptr;
    int m_tickCount = 0;
    bool m_suspended = true;
    QString m_current;
    imaging::EncodingParams m_srcParams;
    imaging::EncodingParams m_desParams;
    QString m_logError;
    bool m_shownOnce = false;
    bool m_adding = false;
    bool m_closeAfterAdding = false;
    // Closing during a run: asking, or asked and waiting for the run to stop.
    bool m_askingToClose = false;
    bool m_closeAfterRun = false;
    std::optional<RunResult> m_endedWhileAsking;
    bool m_logoTypedFailed = false;
    int m_deferRefresh = 0;
    bool m_refreshPending = false;
};

// Rounds numerator / denominator (positive) to the nearest whole number,
// halves to the even neighbour.
int roundHalfEvenDiv(long long numerator, long long denominator);

} // namespace orvane
