/*
 * Drags the parent widget by the cursor's screen movement between mouse events, then passes each
 * event on as a signal.
 */
#include "MovePanel.h"

#include <QMouseEvent>

namespace lumifix {

TMovePanel::TMovePanel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::SizeAllCursor);
}

void TMovePanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Screen coordinates are needed because the strip travels with its parent, which would
        // shift widget-local positions under the cursor.
        m_last = event->globalPosition().toPoint();
    }
    emit mousePressed(event);
}

void TMovePanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && parentWidget()) {
        const QPoint now = event->globalPosition().toPoint();
        parentWidget()->move(parentWidget()->pos() + (now - m_last));
        m_last = now;
    }
    emit mouseMoved(event);
}

void TMovePanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    emit mouseReleased(event);
}

} // namespace lumifix
