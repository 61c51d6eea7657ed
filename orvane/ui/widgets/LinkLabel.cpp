/*
 * Emits clicked() when the left button is released inside the label, so moving off it before
 * letting go cancels the click.
 */
#include "LinkLabel.h"

#include <QMouseEvent>

namespace orvane {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

} // namespace orvane
