/*
 * Hit-tests, drags and paints the selection rectangle. The rectangle is stored in picture units
 * and goes through viewRect, origin plus coordinate times scale, whenever it meets the cursor or
 * the screen. A drag runs from beginDrag through repeated dragTo calls to endDrag. Each step is
 * computed from the rectangle and point saved at the press, so handler corrections do not add up
 * from step to step.
 */
#include "SelectionLayer.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace lumifix {

namespace {

QRectF viewRect(const SelRect& r, QPointF origin, double scale)
{
    return QRectF(QPointF(origin.x() + r.left * scale, origin.y() + r.top * scale),
                  QPointF(origin.x() + r.right * scale, origin.y() + r.bottom * scale));
}

// The test is a square, not a circle: with handleRadius 3, a point up to 4 view pixels away on
// both axes still hits.
bool near(QPointF p, QPointF handle)
{
    const double reach = SelectionLayer::handleRadius + 1;
    return std::abs(p.x() - handle.x()) <= reach && std::abs(p.y() - handle.y()) <= reach;
}

} // namespace

SelectionLayer::Drag SelectionLayer::hitTest(QPointF p, QPointF origin, double scale) const
{
    if (!m_visible || !m_responsive)
        return Drag::None;
    const QRectF v = viewRect(m_rect, origin, scale);
    const double cx = (v.left() + v.right()) / 2, cy = (v.top() + v.bottom()) / 2;
    // Corners before sides, so a small rectangle can still be grown from a corner.
    if (near(p, {v.left(), v.top()}))
        return Drag::TopLeft;
    if (near(p, {v.right(), v.top()}))
        return Drag::TopRight;
    if (near(p, {v.left(), v.bottom()}))
        return Drag::BottomLeft;
    if (near(p, {v.right(), v.bottom()}))
        return Drag::BottomRight;
    if (near(p, {cx, v.top()}))
        return Drag::Top;
    if (near(p, {cx, v.bottom()}))
        return Drag::Bottom;
    if (near(p, {v.left(), cy}))
        return Drag::Left;
    if (near(p, {v.right(), cy}))
        return Drag::Right;
    // The body excludes its right and bottom edges, like the rectangle itself. It is tested last,
    // so handles win where they overlap it.
    if (p.x() >= v.left() && p.x() < v.right() && p.y() >= v.top() && p.y() < v.bottom())
        return Drag::Move;
    return Drag::None;
}

bool SelectionLayer::beginDrag(QPointF p, QPointF origin, double scale)
{
    m_drag = hitTest(p, origin, scale);
    if (m_drag == Drag::None)
        return false;
    // Kept in picture coordinates, so a drag stays tied to the picture if the origin or scale
    // changes between two events.
    m_dragStart = QPointF((p.x() - origin.x()) / scale, (p.y() - origin.y()) / scale);
    m_startRect = m_rect;
    return true;
}

bool SelectionLayer::dragTo(QPointF p, QPointF origin, double scale)
{
    if (m_drag == Drag::None)
        return false;
    const double dx = (p.x() - origin.x()) / scale - m_dragStart.x();
    const double dy = (p.y() - origin.y()) / scale - m_dragStart.y();
    SelRect proposed = dragged(m_startRect, m_drag, dx, dy);
    if (m_onResizing)
        m_onResizing(m_rect, proposed);
    // Compared after the handler ran, so a proposal corrected back to the current rectangle
    // reports no change.
    if (proposed == m_rect)
        return false;
    m_rect = proposed;
    return true;
}

SelRect SelectionLayer::dragged(const SelRect& s, Drag drag, double dx, double dy)
{
    SelRect r = s;
    // Moving shifts opposite edges equally and keeps the size; the minimum size applies to the
    // handles alone.
    if (drag == Drag::Move) {
        r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
        return r;
    }
    const bool left = drag == Drag::Left || drag == Drag::TopLeft || drag == Drag::BottomLeft;
    const bool right = drag == Drag::Right || drag == Drag::TopRight || drag == Drag::BottomRight;
    const bool top = drag == Drag::Top || drag == Drag::TopLeft || drag == Drag::TopRight;
    const bool bottom = drag == Drag::Bottom || drag == Drag::BottomLeft || drag == Drag::BottomRight;
    // The dragged edge stops where the rectangle would become thinner than
    // the minimum; the opposite edge never moves.
    if (left)
        r.left = std::min(s.left + dx, s.right - minSize);
    // With left 20 and right 50, dx = -35 gives max(15, 30) = 30, so the width stays 10. A
    // rectangle already thinner than the minimum grows to it on the first step.
    if (right)
        r.right = std::max(s.right + dx, s.left + minSize);
    if (top)
        r.top = std::min(s.top + dy, s.bottom - minSize);
    if (bottom)
        r.bottom = std::max(s.bottom + dy, s.top + minSize);
    return r;
}

void SelectionLayer::paint(QPainter& painter, QPointF origin, double scale) const
{
    if (!m_visible)
        return;
    const QRectF v = viewRect(m_rect, origin, scale);
    // The frame runs on the first pixels inside the rectangle; a stroked
    // QRect covers one pixel more than its size, hence the - 1.
    const int x0 = int(std::floor(v.left())), y0 = int(std::floor(v.top()));
    // A rectangle from 10 to 30 in the view gives x0 = 10 and x1 = 29; the stroke then covers
    // pixels 10 to 29. The max keeps an empty rectangle from producing a negative frame.
    const int x1 = std::max(x0, int(std::floor(v.right())) - 1), y1 = std::max(y0, int(std::floor(v.bottom())) - 1);
    const QRect frame(x0, y0, x1 - x0, y1 - y0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // Solid black goes under the white dashes so the frame shows on both light and dark pictures.
    // Width 0 is a cosmetic pen, one device pixel wide under any transform.
    painter.setPen(QPen(Qt::black, 0));
    painter.drawRect(frame);
    QPen dashes(Qt::white, 0);
    dashes.setDashPattern({2.0, 2.0});
    painter.setPen(dashes);
    painter.drawRect(frame);

    const double cx = (v.left() + v.right()) / 2, cy = (v.top() + v.bottom()) / 2;
    const QPointF handles[8] = {{v.left(), v.top()},   {cx, v.top()},      {v.right(), v.top()},
                                {v.right(), cy},       {v.right(), v.bottom()}, {cx, v.bottom()},
                                {v.left(), v.bottom()}, {v.left(), cy}};
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::white);
    for (const QPointF& h : handles) {
        const int x = int(std::floor(h.x())), y = int(std::floor(h.y()));
        // The stroke adds one pixel to the size of 6, so each handle covers 7 pixels, from x - 3
        // to x + 3.
        painter.drawRect(QRect(x - handleRadius, y - handleRadius, 2 * handleRadius, 2 * handleRadius));
    }
    painter.restore();
}

} // namespace lumifix
