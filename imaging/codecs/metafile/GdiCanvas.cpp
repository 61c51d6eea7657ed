/*
 * Replays GDI drawing calls on a QImage through one QPainter and turns device-independent bitmaps
 * into QImages. Coordinates arrive in logical units; the device state in m_dc, with its world
 * transform and the page mapper, decides where they land on the picture. While a path is recorded,
 * outlines are added to it; otherwise fillPath() draws them at once. Painting starts with
 * applyState(), because drawing leaves the painter's transform changed. Clips are kept in picture
 * pixels, and charge() adds up the work so that a file beyond the limit ends in an exception.
 */
#include "GdiCanvas.h"

#include "imaging/codecs/RasterSupport.h"
#include "imaging/Limits.h"

#include <QFontMetricsF>

#include <cmath>
#include <cstring>

namespace imaging::metafile {

namespace {

// Pen styles, brush styles and raster operations of GDI.
constexpr int PS_NULL = 5;
constexpr int BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2;
constexpr std::uint32_t SRCAND = 0x008800C6, SRCPAINT = 0x00EE0086, SRCINVERT = 0x00660046,
                        NOTSRCCOPY = 0x00330008, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
                        WHITENESS = 0x00FF0062, PATCOPY = 0x00F00021, PATINVERT = 0x005A0049;
constexpr int R2_NOP = 11;

// Work allowed for one metafile, in units of about a thousand pixels or a
// few points: enough for any real drawing, a bound for hostile ones.
constexpr std::size_t kWorkLimit = std::size_t(16) << 20;

bool finite(const QTransform& t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) && std::isfinite(t.m22())
        && std::isfinite(t.dx()) && std::isfinite(t.dy()) && std::isfinite(t.m13()) && std::isfinite(t.m23())
        && std::isfinite(t.m33());
}

} // namespace

// Red sits in the lowest byte and the top byte is ignored: 0x000080FF gives red 255, green 128,
// blue 0.
QColor colourRef(std::uint32_t v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Stops at the first zero byte, so a padded fixed-length name comes out without its padding. Bytes
// 0x80 to 0x9F go through the table, where unassigned ones become U+FFFD; 0x93 takes entry 19,
// U+201C. Other bytes equal their Unicode value.
QString fromWindows1252(const unsigned char* data, std::size_t size)
{
    // The 32 characters where the code page differs from Latin-1.
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    QString s;
    s.reserve(qsizetype(size));
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (c == 0)
            break;
        s.append(c >= 0x80 && c < 0xA0 ? QChar(high[c - 0x80]) : QChar(c));
    }
    return s;
}

GdiCanvas::GdiCanvas(QImage& target, std::size_t objectSlots) : m_target(target), m_painter(&target)
{
    m_objects.resize(std::min<std::size_t>(objectSlots, 65535));
    for (std::size_t i = 0; i < m_objects.size(); ++i)
        m_free.push(i);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_dc.brush.style = BS_SOLID;
    m_dc.brush.colour = Qt::white;
    m_dc.pen.colour = Qt::black;
}

GdiCanvas::~GdiCanvas()
{
    m_painter.end();
}

// The world transform is applied first, then the page mapping: with a world scale of 2 and a page
// shift of 10, x = 5 lands on 20. The mapper is asked anew at each call, so a changed state takes
// effect at once. A mapping that is not finite or cannot be inverted is replaced by the identity,
// and callers rely on that when they call inverted().
QTransform GdiCanvas::logicalToPicture() const
{
    const QTransform page = m_mapper ? m_mapper(m_dc) : QTransform();
    const QTransform t = m_dc.world * page;
    return finite(t) && t.isInvertible() ? t : QTransform();
}

// The total runs over the canvas's whole life and is not reset. The limit is 16 x 1,048,576 =
// 16,777,216 units; callers that can be expensive charge before they do the work.
void GdiCanvas::charge(std::size_t units)
{
    m_work += units;
    if (m_work > kWorkLimit)
        throw ImagingError(QStringLiteral("The metafile is too complex to draw."));
}

void GdiCanvas::addObject(GdiObject object)
{
    charge(1);
    while (!m_free.empty()) {
        // The free list may name slots that putObject() has filled since, so an occupied slot is
        // dropped from the list and the next one tried.
        const std::size_t index = m_free.top();
        m_free.pop();
        if (index < m_objects.size() && !m_objects[index]) {
            m_objects[index] = std::move(object);
            return;
        }
    }
    // A full table: the object is lost, as it would be in GDI.
}

// Stores at an index chosen by the caller and replaces what was there. Slots skipped when the
// table grows go on the free list so that addObject() can use them; indexes from 65536 are
// ignored, which bounds the table.
void GdiCanvas::putObject(std::size_t index, GdiObject object)
{
    if (index >= 65536)
        return;
    if (index >= m_objects.size()) {
        for (std::size_t i = m_objects.size(); i < index; ++i)
            m_free.push(i);
        m_objects.resize(index + 1);
    }
    m_objects[index] = std::move(object);
}

