#pragma once
#include "SelectionLayer.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <memory>

class QAction;
class QToolButton;

namespace lumifix {

// The scrolling, zooming picture view: the picture is anchored at the
// top-left corner, drawn at the current scale with nearest-neighbour
// resampling on the workspace background, with the selection layer on top.
class ImageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    // The displayed picture (Format_ARGB32). Call changed() after editing it in place.
    QImage& bitmap() { return m_bitmap; }
    const QImage& bitmap() const { return m_bitmap; }
    void setBitmap(const QImage& picture);
    void changed();

    // The ICC profile of the picture's colours (empty: sRGB). The view shows
    // the picture converted to sRGB, the colours the screen is taken to show.
    const QByteArray& colourProfile() const { return m_colourProfile; }
    void setColourProfile(const QByteArray& profile);

    float scale() const { return m_scale; }
    void setScale(float scale);

    // Where the picture's top-left corner is in the viewport.
    QPoint picturePosition() const;
    // Viewport point to picture pixel: minus the picture's position, divided
    // by the scale, truncated toward zero.
    QPoint viewToPicture(QPoint viewportPoint) const;

    // Shown in the middle of the view while there is no picture.
    void setEmptyAction(QAction* action);
    QToolButton* emptyButton() const { return m_emptyButton; }

    // The layer list holds at most the one selection.
    SelectionLayer* selection() const { return m_selection.get(); }
    SelectionLayer* createSelection();
    void freeSelection();

signals:
    // Raised after the layer has seen the event, like the picture's own mouse
    // handlers; positions are viewport coordinates.
    void mouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pos);
    void mouseMove(Qt::MouseButtons buttons, QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSize scaledSize() const;
    void updateScrollBars();
    void updateCursor(QPointF pos);
    void placeEmptyButton();
    void relayout();
    const QImage& shownBitmap();

    QImage m_bitmap;
    QByteArray m_colourProfile;
    bool m_convertForScreen = false;
    QImage m_shown;  // the picture in sRGB, made when first painted after a change
    bool m_shownStale = true;
    float m_scale = 1.0f;
    bool m_transparent = false;  // some pixel is not opaque
    std::unique_ptr<SelectionLayer> m_selection;
    QToolButton* m_emptyButton = nullptr;
};

} // namespace lumifix
