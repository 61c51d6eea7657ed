/*
 * Draws a picture at a chosen scale in a scroll area and lets the mouse work on an optional
 * selection layer above it. A new or edited picture goes through changed(), which scans its alpha
 * and calls relayout() to refit the scroll bars, the empty-view button and the viewport. The
 * scroll bar values are the only record of the scroll position: painting, hit tests and drags all
 * take the picture's origin from them. The sRGB copy is made during painting, so after an edit in
 * place it stays out of date until changed() marks it stale.
 */
#include "ImageView.h"

#include "imaging/ColorManagement.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSizeGrip>
#include <QToolButton>
#include <cmath>

namespace lumifix {

ImageView::ImageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // Bars that never hide keep the viewport's size independent of the picture, so
    // updateScrollBars() can set the ranges without the bars changing that size in turn.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setCornerWidget(new QSizeGrip(this));
    // The workspace background, as behind the documents of a multi-document window.
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    // Without tracking, moves arrive only while a button is held, and updateCursor() could not
    // follow the pointer over the selection's handles.
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::StyledPanel);
}

ImageView::~ImageView() = default;

void ImageView::setBitmap(const QImage& picture)
{
    // The alpha scan in changed() reads rows as QRgb, so other formats are converted here. A null
    // picture stays null and puts the view in its empty state.
    m_bitmap = picture.isNull() || picture.format() == QImage::Format_ARGB32
                   ? picture
                   : picture.convertToFormat(QImage::Format_ARGB32);
    changed();
}

void ImageView::setColourProfile(const QByteArray& profile)
{
    m_colourProfile = profile;
    m_convertForScreen = imaging::describesOtherThanSrgb(profile);
    // Drops the copy made with the old profile at once; the next paint makes another if the new
    // profile needs one.
    m_shown = QImage();
    m_shownStale = true;
    viewport()->update();
}

const QImage& ImageView::shownBitmap()
{
    if (!m_convertForScreen)
        return m_bitmap;
    if (m_shownStale) {
        m_shown = imaging::inSrgb(m_bitmap, m_colourProfile);
        m_shownStale = false;
    }
    return m_shown;
}

void ImageView::changed()
{
    m_shownStale = true;
    m_transparent = false;
    // The loop condition and the break end the scan at the first pixel that is not opaque, so only
    // a fully opaque picture is read to its end. A null picture has height 0 and leaves the flag
    // false.
    for (int y = 0; y < m_bitmap.height() && !m_transparent; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(m_bitmap.constScanLine(y));
        for (int x = 0; x < m_bitmap.width(); ++x)
            if (qAlpha(line[x]) != 255) {
                m_transparent = true;
                break;
            }
    }
    relayout();
}

void ImageView::relayout()
{
    // The ranges come first: a smaller picture or scale makes the bars pull in their values, and
    // the next paint reads its origin from them.
    updateScrollBars();
    placeEmptyButton();
    viewport()->update();
}

void ImageView::setEmptyAction(QAction* action)
{
    // Made once as a child of the viewport, which owns it; later calls only swap the action.
    if (!m_emptyButton) {
        m_emptyButton = new QToolButton(viewport());
        m_emptyButton->setObjectName(QStringLiteral("btnOpenEmpty"));
        m_emptyButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        m_emptyButton->setIconSize(QSize(48, 48));
        m_emptyButton->setAutoRaise(true);
    }
    m_emptyButton->setDefaultAction(action);
    placeEmptyButton();
}

void ImageView::placeEmptyButton()
{
    if (!m_emptyButton)
        return;
    m_emptyButton->adjustSize();
    const QSize size = m_emptyButton->sizeHint();
    // In a viewport 400 wide, a button 80 wide gets its left edge at 160.
    m_emptyButton->setGeometry(QRect(QPoint((viewport()->width() - size.width()) / 2,
                                            (viewport()->height() - size.height()) / 2),
                                     size));
    m_emptyButton->setVisible(m_bitmap.isNull());
}

void ImageView::setScale(float scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    relayout();
}

QSize ImageView::scaledSize() const
{
    // Rounded down, so 333 pixels at scale 0.5 take 166. actFitExecute() tests its scale with the
    // same rounding, so the two must change together.
    return QSize(int(std::floor(m_bitmap.width() * double(m_scale))),
                 int(std::floor(m_bitmap.height() * double(m_scale))));
}