// Copies the object into the device state, so deleting or replacing the slot later does not change
// what is selected. An empty slot, or an object that is no pen, brush or font, leaves the state
// alone.
void GdiCanvas::selectObject(std::size_t index)
{
    if (index >= m_objects.size() || !m_objects[index])
        return;
    const GdiObject& o = *m_objects[index];
    if (const auto* pen = std::get_if<PenObject>(&o))
        m_dc.pen = *pen;
    else if (const auto* brush = std::get_if<BrushObject>(&o))
        m_dc.brush = *brush;
    else if (const auto* font = std::get_if<FontObject>(&o))
        m_dc.font = *font;
}

// Expects the bare stock number: 9 and numbers above 19 change nothing. The objects are built on
// the spot and take no slot in the table.
void GdiCanvas::selectStockObject(std::uint32_t index)
{
    static const int greys[5] = {255, 192, 128, 64, 0};
    if (index <= 4) {
        m_dc.brush = BrushObject{BS_SOLID, QColor(greys[index], greys[index], greys[index]), 0, {}};
    } else if (index == 5) {
        m_dc.brush = BrushObject{BS_NULL, Qt::white, 0, {}};
    } else if (index == 6 || index == 7) {
        m_dc.pen = PenObject{0, 0, index == 6 ? Qt::white : Qt::black};
    } else if (index == 8) {
        m_dc.pen = PenObject{PS_NULL, 0, Qt::black};
    } else if (index >= 10 && index <= 17) {
        m_dc.font = FontObject{};
    } else if (index == 18) {
        m_dc.brush = BrushObject{BS_SOLID, Qt::white, 0, {}};
    } else if (index == 19) {
        m_dc.pen = PenObject{0, 0, Qt::black};
    }
}

// The slot goes on the free list only if it was occupied, so deleting twice does not list it
// twice.
void GdiCanvas::deleteObject(std::size_t index)
{
    if (index < m_objects.size() && m_objects[index]) {
        m_objects[index].reset();
        m_free.push(index);
    }
}

void GdiCanvas::saveDc()
{
    if (m_saved.size() >= 4096)
        throw ImagingError(QStringLiteral("The metafile is damaged (too many saved states)."));
    m_saved.push_back(m_dc);
}

void GdiCanvas::restoreDc(int relative)
{
    // Negative: that many states back; positive: the state of that number.
    std::size_t keep;
    if (relative < 0) {
        // Widened before the sign is changed, because the smallest int has no positive
        // counterpart. With three states saved, -1 gives keep = 2, restoring the third and leaving
        // two; +1 gives keep = 0, restoring the first and leaving none. Numbers outside the stack
        // are ignored.
        const std::size_t back = std::size_t(-std::int64_t(relative));
        if (back > m_saved.size())
            return;
        keep = m_saved.size() - back;
    } else {
        if (relative == 0 || std::size_t(relative) > m_saved.size())
            return;
        keep = std::size_t(relative) - 1;
    }
    m_dc = m_saved[keep];
    m_saved.resize(keep);
}

// Drops a path not yet taken. Points are recorded in logical units, so they are mapped when the
// path is used and not when they are added.
void GdiCanvas::beginPath()
{
    m_recording = true;
    m_path = QPainterPath();
}

void GdiCanvas::endPath()
{
    // The finished path stays in m_path until takePath() hands it out and empties it.
    m_recording = false;
}

void GdiCanvas::abortPath()
{
    m_recording = false;
    m_path = QPainterPath();
}

void GdiCanvas::closeFigure()
{
    if (m_recording)
        m_path.closeSubpath();
}

QPainterPath GdiCanvas::takePath()
{
    QPainterPath p = m_path;
    p.setFillRule(m_dc.winding ? Qt::WindingFill : Qt::OddEvenFill);
    m_path = QPainterPath();
    return p;
}

// The style word packs three choices: the low four bits hold the dash pattern, 0x0F00 the cap and
// 0xF000 the join. 0x2201 is a dashed line with flat caps and mitred joins. Unlisted patterns are
// drawn solid, and wider pens scale with the drawing because their width is in logical units.
QPen GdiCanvas::currentPen() const
{
    const PenObject& p = m_dc.pen;
    const int style = p.style & 0x0F;
    if (style == PS_NULL)
        return Qt::NoPen;
    QPen pen(p.colour);
    // A width of zero (or one) draws one picture pixel whatever the scale.
    if (p.width <= 1) {
        pen.setWidth(0);
        pen.setCosmetic(true);
    } else {
        pen.setWidthF(p.width);
    }
    switch (style) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    switch (p.style & 0x0F00) {
    case 0x0100: pen.setCapStyle(Qt::SquareCap); break;
    case 0x0200: pen.setCapStyle(Qt::FlatCap); break;
    default: pen.setCapStyle(Qt::RoundCap); break;
    }
    switch (p.style & 0xF000) {
    case 0x1000: pen.setJoinStyle(Qt::BevelJoin); break;
    case 0x2000: pen.setJoinStyle(Qt::MiterJoin); break;
    default: pen.setJoinStyle(Qt::RoundJoin); break;
    }
    return pen;
}

