#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>

class QMenu;

namespace orvane {

// One preview pane of the main window: a picture on white, shown at its size
// or scaled to the pane by the three automatic modes, always with
// nearest-neighbour sampling so every pixel of the encoded result can be
// seen. Transparent parts show the white behind them. A picture larger than
// the pane is scrolled by dragging it with the mouse or with the wheel.
class PictureView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    void clear();
    const QImage& picture() const { return m_picture; }
    // A view whose picture is at most 1 x 1 pixel holds no picture.
    bool isEmpty() const { return m_picture.width() <= 1 && m_picture.height() <= 1; }

    // AutoFit scales to the pane whether larger or smaller, AutoShrink only
    // reduces a larger picture, AutoStretch only enlarges a smaller one.
    bool autoFit() const { return m_autoFit; }
    bool autoShrink() const { return m_autoShrink; }
    bool autoStretch() const { return m_autoStretch; }
    void setDisplayMode(bool autoFit, bool autoStretch, bool autoShrink);

    // The scale the picture is drawn at in the pane as it is now, and the
    // rectangle it covers in viewport coordinates.
    double scale() const;
    QRect pictureRect() const;

    // The menu the right mouse button opens.
    void setPopupMenu(QMenu* menu) { m_menu = menu; }
    QMenu* popupMenu() const { return m_menu; }

    QSize sizeHint() const override { return QSize(200, 150); }
    QSize minimumSizeHint() const override { return QSize(16, 16); }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSize drawnSize() const;
    void layoutPicture();
    const QPixmap& scaledPixmap() const;

    QImage m_picture;
    bool m_autoFit = false;
    bool m_autoShrink = true;
    bool m_autoStretch = false;
    QMenu* m_menu = nullptr;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_scrollStart;
    mutable QPixmap m_scaled;  // the picture as drawn, made again when the drawn size changes
};

} // namespace orvane
