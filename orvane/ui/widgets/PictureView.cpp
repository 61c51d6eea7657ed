/*
 * Shows one picture in a scrollable pane, scaled by the display mode. A new picture, mode or pane
 * size goes through layoutPicture, which sets the scroll ranges from drawnSize; painting then
 * takes the place from pictureRect and the pixels from scaledPixmap. The scroll bar values are the
 * only record of the scroll position, and dragging just changes them.
 */
#include "PictureView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace orvane {

PictureView::PictureView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void PictureView::setPicture(const QImage& picture)
{
    m_picture = picture;
    // The cached pixmap is checked by size alone, so without this a new picture of the same size
    // would still show the old pixels.
    m_scaled = QPixmap();
    layoutPicture();
    viewport()->update();
}

void PictureView::clear()
{
    setPicture(QImage());
}

void PictureView::setDisplayMode(bool autoFit, bool autoStretch, bool autoShrink)
{
    m_autoFit = autoFit;
    m_autoStretch = autoStretch;
    m_autoShrink = autoShrink;
    layoutPicture();
    viewport()->update();
}

double PictureView::scale() const
{
    if (m_picture.isNull())
        return 1.0;
    // The pane without scroll bars: a picture that fits needs none.
    const QSize pane = maximumViewportSize();
    // The smaller ratio lets both sides fit: 4000 x 3000 in a pane of 800 x 500 gives min(0.2,
    // 0.167) = 0.167.
    const double fit = std::min(double(pane.width()) / m_picture.width(), double(pane.height()) / m_picture.height());
    // A pane with no width or height would give a scale of zero.
    if (fit <= 0)
        return 1.0;
    // AutoFit wins over the other two modes; with none that applies, the picture keeps its own
    // size.
    if (m_autoFit)
        return fit;
    if (m_autoShrink && fit < 1.0)
        return fit;
    if (m_autoStretch && fit > 1.0)
        return fit;
    return 1.0;
}

QSize PictureView::drawnSize() const
{
    if (m_picture.isNull())
        return QSize();
    const double s = scale();
    // A very thin picture keeps at least one pixel: 5000 x 2 at scale 0.1 would otherwise round to
    // a height of 0.
    return QSize(std::max(1, int(std::lround(m_picture.width() * s))), std::max(1, int(std::lround(m_picture.height() * s))));
}

QRect PictureView::pictureRect() const
{
    const QSize drawn = drawnSize();
    if (drawn.isEmpty())
        return QRect();
    const QSize pane = viewport()->size();
    // Each axis is handled alone. A width of 600 in a pane of 800 is centred at x = 100; a width
    // of 1000 scrolled by 150 starts at x = -150.
    const int x = drawn.width() < pane.width() ? (pane.width() - drawn.width()) / 2 : -horizontalScrollBar()->value();
    const int y = drawn.height() < pane.height() ? (pane.height() - drawn.height()) / 2 : -verticalScrollBar()->value();
    return QRect(QPoint(x, y), drawn);
}

void PictureView::layoutPicture()
{
    const QSize drawn = drawnSize();
    const QSize pane = viewport()->size();
    // The range is what sticks out of the pane, and setRange pulls the current value back into it.
    // A bar that appears or goes changes the viewport's size, which leads back here through
    // resizeEvent.
    horizontalScrollBar()->setRange(0, std::max(0, drawn.width() - pane.width()));
    verticalScrollBar()->setRange(0, std::max(0, drawn.height() - pane.height()));
    horizontalScrollBar()->setPageStep(pane.width());
    verticalScrollBar()->setPageStep(pane.height());
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(16);
    const bool scrollable = drawn.width() > pane.width() || drawn.height() > pane.height();
    viewport()->setCursor(scrollable ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

const QPixmap& PictureView::scaledPixmap() const
{
    // Reduced to the screen's own pixels (twice the drawn size on a screen
    // scaled by two), so nothing is lost to a second scaling; never larger
    // than the picture itself, which the painter enlarges pixel by pixel.
    const QSize drawn = drawnSize();
    const qreal ratio = devicePixelRatioF();
    QSize made = (QSizeF(drawn) * ratio).toSize();
    // From 4000 x 3000 drawn at 400 x 300 on a screen of ratio 2, an 800 x 600 copy is made. Once
    // either side would reach the picture's own, the whole picture is kept instead.
    if (made.width() >= m_picture.width() || made.height() >= m_picture.height())
        made = m_picture.size();
    if (m_scaled.size() != made) {
        // Nearest-neighbour, like the pixels of the encoded file. The copy is
        // kept, so painting and scrolling a 12-megapixel photo stays cheap.
        const QImage source = m_picture.hasAlphaChannel()
            ? m_picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            : m_picture;
        m_scaled = QPixmap::fromImage(made == m_picture.size()
                                          ? source
                                          : source.scaled(made, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    return m_scaled;
}

void PictureView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    if (m_picture.isNull())
        return;
    painter.drawPixmap(pictureRect(), scaledPixmap());
}

void PictureView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutPicture();
}

void PictureView::scrollContentsBy(int, int)
{
    // The picture's place is worked out from the scroll bars at each paint, so a scroll needs only
    // a repaint.
    viewport()->update();
}

void PictureView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragStart = event->position().toPoint();
        m_scrollStart = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        if (horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0)
            viewport()->setCursor(Qt::ClosedHandCursor);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PictureView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // The distance is measured from the press, not from the last move, so the picture returns
        // to its place when the pointer does. setValue keeps the result within the range.
        const QPoint moved = event->position().toPoint() - m_dragStart;
        horizontalScrollBar()->setValue(m_scrollStart.x() - moved.x());
        verticalScrollBar()->setValue(m_scrollStart.y() - moved.y());
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PictureView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        // Brings back the open hand or the arrow after the closed hand of the drag.
        layoutPicture();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PictureView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void PictureView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_menu)
        m_menu->exec(event->globalPos());
}

} // namespace orvane