QPoint ImageView::picturePosition() const
{
    // Scrolled right by 50, the picture's left edge is at x = -50. The ranges start at 0, so a
    // picture smaller than the view stays at the top left.
    return QPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QPoint ImageView::viewToPicture(QPoint p) const
{
    // With the picture scrolled by 50 at scale 2, view x = 25 gives (25 + 50) / 2 = 37.5, so pixel
    // 37. The result is not limited to the picture; TrackSelection() does that for itself.
    const QPoint origin = picturePosition();
    // int() truncates toward zero, also for points left of or above the picture.
    return QPoint(int((p.x() - origin.x()) / double(m_scale)), int((p.y() - origin.y()) / double(m_scale)));
}

SelectionLayer* ImageView::createSelection()
{
    // An existing layer is reused. The view keeps ownership, and the returned pointer is valid
    // until freeSelection().
    if (!m_selection)
        m_selection = std::make_unique<SelectionLayer>();
    return m_selection.get();
}

void ImageView::freeSelection()
{
    m_selection.reset();
    viewport()->update();
}

void ImageView::updateScrollBars()
{
    const QSize content = scaledSize();
    const QSize view = viewport()->size();
    // A picture 1000 wide in a view 600 wide scrolls over 0..400; one that fits gets the range
    // 0..0.
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(std::max(1, view.width() / 20));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(std::max(1, view.height() / 20));
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPoint origin = picturePosition();
    if (!m_bitmap.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QRect target(origin, scaledSize());
        // Transparent parts show a checkerboard, so they do not pass for
        // the workspace.
        if (m_transparent) {
            QPixmap tile(16, 16);
            tile.fill(QColor(255, 255, 255));
            QPainter t(&tile);
            t.fillRect(0, 0, 8, 8, QColor(204, 204, 204));
            t.fillRect(8, 8, 8, 8, QColor(204, 204, 204));
            // The tile's painter has to finish before the pixmap is used as a brush.
            t.end();
            // Anchors the pattern to the picture, so the squares scroll along with it.
            painter.setBrushOrigin(origin);
            painter.fillRect(target, QBrush(tile));
        }
        painter.drawImage(target, shownBitmap());
    }
    if (m_selection)
        m_selection->paint(painter, origin, m_scale);
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    placeEmptyButton();
}

void ImageView::scrollContentsBy(int, int)
{
    // The distances are not needed, since paintEvent() reads the new scroll bar values.
    viewport()->update();
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_selection && event->button() == Qt::LeftButton)
        m_selection->beginDrag(event->position(), picturePosition(), m_scale);
    // Emitted last because a handler may free the selection, as the editor does under the Arrow
    // tool; m_selection is not touched afterwards.
    emit mouseDown(event->button(), event->buttons(), pos);
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_selection && m_selection->dragging() && (event->buttons() & Qt::LeftButton)) {
        // Repaints only when the drag really changed the rectangle.
        if (m_selection->dragTo(event->position(), picturePosition(), m_scale))
            viewport()->update();
    }
    updateCursor(event->position());
    emit mouseMove(event->buttons(), event->position().toPoint());
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    // The drag ends before the cursor is updated, since updateCursor() returns early while one is
    // running.
    if (m_selection && event->button() == Qt::LeftButton)
        m_selection->endDrag();
    updateCursor(event->position());
}

void ImageView::updateCursor(QPointF pos)
{
    using D = SelectionLayer::Drag;
    if (m_selection && m_selection->dragging())
        return;  // the shape chosen at the press stays for the whole drag
    const D hit = m_selection ? m_selection->hitTest(pos, picturePosition(), m_scale) : D::None;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (hit) {
    case D::Move: shape = Qt::SizeAllCursor; break;
    case D::Left: case D::Right: shape = Qt::SizeHorCursor; break;
    case D::Top: case D::Bottom: shape = Qt::SizeVerCursor; break;
    case D::TopLeft: case D::BottomRight: shape = Qt::SizeFDiagCursor; break;
    case D::TopRight: case D::BottomLeft: shape = Qt::SizeBDiagCursor; break;
    case D::None: break;
    }
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}

} // namespace lumifix
