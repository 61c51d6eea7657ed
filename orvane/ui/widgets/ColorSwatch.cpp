/*
 * Fills the frame's inside with the current colour and turns a left press into the pressed()
 * signal.
 */
#include "ColorSwatch.h"

#include <QMouseEvent>
#include <QPainter>

namespace orvane {

ColorSwatch::ColorSwatch(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setCursor(Qt::PointingHandCursor);
}

void ColorSwatch::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before QFrame opens its own on the same widget.
        QPainter painter(this);
        painter.fillRect(contentsRect(), m_color);
    }
    QFrame::paintEvent(event);
}

void ColorSwatch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed();
    QFrame::mousePressEvent(event);
}

} // namespace orvane
