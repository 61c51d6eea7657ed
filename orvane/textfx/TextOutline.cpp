#include "TextOutline.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvane::textfx {

namespace {

// Contours longer than this are cut into pieces: a rectangle (an underline,
// a strike-out line) under a whole line of text would otherwise reach every
// tile of its row.
constexpr double kLongestPiece = 128.0;

// Qt replaces a path by its intersection with the target when the path
// reaches far beyond it; a tile must never see that. Contours of glyphs
// larger than this are filled in one piece.
constexpr double kLargestTiledContour = 768.0;

// A closed contour of four edges, the first horizontal, then vertical, then
// horizontal, then vertical (as QPainterPath::addRect makes them), longer
// than kLongestPiece: its corners in drawing order.
bool isLongRectangle(const QPainterPath& path, int first, int end, QPointF corner[4])
{
    if (end - first != 5)
        return false;
    QPointF p[5];
    for (int i = 0; i < 5; ++i) {
        const QPainterPath::Element& e = path.elementAt(first + i);
        if (i > 0 && !e.isLineTo())
            return false;
        p[i] = e;
    }
    if (p[4] != p[0] || p[0].y() != p[1].y() || p[1].x() != p[2].x() || p[2].y() != p[3].y()
        || p[3].x() != p[0].x())
        return false;
    std::copy(p, p + 4, corner);
    return std::abs(p[1].x() - p[0].x()) > kLongestPiece;
}

} // namespace

QTransform cellTransform(QPoint at, int orientationTenths)
{
    QTransform t;
    t.translate(at.x(), at.y());
    if (orientationTenths != 0)
        t.rotate(-orientationTenths / 10.0);
    return t;
}

TextOutline::TextOutline(const QFont& font, const QString& text)
{
    if (text.isEmpty())
        return;
    QPainterPath glyphs;
    glyphs.addText(QPointF(0, QFontMetrics(font).ascent()), font, text);

    m_path.setFillRule(Qt::WindingFill);
    const int n = glyphs.elementCount();
    for (int first = 0; first < n;) {
        int end = first + 1;
        while (end < n && !glyphs.elementAt(end).isMoveTo())
            ++end;
        QPointF c[4];
        if (end - first <= 1) {
            // a lone move: nothing to fill
        } else if (isLongRectangle(glyphs, first, end, c)) {
            // Pieces side by side, each drawn in the rectangle's own order:
            // the edges they share run both ways along the same line and
            // cancel, so the pieces fill like the whole.
            const double xa = c[0].x(), xb = c[1].x(), ya = c[0].y(), yb = c[2].y();
            const int pieces = int(std::ceil(std::abs(xb - xa) / kLongestPiece));
            double u0 = xa;
            for (int k = 1; k <= pieces; ++k) {
                const double u1 = k == pieces ? xb : xa + (xb - xa) * k / pieces;
                m_path.moveTo(u0, ya);
                // (the move may take the place of an empty path's first element)
                const int start = m_path.elementCount() - 1;
                m_path.lineTo(u1, ya);
                m_path.lineTo(u1, yb);
                m_path.lineTo(u0, yb);
                m_path.lineTo(u0, ya);
                m_contours.push_back(
                    {start, m_path.elementCount(), QRectF(QPointF(u0, ya), QPointF(u1, yb)).normalized()});
                u0 = u1;
            }
        } else {
            int start = 0;
            for (int i = first; i < end; ++i) {
                const QPainterPath::Element& e = glyphs.elementAt(i);
                switch (e.type) {
                case QPainterPath::MoveToElement:
                    m_path.moveTo(e);
                    start = m_path.elementCount() - 1;
                    break;
                case QPainterPath::LineToElement: m_path.lineTo(e); break;
                case QPainterPath::CurveToElement:
                    m_path.cubicTo(e, glyphs.elementAt(i + 1), glyphs.elementAt(i + 2));
                    i += 2;
                    break;
                case QPainterPath::CurveToDataElement: break;
                }
            }
            const int stop = m_path.elementCount();
            double x0 = m_path.elementAt(start).x, x1 = x0, y0 = m_path.elementAt(start).y, y1 = y0;
            for (int i = start + 1; i < stop; ++i) {
                const QPainterPath::Element& e = m_path.elementAt(i);
                x0 = std::min(x0, e.x);
                x1 = std::max(x1, e.x);
                y0 = std::min(y0, e.y);
                y1 = std::max(y1, e.y);
            }
            if (stop - start > 1)
                m_contours.push_back({start, stop, QRectF(QPointF(x0, y0), QPointF(x1, y1))});
        }
        first = end;
    }
}

