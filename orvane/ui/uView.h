#pragma once
#include "orvane/engine/JobSettings.h"
#include "orvane/engine/Watermark.h"
#include "orvane/engine/WorkingPicture.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QImage>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace orvane {

class LogoPicture;
class SharedSettings;

// A zoomable picture on white, scrolled by dragging it with the mouse; alpha
// is shown over a light chequer pattern.
class ZoomPictureView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ZoomPictureView(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    int zoom() const { return m_zoom; }
    void setZoom(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateScrollBars();
    QImage m_picture;
    int m_zoom = 100;
    QPoint m_dragStart;
    QPoint m_scrollStart;
    bool m_dragging = false;
};

// The result viewer ("View Result"): one picture of the list as the run
// would write it, previous/next through the list, zoom, and the facts of the
// encoded result in the status bar. Shown modally and freed after closing.
class TfrmView : public QDialog {
    Q_OBJECT
public:
    using SettingsGetter = std::function<JobSettings()>;

    // paths: the picture list's entries; current: the selected entry (-1
    // when none is selected, which shows the first).
    TfrmView(const QStringList& paths, int current, SettingsGetter settings, const QString& baseFolder,
             std::shared_ptr<const LogoPicture> logo, QWidget* parent = nullptr);
    TfrmView(const QStringList& paths, int current, const SharedSettings& settings, const QString& baseFolder,
             std::shared_ptr<const LogoPicture> logo, QWidget* parent = nullptr);

    QString FSourcePath;
    QString FDestPath;
    QString FPreviewFile;
    int FCount = 0;
    int FIndex = 0;
    int FZoom = 100;

    // The text of status panel 0..4.
    QString panelText(int panel) const;
    // The picture shown, as read back from the preview file, and its parameters.
    const WorkingPicture& shownPicture() const { return m_shown; }

    QToolBar* ToolBarView = nullptr;
    QToolButton* ToolBtnPre = nullptr;
    QToolButton* ToolBtnNext = nullptr;
    QToolButton* ToolBtnZoomOut = nullptr;
    QToolButton* ToolBtnZoomIn = nullptr;
    QToolButton* ToolBtnZoom = nullptr;
    QToolButton* ToolBtnExit = nullptr;
    ZoomPictureView* ImageEnView = nullptr;
    QStatusBar* SBarView = nullptr;

public slots:
    void ToolBtnPreClick();  // both ToolBtnPre and ToolBtnNext; the sender's Tag gives the direction
    void ToolBtnZoomOutClick();
    void ToolBtnZoomInClick();
    void ToolBtnZoomClick();
    void ToolBtnExitClick();
    void ShowPictureInfo();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void FormCreate();
    void FormShow();
    void FormKeyDown(QKeyEvent* event);

private:
    void step(int tag);
    void enableButtons();
    // Renders FSourcePath; false (last picture kept, panel 4 emptied) when
    // the file is gone; errors go to the error box.
    void render();

    QStringList m_paths;
    SettingsGetter m_settings;
    QString m_baseFolder;
    std::shared_ptr<const LogoPicture> m_logo;
    WatermarkContext m_watermark;  // the viewer's own, its text masks kept while it steps
    WorkingPicture m_shown;
    QLabel* m_panels[5] = {};
    bool m_shownOnce = false;
};

} // namespace orvane
