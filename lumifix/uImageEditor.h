#pragma once
#include "EditorIO.h"
#include "EditorPrompts.h"
#include "ImageView.h"
#include "MovePanel.h"
#include "PictureOps.h"
#include "UndoHistory.h"

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <memory>

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QSlider;
class QStatusBar;
class QToolBar;

namespace lumifix {

// The editor window: one picture, a rectangular selection, crop, rotation,
// flips, tone adjustments, clipboard, undo and redo, zoom and Save.
class TfrmImageEditor : public QMainWindow {
    Q_OBJECT
public:
    // picturePath is the program's first argument as given (empty when none).
    // Prompts answer the save dialog and show errors; null gives Qt's dialogs.
    explicit TfrmImageEditor(const QString& picturePath, std::unique_ptr<EditorPrompts> prompts = nullptr,
                             QWidget* parent = nullptr);
    ~TfrmImageEditor() override;

    // True when the start-up found no file under the path, or was given none
    // and the user chose none: the program then ends before its window shows.
    bool terminateRequested() const { return m_terminate; }

    // What the commands work on.
    const QImage& picture() const { return ImgViewEdit->bitmap(); }
    const UndoHistory& history() const { return m_history; }
    // The picture differs from the one opened or last saved.
    bool isModified() const { return m_history.state() != m_savedState; }
    const QString& picturePath() const { return FPicturePath; }
    // Where Save writes, and as which type (none: Save asks as Save As does).
    const QString& documentPath() const { return m_documentPath; }
    bool hasSelection() const { return FHasSelection; }
    SelRect selectionRect() const;
    bool isSelecting() const { return FSelecting; }
    int zoomLevel() const { return FZoomLevel; }
    double contrastPos() const { return FContrastPos; }
    double brightnessPos() const { return FBrightnessPos; }
    double gammaPos() const { return FGammaPos; }
    // The dialog settings the next Save opens with.
    const SaveRequest& saveDialog() const { return SavePictureDlg; }

    // Selection operations.
    void DropSelection();
    void TrackSelection();
    void ShowSelection(const SelRect& rect);
    void SelectionResizing(const SelRect& oldRect, SelRect& proposed);

public slots:
    void actOpenExecute();
    void actSaveExecute();
    void actSaveAsExecute();
    void actArrowExecute();
    void actSelectExecute();
    void actUndoExecute();
    void actRedoExecute();
    void actCropExecute();
    void actCopyExecute();
    void actPasteExecute();
    void actRotateExecute();
    void actVerticalExecute();
    void actHorizontalExecute();
    void actAutoExecute();
    void actAdjustExecute();
    void actOutExecute();
    void actInExecute();
    void act100Execute();
    void actFitExecute();
    void actExitExecute();

    void TrackBar1Change();
    void Edit1KeyPress();
    void btnOkClick();
    void btnCancelClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void ImgViewEditMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pos);
    void ImgViewEditMouseMove(Qt::MouseButtons buttons, QPoint pos);

private:
    void FormCreate();
    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildAdjustPanel();
    QAction* makeAction(const char* name, const QString& caption, const QString& hint, const char* icon);
    // Runs a command; an error stops it and is shown with its text.
    template <typename F>
    void run(F&& command);
    void setDisplayed(const QImage& picture);
    // Shows the edited picture and records the step back to `before`.
    void showEdited(const QImage& before, const QImage& edited);
    void showTurned(UndoHistory::Turn turn, const QImage& turned);
    // Another command changes the picture: the adjust panel's preview is
    // taken as it stands first, so every change is one step of the history.
    void finishAdjust();
    void RefreshAdjustPreview();
    void ApplyAdjustments(QImage& picture) const;
    QRect selectionForCommands() const;
    // Replaces the picture by the file's; false with a message when it
    // cannot be read, the picture then stays.
    bool openFile(const QString& path);
    void writeDocument(const QString& path, SaveType type);
    // Asks about changes not yet saved; false when the user keeps the picture.
    bool maybeSaveChanges();
    void setZoom(float scale);

    std::unique_ptr<EditorPrompts> m_prompts;
    bool m_terminate = false;

public:
    // Components; each one's objectName is its member name.
    QMenuBar* MenuM = nullptr;
    QFrame* CoolBarEdit = nullptr;
    QToolBar* ToolBarMain = nullptr;
    ImageView* ImgViewEdit = nullptr;
    QStatusBar* sbMain = nullptr;
    QLabel* sbMainText = nullptr;
    QFrame* pbMBG = nullptr;
    TMovePanel* pbMT = nullptr;
    QLabel* lbContrast = nullptr;
    QLabel* lbBrightness = nullptr;
    QLabel* lbGamma = nullptr;
    QSlider* TrackBar1 = nullptr;
    QSlider* TrackBar2 = nullptr;
    QSlider* TrackBar3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    QAction* actOpen = nullptr;
    QAction* actSave = nullptr;
    QAction* actSaveAs = nullptr;
    QAction* actArrow = nullptr;
    QAction* actSelect = nullptr;
    QAction* actUndo = nullptr;
    QAction* actRedo = nullptr;
    QAction* actCrop = nullptr;
    QAction* actCopy = nullptr;
    QAction* actPaste = nullptr;
    QAction* actRotate = nullptr;
    QAction* actVertical = nullptr;
    QAction* actHorizontal = nullptr;
    QAction* actAuto = nullptr;
    QAction* actAdjust = nullptr;
    QAction* actOut = nullptr;
    QAction* actIn = nullptr;
    QAction* act100 = nullptr;
    QAction* actFit = nullptr;
    QAction* actExit = nullptr;

private:
    QActionGroup* m_tools = nullptr;
    SaveRequest SavePictureDlg;

    QString FPicturePath;
    UndoHistory m_history;
    std::uint64_t m_savedState = 0;
    QString m_documentPath;
    std::optional<SaveType> m_documentType;
    QImage FWorkBitmap;
    QImage FSaveBitmap;
    QImage FAdjustSource;
    QImage FAdjustPreview;
    bool FHasSelection = false;
    SelectionLayer* FSelectionLayer = nullptr;
    bool FSelecting = false;
    QPoint FAnchor;
    QPoint FDragPoint;
    int FZoomLevel = 10;
    double FContrastPos = 0;
    double FBrightnessPos = 0;
    double FGammaPos = 0;
};

} // namespace lumifix