void TextOutline::appendContour(QPainterPath& to, const Contour& contour) const
{
    for (int i = contour.first; i < contour.end; ++i) {
        const QPainterPath::Element& e = m_path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement: to.moveTo(e); break;
        case QPainterPath::LineToElement: to.lineTo(e); break;
        case QPainterPath::CurveToElement:
            to.cubicTo(e, m_path.elementAt(i + 1), m_path.elementAt(i + 2));
            i += 2;
            break;
        case QPainterPath::CurveToDataElement: break;
        }
    }
}

void TextOutline::fill(QImage& grey, const QTransform& toDevice) const
{
    if (grey.isNull() || isEmpty())
        return;
    QPainter painter(&grey);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(toDevice);
    painter.fillPath(m_path, Qt::white);
}

void TextOutline::fillTiles(QSize size, int tileSize, const QTransform& toDevice,
                            const std::function<void(const QImage& tile, QPoint origin)>& take) const
{
    if (isEmpty() || size.isEmpty() || tileSize <= 0)
        return;
    const int cols = (size.width() + tileSize - 1) / tileSize;
    const int rows = (size.height() + tileSize - 1) / tileSize;

    // Which contours reach which tile; a contour changes the pixels its
    // points lie in, one more on each side leaves room for rounding.
    std::vector<std::vector<int>> buckets(std::size_t(cols) * std::size_t(rows));
    bool tiled = cols * rows > 1;
    for (std::size_t k = 0; k < m_contours.size() && tiled; ++k) {
        const QRectF r = toDevice.mapRect(m_contours[k].bounds);
        if (r.width() > kLargestTiledContour || r.height() > kLargestTiledContour)
            tiled = false;
        const double left = std::floor(r.left()) - 1, right = std::floor(r.right()) + 1;
        const double top = std::floor(r.top()) - 1, bottom = std::floor(r.bottom()) + 1;
        // Wholly beside, above or below the picture: nothing there to change.
        if (right < 0 || bottom < 0 || left >= size.width() || top >= size.height())
            continue;
        const int c0 = int(std::max(left, 0.0)) / tileSize, c1 = int(std::min(right, size.width() - 1.0)) / tileSize;
        const int r0 = int(std::max(top, 0.0)) / tileSize, r1 = int(std::min(bottom, size.height() - 1.0)) / tileSize;
        for (int ty = r0; ty <= r1; ++ty)
            for (int tx = c0; tx <= c1; ++tx)
                buckets[std::size_t(ty) * std::size_t(cols) + std::size_t(tx)].push_back(int(k));
    }

    if (!tiled) {
        QImage whole(size, QImage::Format_Grayscale8);
        if (whole.isNull())
            return;
        whole.fill(0);
        fill(whole, toDevice);
        take(whole, QPoint(0, 0));
        return;
    }

    QImage tile(tileSize, tileSize, QImage::Format_Grayscale8);
    for (int ty = 0; ty < rows; ++ty)
        for (int tx = 0; tx < cols; ++tx) {
            const std::vector<int>& bucket = buckets[std::size_t(ty) * std::size_t(cols) + std::size_t(tx)];
            if (bucket.empty())
                continue;
            QPainterPath part;
            part.setFillRule(Qt::WindingFill);
            for (int k : bucket)
                appendContour(part, m_contours[std::size_t(k)]);
            const QPoint origin(tx * tileSize, ty * tileSize);
            tile.fill(0);
            {
                QPainter painter(&tile);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setTransform(toDevice * QTransform::fromTranslate(-origin.x(), -origin.y()));
                painter.fillPath(part, Qt::white);
            }
            take(tile, origin);
        }
}

} // namespace orvane::textfx
