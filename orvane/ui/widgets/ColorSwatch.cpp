/*
 * Converts between packed integer colours and QColor, and draws a focusable frame filled with one
 * colour. Mouse and keyboard input only emit pressed(); the shown colour changes through setColor,
 * which repaints and reports the change.
 */
#include "ColorSwatch.h"

#include "UiLook.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace orvane {

QColor colorOfBgr(int bgr)
{
    // 0xFF8000 gives red 0, green 128 and blue 255; bits above the low 24 are ignored.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

int bgrOfColor(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

ColorSwatch::ColorSwatch(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ColorSwatch::setToolTipAndName(const QString& text)
{
    setToolTip(text);
    setAccessibleName(text);
}

void ColorSwatch::setColor(const QColor& color)
{
    // Setting the same colour again emits nothing, so two objects that update each other come to
    // rest.
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(color);
}

void ColorSwatch::paintEvent(QPaintEvent* event)
{
    {
        // The block ends this painter before QFrame opens its own on the same widget.
        QPainter painter(this);
        painter.fillRect(contentsRect(), m_color);
    }
    QFrame::paintEvent(event);
    if (hasFocus()) {
        // The keyboard's place: a dotted line inside the frame, seen on any colour.
        QPainter painter(this);
        const QRect inner = contentsRect().adjusted(1, 1, -2, -2);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(inner);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(inner);
    }
}

void ColorSwatch::keyPressEvent(QKeyEvent* event)
{
    if (look::isActivationKey(event)) {
        emit pressed();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ColorSwatch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed();
    QFrame::mousePressEvent(event);
}

} // namespace orvane
