#pragma once
#include "PictureOps.h"

#include <QPointF>
#include <functional>

class QPainter;

namespace lumifix {

// The rubber-band rectangle drawn over the picture: a dashed frame with eight
// handles that the user drags to resize it, or drags inside to move it. It
// lives in picture coordinates; the view gives it the scale and scroll.
class SelectionLayer {
public:
    // Called while the user drags a handle or the body: the rectangle before
    // the change and the proposal, which the handler may correct.
    using ResizingHandler = std::function<void(const SelRect& oldRect, SelRect& proposed)>;

    enum class Drag { None, Move, Left, Top, Right, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

    static constexpr double minSize = 10.0;  // picture pixels, for resizing by the handles
    static constexpr int handleRadius = 3;   // view pixels from a handle's centre to its frame

    SelRect rect() const { return m_rect; }
    void setRect(const SelRect& r) { m_rect = r; }
    bool visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    bool responsive() const { return m_responsive; }
    void setResponsive(bool v) { m_responsive = v; }
    void setResizingHandler(ResizingHandler h) { m_onResizing = std::move(h); }

    // What a press at this view point would drag; origin is the picture's
    // top-left in the view.
    Drag hitTest(QPointF viewPoint, QPointF origin, double scale) const;
    // Starts a drag if the point hits the layer; returns whether it did.
    bool beginDrag(QPointF viewPoint, QPointF origin, double scale);
    // Follows the cursor while dragging; returns whether the rectangle changed.
    bool dragTo(QPointF viewPoint, QPointF origin, double scale);
    void endDrag() { m_drag = Drag::None; }
    bool dragging() const { return m_drag != Drag::None; }

    void paint(QPainter& painter, QPointF origin, double scale) const;

    // The proposal for a drag of kind `drag` from `start` by (dx, dy) picture pixels.
    static SelRect dragged(const SelRect& start, Drag drag, double dx, double dy);

private:
    SelRect m_rect;
    bool m_visible = true;
    bool m_responsive = true;
    ResizingHandler m_onResizing;
    Drag m_drag = Drag::None;
    QPointF m_dragStart;  // picture coordinates of the press
    SelRect m_startRect;
};

} // namespace lumifix