QBrush GdiCanvas::currentBrush() const
{
    const BrushObject& b = m_dc.brush;
    switch (b.style) {
    case BS_NULL:
        return Qt::NoBrush;
    case BS_SOLID:
        return QBrush(b.colour);
    case BS_HATCHED: {
        static const Qt::BrushStyle hatches[6] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                  Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // The hatch number comes from the file, so it is clamped to the six entries of the table.
        return QBrush(b.colour, hatches[std::clamp(b.hatch, 0, 5)]);
    }
    default:
        if (!b.pattern.isNull()) {
            QBrush brush(b.pattern);
            // Patterns are laid on picture pixels, not scaled with the drawing.
            brush.setTransform(logicalToPicture().inverted());
            return brush;
        }
        return QBrush(b.colour);
    }
}

void GdiCanvas::applyState()
{
    // Clips are stored in picture pixels, while the painter reads a clip in its current
    // coordinates, so the transform has to be reset before the clip is set and installed only
    // afterwards.
    m_painter.resetTransform();
    if (m_dc.clipRegion) {
        m_painter.setClipRegion(*m_dc.clipRegion);
    } else if (m_dc.clip) {
        m_painter.setClipPath(*m_dc.clip);
    } else {
        m_painter.setClipping(false);
    }
    m_painter.setTransform(logicalToPicture());
    m_painter.setBackgroundMode(m_dc.opaqueBk ? Qt::OpaqueMode : Qt::TransparentMode);
    m_painter.setBackground(m_dc.bkColour);
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void GdiCanvas::fillPath(const QPainterPath& path, bool fill, bool stroke)
{
    if (m_dc.rop2 == R2_NOP || path.isEmpty())
        return;
    applyState();
    // Cost follows the part of the bounding box that lies inside the picture, so a huge shape
    // mostly outside it is not overcharged. A box covering 2048 x 512 pixels adds 1,048,576 / 1024
    // = 1024 units to the elements of the path.
    const QRectF box = logicalToPicture().mapRect(path.controlPointRect()).intersected(QRectF(m_target.rect()));
    charge(1 + std::size_t(path.elementCount()) + std::size_t(std::max(0.0, box.width() * box.height())) / 1024);
    QPainterPath p = path;
    p.setFillRule(m_dc.winding ? Qt::WindingFill : Qt::OddEvenFill);
    if (fill) {
        const QBrush brush = currentBrush();
        if (brush.style() != Qt::NoBrush)
            m_painter.fillPath(p, brush);
    }
    if (stroke) {
        const QPen pen = currentPen();
        if (pen.style() != Qt::NoPen) {
            m_painter.setPen(pen);
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawPath(p);
        }
    }
}

void GdiCanvas::strokeOrRecord(const QPainterPath& path)
{
    if (m_recording)
        m_path.addPath(path);
    else
        fillPath(path, false, true);
}

void GdiCanvas::shape(const QPainterPath& path)
{
    if (m_recording)
        m_path.addPath(path);
    else
        fillPath(path, true, true);
}

void GdiCanvas::moveTo(QPointF p)
{
    m_dc.current = p;
    if (m_recording)
        m_path.moveTo(p);
}

void GdiCanvas::lineTo(QPointF p)
{
    if (m_recording) {
        // The position may have been set before the path was begun, so an empty path has to start
        // there; otherwise the line would begin at the origin.
        if (m_path.elementCount() == 0)
            m_path.moveTo(m_dc.current);
        m_path.lineTo(p);
    } else {
        QPainterPath path(m_dc.current);
        path.lineTo(p);
        fillPath(path, false, true);
    }
    m_dc.current = p;
}

void GdiCanvas::polyline(const std::vector<QPointF>& points, bool fromCurrent)
{
    if (points.empty())
        return;
    if (m_recording) {
        if (fromCurrent) {
            if (m_path.elementCount() == 0)
                m_path.moveTo(m_dc.current);
        } else {
            m_path.moveTo(points.front());
        }
        // From the current position, the first point is already the end of a line; otherwise it is
        // the start and the lines begin with the second. Only the first form moves the current
        // position.
        for (std::size_t i = fromCurrent ? 0 : 1; i < points.size(); ++i)
            m_path.lineTo(points[i]);
    } else {
        QPainterPath path(fromCurrent ? m_dc.current : points.front());
        for (std::size_t i = fromCurrent ? 0 : 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        fillPath(path, false, true);
    }
    if (fromCurrent)
        m_dc.current = points.back();
}

void GdiCanvas::polyPolyline(const std::vector<std::vector<QPointF>>& lines)
{
    QPainterPath path;
    for (const auto& line : lines) {
        if (line.empty())
            continue;
        path.moveTo(line.front());
        for (std::size_t i = 1; i < line.size(); ++i)
            path.lineTo(line[i]);
    }
    strokeOrRecord(path);
}

void GdiCanvas::polygon(const std::vector<std::vector<QPointF>>& polygons)
{
    // The polygons share one path, so the fill rule works across them: with the odd-even rule, one
    // inside another leaves a hole.
    QPainterPath path;
    for (const auto& poly : polygons) {
        if (poly.empty())
            continue;
        path.moveTo(poly.front());
        for (std::size_t i = 1; i < poly.size(); ++i)
            path.lineTo(poly[i]);
        path.closeSubpath();
    }
    shape(path);
}

void GdiCanvas::polyBezier(const std::vector<QPointF>& points, bool fromCurrent)
{
    if (points.empty())
        return;
    std::size_t i = 0;
    QPointF start = fromCurrent ? m_dc.current : points[i++];
    QPainterPath path(start);
    // Takes whole groups of three points and ignores a rest. Eight points without the current
    // position give a start, the curves 1 to 3 and 4 to 6, and an unused last point.
    for (; i + 3 <= points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    if (fromCurrent)
        m_dc.current = path.currentPosition();
    if (m_recording) {
        // connectPath() continues the open figure, whereas addPath() would start a new one and
        // closeFigure() would then close only that part.
        if (fromCurrent && m_path.elementCount() > 0)
            m_path.connectPath(path);
        else
            m_path.addPath(path);
    } else {
        fillPath(path, false, true);
    }
}

void GdiCanvas::rectangle(const QRectF& box)
{
    QPainterPath path;
    path.addRect(box.normalized());
    shape(path);
}

void GdiCanvas::roundRect(const QRectF& box, QSizeF corner)
{
    QPainterPath path;
    // The corner gives the full size of the rounding ellipse, so 20 x 10 means radii of 10 and 5.
    path.addRoundedRect(box.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    shape(path);
}

void GdiCanvas::ellipse(const QRectF& box)
{
    QPainterPath path;
    path.addEllipse(box.normalized());
    shape(path);
}

void GdiCanvas::arc(const QRectF& boxIn, QPointF start, QPointF end, ArcKind kind)
{
    const QRectF box = boxIn.normalized();
    // An empty box is left out because the angles below divide by its half sizes.
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const QPointF c = box.center();
    const double a = box.width() / 2, b = box.height() / 2;
    // The angle of the radial through each point, on the ellipse's own
    // parameter (what Qt's arcs take), with y growing downwards.
    auto angleOf = [&](QPointF p) {
        // Dividing by the half axes turns the ellipse into a circle, and the minus sign makes
        // angles grow anticlockwise, as Qt expects. In a 200 x 100 box at the origin, (200, 50)
        // gives 0 degrees and (100, 0) gives 90: the sweep is 90 anticlockwise, or 90 - 360 = -270
        // clockwise. Equal angles give a whole turn, since a sweep of 0 is moved on as well.
        return std::atan2(-(p.y() - c.y()) / b, (p.x() - c.x()) / a) * 180.0 / M_PI;
    };
    const double from = angleOf(start), to = angleOf(end);
    double sweep = to - from;
    if (m_dc.clockwise) {
        while (sweep >= 0)
            sweep -= 360;
    } else {
        while (sweep <= 0)
            sweep += 360;
    }
    QPainterPath path;
    if (kind == ArcKind::Pie) {
        path.moveTo(c);
        path.arcTo(box, from, sweep);
        path.closeSubpath();
    } else {
        path.arcMoveTo(box, from);
        path.arcTo(box, from, sweep);
        if (kind == ArcKind::Chord)
            path.closeSubpath();
    }
    if (kind == ArcKind::Arc)
        strokeOrRecord(path);
    else
        shape(path);
}

void GdiCanvas::fillRectWith(const QRectF& logical, const QBrush& brush)
{
    applyState();
    const QRectF box = logicalToPicture().mapRect(logical).intersected(QRectF(m_target.rect()));
    charge(1 + std::size_t(std::max(0.0, box.width() * box.height())) / 1024);
    m_painter.fillRect(logical.normalized(), brush);
}

// Operations without a branch of their own are painted as a plain copy of the current brush, and a
// null brush then paints nothing.
void GdiCanvas::patBlt(const QRectF& logical, std::uint32_t rop)
{
    if (rop == BLACKNESS) {
        fillRectWith(logical, Qt::black);
    } else if (rop == WHITENESS) {
        fillRectWith(logical, Qt::white);
    } else if (rop == DSTINVERT || rop == PATINVERT) {
        applyState();
        m_painter.setCompositionMode(rop == DSTINVERT ? QPainter::RasterOp_NotDestination
                                                      : QPainter::RasterOp_SourceXorDestination);
        // Inverting the destination ignores the source colour; the black brush only marks the area
        // to cover.
        const QBrush brush = rop == DSTINVERT ? QBrush(Qt::black) : currentBrush();
        m_painter.fillRect(logical.normalized(), brush);
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        const QBrush brush = currentBrush();
        if (brush.style() != Qt::NoBrush)
            fillRectWith(logical, brush);
    }
}

void GdiCanvas::setPixel(QPointF p, QColor colour)
{
    applyState();
    const QPointF d = logicalToPicture().map(p);
    // The point is mapped by hand and the transform dropped, so that one picture pixel is painted
    // at any scale: (12.7, 3.2) fills pixel (12, 3). The clip from applyState() stays in force.
    m_painter.resetTransform();
    m_painter.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), colour);
}

void GdiCanvas::text(QPointF at, const QString& text, int options, const std::optional<QRectF>& rect)
{
    charge(1 + std::size_t(text.size()));
    const QTransform t = logicalToPicture();
    applyState();
    // ETO_OPAQUE: the rectangle is filled with the background colour first.
    if (rect && (options & 0x0002))
        m_painter.fillRect(rect->normalized(), m_dc.bkColour);
    if (rect && (options & 0x0004)) {
        QPainterPath clip;
        clip.addPolygon(t.map(QPolygonF(rect->normalized())));
        m_painter.resetTransform();
        // Narrows an existing clip and sets a fresh one if there is none. It lasts until the next
        // applyState() puts the stored clip back.
        m_painter.setClipPath(clip, m_dc.clip || m_dc.clipRegion ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    // Returns only after the background has been filled, because a record without text can still
    // paint its rectangle.
    if (text.isEmpty())
        return;
    if (m_dc.textAlign & 1) // TA_UPDATECP
        at = m_dc.current;

    // Text is drawn in picture pixels: the font height scaled by the vertical
    // scale of the mapping, the escapement as a rotation.
    const double scaleY = std::hypot(t.m12(), t.m22());
    const FontObject& f = m_dc.font;
    QFont font(f.face.isEmpty() ? QStringLiteral("Arial") : f.face);
    // At a vertical scale of 0.5 a height of -40 gives 20 pixels; a height of 0 gives 12 pixels
    // whatever the scale. The clamp that follows bounds the size a file can ask of the font
    // engine.
    double px = f.height == 0 ? 12.0 : std::abs(f.height) * scaleY;
    px = std::clamp(px, 1.0, 4096.0);
    font.setPixelSize(std::max(1, int(std::lround(px))));
    if (f.height > 0) {
        // A positive height is the whole cell: shrink the em to fit.
        const QFontMetricsF probe(font);
        const double cell = probe.ascent() + probe.descent();
        // The cell grows in proportion to the em, so the size is scaled by px / cell: 24 pixels
        // wanted with a cell of 27 gives 24 x 24 / 27, rounded to 21.
        if (cell > 0)
            font.setPixelSize(std::max(1, int(std::lround(px * px / cell))));
    }
    font.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    // dx and dy lead from the reference point to the start of the baseline, measured along the
    // unrotated text; the rotation below then turns them with it. Top alignment moves the baseline
    // down by the ascent, bottom alignment up by the descent.
    double dx = 0, dy = 0;
    switch (m_dc.textAlign & 6) {
    case 2: dx = -width; break;     // TA_RIGHT
    case 6: dx = -width / 2; break; // TA_CENTER
    default: break;
    }
    switch (m_dc.textAlign & 24) {
    case 8: dy = -metrics.descent(); break; // TA_BOTTOM
    case 24: dy = 0; break;                 // TA_BASELINE
    default: dy = metrics.ascent(); break;  // TA_TOP
    }
    const QPointF origin = t.map(at);
    QTransform place;
    place.translate(origin.x(), origin.y());
    // The escapement counts tenths of a degree anticlockwise, while positive angles here turn
    // clockwise because y grows downwards: 900 becomes -90 and the text runs upwards.
    place.rotate(-f.escapement / 10.0);
    m_painter.setTransform(place);
    if (m_dc.opaqueBk)
        m_painter.fillRect(QRectF(dx, dy - metrics.ascent(), width, metrics.height()), m_dc.bkColour);
    m_painter.setFont(font);
    m_painter.setPen(m_dc.textColour);
    m_painter.setBackgroundMode(Qt::TransparentMode);
    m_painter.drawText(QPointF(dx, dy), text);
    if (m_dc.textAlign & 1) {
        // The current position moves to the end of the text, in logical units.
        const QPointF end = place.map(QPointF(dx + width, 0));
        m_dc.current = t.inverted().map(end);
    }
}

void GdiCanvas::drawBitmap(const QRectF& dest, const QImage& image, const QRectF& source, std::uint32_t rop)
{
    if (image.isNull() || source.width() == 0 || source.height() == 0 || dest.width() == 0 || dest.height() == 0)
        return;
    // These operations use no source pixels, so they are painted as a pattern.
    if (rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATCOPY || rop == PATINVERT) {
        patBlt(dest, rop);
        return;
    }
    applyState();
    const QTransform t = logicalToPicture();
    const QRectF box = t.mapRect(dest).intersected(QRectF(m_target.rect()));
    charge(1 + std::size_t(std::max(0.0, box.width() * box.height())) / 1024);
    // Source rectangle onto the destination, mirrored when a size is negative.
    QTransform place;
    // The step added last is applied first: source origin to zero, scale, then move to the
    // destination. With source x from 10, width 20, and destination x from 100, width 40, the
    // column at 15 lands on 5 x 2 + 100 = 110; with a width of -40 it lands on 90.
    place.translate(dest.x(), dest.y());
    place.scale(dest.width() / source.width(), dest.height() / source.height());
    place.translate(-source.x(), -source.y());
    m_painter.setTransform(place * t);
    // A shallow copy; invertPixels() detaches it, so the caller's image keeps its pixels.
    QImage img = image;
    switch (rop) {
    case SRCAND: m_painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case SRCPAINT: m_painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case SRCINVERT: m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case NOTSRCCOPY: img.invertPixels(); break;
    default: break; // SRCCOPY and everything we do not model
    }
    m_painter.drawImage(source, img, source);
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void GdiCanvas::intersectClip(const QRectF& logical)
{
    // The rectangle is mapped now, so a later change of the mapping does not move the clip.
    QPainterPath p;
    p.addPolygon(logicalToPicture().map(QPolygonF(logical.normalized())));
    p.closeSubpath();
    setClipPicture(p, 1);
}

void GdiCanvas::excludeClip(const QRectF& logical)
{
    QPainterPath p;
    p.addPolygon(logicalToPicture().map(QPolygonF(logical.normalized())));
    p.closeSubpath();
    setClipPicture(p, 4);
}

namespace {

// The pixels of an outline that is one rectangle on the pixel grid's axes
// (as every clipping rectangle of a WMF is); none for any other outline.
std::optional<QRect> pixelRect(const QPainterPath& path)
{
    // A rectangle turned into a polygon repeats its first point, so five elements are usual and
    // not four.
    const int n = path.elementCount();
    if (n < 4 || n > 6)
        return std::nullopt;
    // The extremes from the points themselves: a QRectF keeps a width, and
    // its right edge need not equal the point it came from.
    double left = path.elementAt(0).x, right = left, top = path.elementAt(0).y, bottom = top;
    for (int i = 1; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!e.isLineTo())
            return std::nullopt;
        left = std::min(left, e.x);
        right = std::max(right, e.x);
        top = std::min(top, e.y);
        bottom = std::max(bottom, e.y);
    }
    // Each point must be a corner of the bounding box and share x or y with the next, the last
    // being compared with the first. A rotated rectangle fails the corner test and is treated as
    // an ordinary outline.
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i), next = path.elementAt((i + 1) % n);
        const bool corner = (e.x == left || e.x == right) && (e.y == top || e.y == bottom);
        const bool alongAnAxis = e.x == next.x || e.y == next.y;
        if (!corner || !alongAnAxis)
            return std::nullopt;
    }
    // A QRect built from two points includes the second, hence the step back by one. From 10.4 to
    // 20.6 the edges round to 10 and 21, which gives pixels 10 to 20, the ones whose centres lie
    // inside.
    const QPoint topLeft(int(std::lround(left)), int(std::lround(top)));
    const QPoint end(int(std::lround(right)), int(std::lround(bottom)));
    return QRect(topLeft, end - QPoint(1, 1)); // empty when it covers no pixel centre
}

} // namespace

// Keeps at most one of m_dc.clipRegion and m_dc.clip set. Pixel rectangles are combined as a
// region, the cheaper form; the first other outline turns the region into a path, and from then on
// rectangles are combined as paths too, until the clip is removed or an earlier state restored.
// Without a clip the whole picture is the base. Modes 1 to 4 intersect, unite, exclusive-or and
// subtract, and others replace.
void GdiCanvas::setClipPicture(const std::optional<QPainterPath>& picture, int mode)
{
    if (!picture) {
        if (mode == 5) { // RGN_COPY of no region: no clipping
            m_dc.clip.reset();
            m_dc.clipRegion.reset();
        }
        return;
    }
    const QRect all = m_target.rect();
    if (const std::optional<QRect> rect = pixelRect(*picture); rect && !m_dc.clip) {
        const QRegion base = m_dc.clipRegion ? *m_dc.clipRegion : QRegion(all);
        const QRegion r(rect->intersected(all));
        // Combining regions costs about the rectangles they are made of, a
        // few of them as much as one element of an outline.
        charge(1 + std::size_t(base.rectCount()) / 16);
        switch (mode) {
        case 1: m_dc.clipRegion = base.intersected(r); break;
        case 2: m_dc.clipRegion = base.united(r); break;
        case 3: m_dc.clipRegion = base.xored(r); break;
        case 4: m_dc.clipRegion = base.subtracted(r); break;
        default: m_dc.clipRegion = r; break;
        }
        charge(1 + std::size_t(m_dc.clipRegion->rectCount()) / 16);
        return;
    }
    QPainterPath base;
    if (m_dc.clip) {
        base = *m_dc.clip;
    } else if (m_dc.clipRegion) {
        base.addRegion(*m_dc.clipRegion);
        // Has to be cleared once copied, because applyState() prefers the region and would
        // otherwise ignore the new path.
        m_dc.clipRegion.reset();
    } else {
        base.addRect(QRectF(all));
    }
    // Combining two outlines costs about the square of their elements: a
    // file of thousands of clipping outlines is charged what it costs
    // before the work is done.
    const std::size_t elements = std::size_t(base.elementCount()) + std::size_t(picture->elementCount());
    // Two outlines of 2000 elements each cost 4000 x 4000 / 16 = 1,000,000 units, so the
    // seventeenth such step passes the limit.
    charge(elements * elements / 16);
    switch (mode) {
    case 1: m_dc.clip = base.intersected(*picture); break;
    case 2: m_dc.clip = base.united(*picture); break;
    case 3: m_dc.clip = base.united(*picture).subtracted(base.intersected(*picture)); break;
    case 4: m_dc.clip = base.subtracted(*picture); break;
    default: m_dc.clip = *picture; break;
    }
    charge(1 + std::size_t(m_dc.clip->elementCount()));
}

void GdiCanvas::selectClipPath(int mode)
{
    // Taking the path empties it, so it can be used for one clip only; it is mapped to pixels
    // because clips are kept that way.
    const QPainterPath p = logicalToPicture().map(takePath());
    m_recording = false;
    setClipPicture(p, mode);
}

// Decodes a bitmap whose header span also holds the masks and colour table, with the pixel rows in
// a span of their own. The result is upright whichever way the rows are stored. Damaged headers
// and short pixel data throw, while run-length bitmaps give a null image that drawBitmap() skips.
QImage readDib(Span header, Span bits, bool palColours, bool alpha)
{
    ByteReader r(header, "metafile bitmap");
    const std::uint32_t size = r.u32le();
    std::int64_t width, height;
    int bpp;
    std::uint32_t compression = 0, used = 0;
    // The 12-byte header has unsigned 16-bit sizes, no compression field and colour entries of
    // three bytes instead of four.
    bool core = size == 12;
    if (core) {
        width = r.u16le();
        height = r.u16le();
        r.skip(2);
        bpp = r.u16le();
    } else {
        if (size < 40)
            r.damaged("bitmap header");
        width = r.s32le();
        height = r.s32le();
        r.skip(2);
        bpp = r.u16le();
        compression = r.u32le();
        r.skip(12);
        used = r.u32le();
        r.skip(4);
    }
    const bool topDown = height < 0;
    height = std::abs(height);
    checkDimensions(width, height, "metafile bitmap");

    // Embedded JPEG and PNG bitmaps are whole files.
    if (compression == 4 || compression == 5) {
        QImage img = QImage::fromData(bits.data, int(std::min<std::size_t>(bits.size, 0x7FFFFFFF)),
                                      compression == 4 ? "JPEG" : "PNG");
        return img.convertToFormat(QImage::Format_RGB32);
    }
    if (compression == 1 || compression == 2)
        return {}; // run-length bitmaps are not drawn
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        r.damaged("bitmap depth");

    std::uint32_t masks[4] = {0, 0, 0, 0};
    if (compression == 3 || compression == 6) {
        if (bpp != 16 && bpp != 32)
            r.damaged("bitmap masks");
        // Headers of 52 bytes or more contain the masks at offset 40; after a shorter one they
        // follow directly. With 40 bytes and three masks, the reader then stands at 40 + 12 = 52,
        // where a colour table would begin.
        r.seek(size >= 52 ? 40 : size);
        for (int i = 0; i < (compression == 6 ? 4 : 3); ++i)
            masks[i] = r.u32le();
        if (size < 52)
            r.seek(size + (compression == 6 ? 16 : 12));
        else
            r.seek(size);
    } else if (bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else {
        r.seek(size);
    }

    QVector<QRgb> table;
    if (bpp <= 8) {
        std::uint32_t count = used ? used : (1u << bpp);
        count = std::min<std::uint32_t>(count, 256);
        const std::size_t entry = palColours ? 2 : (core ? 3 : 4);
        const std::size_t available = r.remaining() / entry;
        count = std::uint32_t(std::min<std::size_t>(count, available));
        for (std::uint32_t i = 0; i < count; ++i) {
            if (palColours) {
                const int v = r.u16le() & 0xFF; // no palette to look in: a grey ramp
                table.push_back(qRgb(v, v, v));
            } else {
                const unsigned char* e = r.take(entry);
                table.push_back(qRgb(e[2], e[1], e[0]));
            }
        }
        // Missing entries become black, so that a pixel index of 1, 4 or 8 bits cannot reach past
        // the table in the loop below.
        while (table.size() < (1 << bpp))
            table.push_back(qRgb(0, 0, 0));
    }

    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words,
    // so 32 bytes. The loop reads without further tests and depends on the size check that
    // follows.
    const std::size_t stride = checkedMul((checkedMul(std::size_t(width), std::size_t(bpp)) + 31) / 32, 4);
    const std::size_t need = checkedMul(stride, std::size_t(height));
    if (need > bits.size)
        throw ImagingError(QStringLiteral("The metafile is damaged (a bitmap is cut short)."));

    QImage out = raster::newImage(int(width), int(height),
                                  alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32, "metafile bitmap");
    auto channel = [](std::uint32_t v, std::uint32_t mask) -> int {
        if (!mask)
            return 0;
        int shift = 0;
        // Value and mask move down together until the mask's lowest bit is set; a zero mask would
        // never get there and has returned already. With 0x7C00, the pixel 0x4000 becomes 16 of
        // 31, and (16 x 255 + 15) / 31 = 132.
        while (!(mask & 1)) {
            mask >>= 1;
            v >>= 1;
            ++shift;
        }
        v &= mask;
        return mask == 0xFF ? int(v) : int((std::uint64_t(v) * 255 + mask / 2) / mask);
    };
    for (std::int64_t y = 0; y < height; ++y) {
        const unsigned char* s = bits.data + std::size_t(topDown ? y : height - 1 - y) * stride;
        QRgb* d = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
        for (std::int64_t x = 0; x < width; ++x) {
            switch (bpp) {
            // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1. With four bits
            // per pixel, even columns use the high half of the byte.
            case 1: d[x] = table[(s[x >> 3] >> (7 - (x & 7))) & 1]; break;
            case 4: d[x] = table[(s[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F]; break;
            case 8: d[x] = table[s[x]]; break;
            case 16: {
                const std::uint32_t v = std::uint32_t(s[2 * x]) | (std::uint32_t(s[2 * x + 1]) << 8);
                d[x] = qRgb(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
                break;
            }
            case 24: d[x] = qRgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]); break;
            default: {
                const unsigned char* p = s + 4 * x;
                if (compression == 3 || compression == 6) {
                    const std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8)
                                          | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
                    d[x] = qRgba(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]),
                                 masks[3] && alpha ? channel(v, masks[3]) : 255);
                } else {
                    // A premultiplied colour may not exceed its alpha, so each channel is capped:
                    // 200 with an alpha of 128 becomes 128.
                    d[x] = alpha ? qRgba(std::min(p[2], p[3]), std::min(p[1], p[3]), std::min(p[0], p[3]), p[3])
                                 : qRgb(p[2], p[1], p[0]);
                }
                break;
            }
            }
        }
    }
    return out;
}

bool dibBottomUp(Span header)
{
    ByteReader r(header, "metafile bitmap");
    const std::uint32_t size = r.u32le();
    if (size == 12)
        return true;
    r.skip(4);
    return r.s32le() > 0;
}

// Finds where the pixels begin by adding masks and colour table to the header size, then splits
// the block for readDib(). A 40-byte header at 8 bits with 16 colours used gives 40 + 16 x 4 =
// 104; with none stated, 256 entries are assumed. bottomUp reports only how the rows were stored.
QImage readPackedDib(Span packed, bool palColours, bool& bottomUp)
{
    ByteReader r(packed, "metafile bitmap");
    const std::uint32_t size = r.u32le();
    std::size_t offset = size;
    bottomUp = true;
    if (size == 12) {
        r.skip(6);
        const int bpp = r.u16le();
        if (bpp <= 8)
            offset += std::size_t(palColours ? 2 : 3) << bpp;
    } else {
        if (size < 40 || size > packed.size)
            r.damaged("bitmap header");
        r.skip(4);
        bottomUp = r.s32le() > 0;
        r.skip(2);
        const int bpp = r.u16le();
        const std::uint32_t compression = r.u32le();
        r.skip(12);
        const std::uint32_t used = r.u32le();
        // Has to match the way readDib() looks for the masks, or the table and pixels would be
        // read from the wrong place.
        if ((compression == 3 || compression == 6) && size < 52)
            offset += compression == 6 ? 16 : 12;
        if (bpp <= 8 && bpp > 0)
            offset += std::size_t(palColours ? 2 : 4) * std::min<std::uint32_t>(used ? used : (1u << bpp), 256);
        else if (bpp <= 8 && used)
            offset += std::size_t(palColours ? 2 : 4) * std::min<std::uint32_t>(used, 256);
    }
    if (offset > packed.size)
        r.truncated();
    return readDib(Span{packed.data, offset}, Span{packed.data + offset, packed.size - offset}, palColours);
}

} // namespace imaging::metafile
