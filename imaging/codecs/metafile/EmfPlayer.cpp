/*
 * Replays an enhanced metafile by walking its records in file order and turning them into calls on
 * a GdiCanvas that paints into the given picture. The header is parsed first, because it fixes the
 * transform from reference-device pixels to picture pixels, which both the page mapper and clip
 * regions use. State records only change the canvas's current DcState or its objects, and later
 * drawing records depend on them, so the order must be kept. Bitmaps are found by offsets inside
 * their own record. Size queries parse the same header but play nothing.
 */
#include "GdiCanvas.h"
#include "Players.h"
#include "imaging/Limits.h"

#include <cmath>
#include <cstring>

namespace imaging::metafile {

namespace {

// Both rectangles keep the edges as stored, so a width is simply right minus left. Code that needs
// a pixel count from the inclusive bounds has to add 1 itself.
struct Header {
    QRectF bounds;  // device units, inclusive
    QRectF frame;   // 0.01 mm, inclusive
    QSizeF devicePixels;
    QSizeF deviceMm;
    std::size_t handles = 0;
};

// The values are read into named variables because C++ leaves the evaluation order of function
// arguments open. Reading inside the constructor call could swap the coordinates. The same pattern
// is used wherever several fields feed one call.
QRectF readRectL(ByteReader& r)
{
    const double l = r.s32le(), t = r.s32le(), rt = r.s32le(), b = r.s32le();
    return QRectF(QPointF(l, t), QPointF(rt, b));
}

QPointF readPointL(ByteReader& r)
{
    const double x = r.s32le(), y = r.s32le();
    return QPointF(x, y);
}

// The bits are copied rather than cast, since reading an integer through a float pointer would
// break the aliasing rules.
float readFloat(ByteReader& r)
{
    const std::uint32_t v = r.u32le();
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// Reads the fixed fields in file order up to byte 88, then jumps to the optional size at byte 100.
// A wrong record type, signature or header size is reported through the reader as damage.
Header headerOf(Span file)
{
    ByteReader r(file, "EMF");
    if (r.u32le() != 1)
        r.damaged("header");
    const std::uint32_t size = r.u32le();
    Header h;
    h.bounds = readRectL(r);
    h.frame = readRectL(r);
    if (r.u32le() != 0x464D4520)
        r.damaged("signature");
    r.skip(4 + 4 + 4); // version, bytes, records
    h.handles = r.u16le();
    r.skip(2 + 4 + 4 + 4); // reserved, description, palette entries
    const double dx = r.s32le(), dy = r.s32le(), mx = r.s32le(), my = r.s32le();
    h.devicePixels = QSizeF(dx, dy);
    h.deviceMm = QSizeF(mx, my);
    // The fields read above end at byte 88, so a smaller size cannot describe a full header. A
    // size beyond the file is rejected before it is used to decide whether the optional fields
    // exist.
    if (size < 88 || size > file.size)
        r.damaged("header size");
    // The newest header also gives the device size in micrometres: writers
    // round the millimetres, which would skew the picture by a few percent.
    if (size >= 108) {
        r.seek(100);
        const double ux = r.s32le(), uy = r.s32le();
        if (ux > 0 && uy > 0)
            h.deviceMm = QSizeF(ux / 1000, uy / 1000);
    }
    return h;
}

// Reference-device pixels per millimetre; 96 DPI when the header has none.
QSizeF pixelsPerMm(const Header& h)
{
    // All four values must be positive, which also keeps zero out of the divisors. For example,
    // 1920 pixels over 508 mm give about 3.78 pixels per millimetre, the same as 96 / 25.4.
    const bool ok = h.devicePixels.width() > 0 && h.devicePixels.height() > 0 && h.deviceMm.width() > 0
                 && h.deviceMm.height() > 0;
    return ok ? QSizeF(h.devicePixels.width() / h.deviceMm.width(), h.devicePixels.height() / h.deviceMm.height())
              : QSizeF(96 / 25.4, 96 / 25.4);
}

// An empty or inverted frame sends emfSize and shownDeviceRect to the bounds instead, so both must
// keep using this same test.
bool frameUsable(const Header& h)
{
    return h.frame.width() > 0 && h.frame.height() > 0;
}

// The part of the reference device the picture shows.
QRectF shownDeviceRect(const Header& h)
{
    if (frameUsable(h)) {
        // Frame units are hundredths of a millimetre, so dividing by 100 gives millimetres and the
        // density turns them into device pixels. A left edge of 1000 is 10 mm, or about 37.8
        // pixels at 96 DPI.
        const QSizeF ppm = pixelsPerMm(h);
        return QRectF(h.frame.left() / 100 * ppm.width(), h.frame.top() / 100 * ppm.height(),
                      h.frame.width() / 100 * ppm.width(), h.frame.height() / 100 * ppm.height());
    }
    // The bounds include their last pixel: 0 to 99 has a width of 99 here but covers 100 pixels.
    return QRectF(h.bounds.left(), h.bounds.top(), h.bounds.width() + 1, h.bounds.height() + 1);
}

template <typename Point>
std::vector<QPointF> readPoints(ByteReader& r, std::size_t count, Point read)
{
    std::vector<QPointF> pts;
    // The smallest point takes 4 bytes, so the reservation is capped by what the record can still
    // hold. A huge count therefore cannot force a huge allocation before reading starts.
    pts.reserve(std::min<std::size_t>(count, r.remaining() / 4));
    for (std::size_t i = 0; i < count; ++i)
        pts.push_back(read(r));
    return pts;
}

QPointF readPointS(ByteReader& r)
{
    const double x = r.s16le(), y = r.s16le();
    return QPointF(x, y);
}

// A bitmap given by offsets from the start of its record.
QImage recordDib(Span record, std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits, std::uint32_t cbBits,
                 bool pal, bool alpha, bool* bottomUp = nullptr)
{
    if (cbBmi == 0)
        return {};
    // Each length is compared with the space left after its offset. Adding offset and length
    // instead could wrap around in 32 bits and let a bad range through.
    if (offBmi > record.size || cbBmi > record.size - offBmi || offBits > record.size
        || cbBits > record.size - offBits)
        throw ImagingError(QStringLiteral("The EMF file is damaged (a bitmap lies outside its record)."));
    const Span header{record.data + offBmi, cbBmi};
    if (bottomUp)
        *bottomUp = dibBottomUp(header);
    return readDib(header, Span{record.data + offBits, cbBits}, pal, alpha);
}

} // namespace

// Gives the size in pixels at 96 DPI, independent of the reference device's density when the frame
// is usable. playEmf scales to whatever picture it receives, so this size is not binding on it.
NaturalSize emfSize(Span file)
{
    const Header h = headerOf(file);
    NaturalSize s;
    if (frameUsable(h)) {
        // One inch is 2540 frame units, so a frame 5080 units wide becomes 192 pixels.
        s.width = h.frame.width() * 96.0 / 2540.0;
        s.height = h.frame.height() * 96.0 / 2540.0;
    } else {
        s.width = h.bounds.width() + 1;
        s.height = h.bounds.height() + 1;
    }
    return s;
}

// Paints into the caller's picture, whose size must already be set because it determines the
// scale. Damage found midway throws, and records played before that may already have changed the
// picture.
void playEmf(Span file, QImage& picture)
{
    const Header header = headerOf(file);
    GdiCanvas canvas(picture, header.handles);
    DcState& dc = canvas.dc();
    const QRectF shown = shownDeviceRect(header);
    const QSizeF ppm = pixelsPerMm(header);
    // Both dimensions are divisors in the transform below. Bounds of 0 to -1 without a usable
    // frame give a width of -1 + 1 = 0 and end here.
    if (shown.width() <= 0 || shown.height() <= 0)
        throw ImagingError(QStringLiteral("The EMF file does not give the size of its picture."));
    // Moves the shown area's corner to the origin first, then stretches it to fill the picture.
    // The axes scale separately: 200 device pixels shown in a 400-pixel picture give a factor of
    // 2.
    const QTransform deviceToPicture = QTransform::fromTranslate(-shown.left(), -shown.top())
                                     * QTransform::fromScale(picture.width() / shown.width(),
                                                             picture.height() / shown.height());
    // Works from the DcState it is handed, so changes to map mode, origins and extents can take
    // effect without rebuilding it. The world transform is not included here. The captures are
    // copies, so the mapper does not depend on this function's locals.
    canvas.setPageMapper([deviceToPicture, ppm](const DcState& s) {
        double sx = 1, sy = 1;
        switch (s.mapMode) {
        // The fixed modes express one logical unit in device pixels: 0.1 mm here, then 0.01 mm,
        // 0.01 inch, 0.001 inch and 1/1440 inch. The vertical scale is negative because y grows
        // upwards in these modes and downwards in the picture.
        case 2: sx = ppm.width() / 10; sy = -ppm.height() / 10; break;          // MM_LOMETRIC
        case 3: sx = ppm.width() / 100; sy = -ppm.height() / 100; break;        // MM_HIMETRIC
        case 4: sx = ppm.width() * 0.254; sy = -ppm.height() * 0.254; break;    // MM_LOENGLISH
        case 5: sx = ppm.width() * 0.0254; sy = -ppm.height() * 0.0254; break;  // MM_HIENGLISH
        case 6: sx = ppm.width() * 25.4 / 1440; sy = -ppm.height() * 25.4 / 1440; break; // MM_TWIPS
        case 7: case 8:
            // A zero window extent cannot be divided by, so that axis falls back to a scale of 1.
            sx = s.windowExt.width() != 0 ? s.viewportExt.width() / s.windowExt.width() : 1;
            sy = s.windowExt.height() != 0 ? s.viewportExt.height() / s.windowExt.height() : 1;
            // Mode 7 must scale both axes equally, so the smaller magnitude wins while each axis
            // keeps its direction. Scales of 2 and -3 become 2 and -2; mode 8 would keep them as
            // they are.
            if (s.mapMode == 7) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        default: break; // MM_TEXT
        }
        // QTransform products apply from left to right: subtract the window origin, scale, add the
        // viewport origin, then go from device to picture. Changing the order would scale the
        // wrong offsets.
        const QTransform page = QTransform::fromTranslate(-s.windowOrg.x(), -s.windowOrg.y())
                              * QTransform::fromScale(sx, sy)
                              * QTransform::fromTranslate(s.viewportOrg.x(), s.viewportOrg.y());
        return page * deviceToPicture;
    });

    std::size_t pos = 0, count = 0;
    // The position never passes the end of the file, because each size is checked against the
    // remaining bytes before it is added; the subtraction therefore cannot wrap. A tail shorter
    // than 8 bytes ends playback quietly, even without an end record.
    while (file.size - pos >= 8) {
        ByteReader head(file, "EMF");
        head.seek(pos);
        const std::uint32_t type = head.u32le();
        const std::uint32_t size = head.u32le();
        // A size below 8 would not even cover the type and size fields, and a size of 0 would keep
        // the loop on the same record forever.
        if (size < 8 || size > file.size - pos)
            head.damaged("a record runs past the end of the file");
        if (++count > kMaxRecords)
            head.damaged("too many records");
        if (type == 14) // EMR_EOF
            break;
        const Span record{file.data + pos, size};
        // The position moves on before the record is handled, so a case can break out early at any
        // point and the loop still continues with the next record. The reader below sees just this
        // record's bytes.
        pos += size;
        ByteReader r(record, "EMF");
        r.skip(8);
        canvas.charge(1);
        switch (type) {
        case 2: case 3: case 4: case 5: case 6:
        case 85: case 86: case 87: case 88: case 89: {
            r.skip(16); // bounds
            const std::size_t n = r.u32le();
            const bool small = type >= 85;
            // The count comes from the file, so the space it implies is checked before any point
            // is read. Points take 4 bytes in the 16-bit records and 8 in the others.
            r.need(checkedMul(n, small ? 4 : 8));
            const auto pts = small ? readPoints(r, n, readPointS) : readPoints(r, n, readPointL);
            // Subtracting 83 maps the 16-bit types 85 to 89 onto 2 to 6, so both families share
            // one set of cases: 88 becomes 5. The flag is true for the variants that continue from
            // the current position.
            switch (small ? type - 83 : type) {
            case 2: canvas.polyBezier(pts, false); break;
            case 3: canvas.polygon({pts}); break;
            case 4: canvas.polyline(pts, false); break;
            case 5: canvas.polyBezier(pts, true); break;
            default: canvas.polyline(pts, true); break;
            }
            break;
        }
        case 7: case 8: case 90: case 91: {
            r.skip(16);
            const std::size_t polys = r.u32le();
            const std::size_t total = r.u32le();
            const bool small = type >= 90;
            // Covers the count table and all points together, before the table is allocated. Two
            // shapes with 10 short points need 2 * 4 + 10 * 4 = 48 bytes.
            r.need(checkedAdd(checkedMul(polys, 4), checkedMul(total, small ? 4 : 8)));
            std::vector<std::size_t> counts(polys);
            std::size_t sum = 0;
            for (auto& c : counts) {
                c = r.u32le();
                sum = checkedAdd(sum, c);
            }
            // The space check relied on the stated total, so the individual counts may not add up
            // to more. A smaller sum is accepted, and the surplus points stay unread.
            if (sum > total)
                r.damaged("polygon point counts");
            std::vector<std::vector<QPointF>> shapes;
            for (std::size_t c : counts)
                shapes.push_back(small ? readPoints(r, c, readPointS) : readPoints(r, c, readPointL));
            if (type == 8 || type == 91)
                canvas.polygon(shapes);
            else
                canvas.polyPolyline(shapes);
            break;
        }
        case 9: { const double x = r.s32le(), y = r.s32le(); dc.windowExt = QSizeF(x, y); break; }
        case 10: dc.windowOrg = readPointL(r); break;
        case 11: { const double x = r.s32le(), y = r.s32le(); dc.viewportExt = QSizeF(x, y); break; }
        case 12: dc.viewportOrg = readPointL(r); break;
        case 15: { const QPointF p = readPointL(r); canvas.setPixel(p, colourRef(r.u32le())); break; }
        case 17: dc.mapMode = int(r.u32le()); break;
        case 18: dc.opaqueBk = r.u32le() == 2; break;
        case 19: dc.winding = r.u32le() == 2; break;
        case 20: dc.rop2 = int(r.u32le()); break;
        case 22: dc.textAlign = int(r.u32le()); break;
        case 24: dc.textColour = colourRef(r.u32le()); break;
        case 25: dc.bkColour = colourRef(r.u32le()); break;
        case 27: canvas.moveTo(readPointL(r)); break;
        case 54: canvas.lineTo(readPointL(r)); break;
        case 29: canvas.excludeClip(readRectL(r)); break;
        case 30: canvas.intersectClip(readRectL(r)); break;
        case 33: canvas.saveDc(); break;
        case 34: canvas.restoreDc(r.s32le()); break;
        case 35: case 36: {
            const double m11 = readFloat(r), m12 = readFloat(r), m21 = readFloat(r), m22 = readFloat(r);
            const double dx = readFloat(r), dy = readFloat(r);
            const QTransform x(m11, m12, m21, m22, dx, dy);
            // Type 35 replaces the transform outright and carries no mode field, so it is treated
            // as mode 4. An unknown mode leaves the current transform in place.
            const std::uint32_t mode = type == 35 ? 4 : r.u32le();
            QTransform next = dc.world;
            if (mode == 1)
                next = QTransform();
            else if (mode == 2)
                next = x * dc.world;
            else if (mode == 3)
                next = dc.world * x;
            else if (mode == 4)
                next = x;
            // The floats come straight from the file and products can overflow. A result with an
            // infinity or NaN is dropped and the previous transform stays, as it would otherwise
            // spoil all later coordinates.
            if (std::isfinite(next.m11()) && std::isfinite(next.m12()) && std::isfinite(next.m21())
                && std::isfinite(next.m22()) && std::isfinite(next.dx()) && std::isfinite(next.dy()))
                dc.world = next;
            break;
        }
        case 37: {
            const std::uint32_t h = r.u32le();
            // The top bit marks a stock object, which has no slot in the file's own handle table.
            // It is removed to leave the stock index: 0x80000005 selects stock object 5.
            if (h & 0x80000000u)
                canvas.selectStockObject(h & 0x7FFFFFFFu);
            else
                canvas.selectObject(h);
            break;
        }
        case 40: canvas.deleteObject(r.u32le()); break;
        case 38: { // CreatePen
            const std::uint32_t ih = r.u32le();
            PenObject pen;
            pen.style = int(r.u32le());
            pen.width = r.s32le();
            // The width is stored as a point, and its y part has no meaning for a pen.
            r.skip(4);
            pen.colour = colourRef(r.u32le());
            canvas.putObject(ih, pen);
            break;
        }
        case 95: { // ExtCreatePen
            const std::uint32_t ih = r.u32le();
            r.skip(16); // the bitmap of a pattern pen
            PenObject pen;
            pen.style = int(r.u32le());
            pen.width = r.u32le();
            const std::uint32_t brushStyle = r.u32le();
            pen.colour = colourRef(r.u32le());
            // A pen with a null brush must draw nothing, so the low style bits become 5, the null
            // pen. The higher bits survive for the cosmetic test below: 0x00010000 becomes
            // 0x00010005.
            if (brushStyle == 1) // BS_NULL
                pen.style = (pen.style & ~0x0F) | 5;
            if ((pen.style & 0x000F0000) == 0) // PS_COSMETIC: one pixel wide, whatever the scale
                pen.width = 0;
            canvas.putObject(ih, pen);
            break;
        }
        case 39: { // CreateBrushIndirect
            const std::uint32_t ih = r.u32le();
            BrushObject brush;
            brush.style = int(r.u32le());
            brush.colour = colourRef(r.u32le());
            brush.hatch = int(r.u32le());
            // This record has no room for a bitmap, so a style above 2 falls back to a solid brush
            // in the stored colour.
            if (brush.style > 2)
                brush.style = 0;
            canvas.putObject(ih, brush);
            break;
        }
        case 93: case 94: { // CreateMonoBrush, CreateDIBPatternBrushPt
            const std::uint32_t ih = r.u32le();
            const bool pal = r.u32le() == 1;
            const std::uint32_t offBmi = r.u32le(), cbBmi = r.u32le(), offBits = r.u32le(), cbBits = r.u32le();
            BrushObject brush;
            brush.style = 3;
            brush.pattern = recordDib(record, offBmi, cbBmi, offBits, cbBits, pal, false);
            // Without a usable pattern the brush becomes solid black, so the handle still holds a
            // brush when a later record selects it.
            if (brush.pattern.isNull()) {
                brush.style = 0;
                brush.colour = Qt::black;
            }
            canvas.putObject(ih, brush);
            break;
        }
        case 82: { // ExtCreateFontIndirectW
            const std::uint32_t ih = r.u32le();
            FontObject font;
            font.height = r.s32le();
            font.width = r.s32le();
            font.escapement = r.s32le();
            r.skip(4);
            font.weight = r.s32le();
            font.italic = r.u8();
            font.underline = r.u8();
            font.strikeOut = r.u8();
            font.charset = r.u8();
            r.skip(4);
            // The face name has at most 32 UTF-16 units, but a short record may hold fewer. It
            // ends at the first zero unit, or after the last one if there is no terminator.
            const std::size_t chars = std::min<std::size_t>(r.remaining() / 2, 32);
            const unsigned char* face = r.take(chars * 2);
            for (std::size_t i = 0; i < chars; ++i) {
                const char16_t c = char16_t(face[2 * i] | (face[2 * i + 1] << 8));
                if (c == 0)
                    break;
                font.face.append(QChar(c));
            }
            canvas.putObject(ih, font);
            break;
        }
        case 48: case 49: canvas.putObject(r.u32le(), OtherObject{}); break; // palettes
        case 42: canvas.ellipse(readRectL(r)); break;
        case 43: canvas.rectangle(readRectL(r)); break;
        case 44: {
            const QRectF box = readRectL(r);
            const double cx = r.s32le(), cy = r.s32le();
            canvas.roundRect(box, QSizeF(cx, cy));
            break;
        }
        case 45: case 46: case 47: case 55: {
            const QRectF box = readRectL(r);
            const QPointF start = readPointL(r), end = readPointL(r);
            if (type == 55) { // ArcTo: the arc, and the current position moves on to its end
                canvas.arc(box, start, end, GdiCanvas::ArcKind::Arc);
                dc.current = end;
                break;
            }
            canvas.arc(box, start, end,
                       type == 45 ? GdiCanvas::ArcKind::Arc
                                  : type == 46 ? GdiCanvas::ArcKind::Chord : GdiCanvas::ArcKind::Pie);
            break;
        }
        case 57: dc.clockwise = r.u32le() == 2; break;
        case 59: canvas.beginPath(); break;
        case 60: canvas.endPath(); break;
        case 61: canvas.closeFigure(); break;
        case 68: canvas.abortPath(); break;
        // These records consume the path gathered earlier between the begin and end records. The
        // flags are fill and stroke: 62 only fills, 63 does both and 64 only strokes.
        case 62: case 63: case 64: {
            const QPainterPath path = canvas.takePath();
            canvas.fillPath(path, type != 64, type != 62);
            break;
        }
        case 67: canvas.selectClipPath(int(r.u32le())); break;
        case 75: { // ExtSelectClipRgn: rectangles in device units
            const std::uint32_t cb = r.u32le();
            const int mode = int(r.u32le());
            // The region header alone takes 32 bytes, so anything shorter means that no region is
            // given. The mode is still passed on, together with an empty optional.
            if (cb < 32) {
                canvas.setClipPicture(std::nullopt, mode);
                break;
            }
            r.skip(8);
            const std::size_t n = r.u32le();
            r.skip(4 + 16);
            r.need(checkedMul(n, 16));
            QPainterPath region;
            const QTransform device = deviceToPicture;
            for (std::size_t i = 0; i < n; ++i) {
                QPainterPath rect;
                // Region rectangles are already in device units, so they skip the page mapper and
                // the world transform. Using those as well would apply the scale twice.
                rect.addPolygon(device.map(QPolygonF(readRectL(r))));
                rect.closeSubpath();
                region = region.united(rect);
                canvas.charge(1);
            }
            canvas.setClipPicture(region, mode);
            break;
        }
        case 83: case 84: { // ExtTextOutA / ExtTextOutW
            r.skip(16 + 4 + 8); // bounds, graphics mode, scales
            const QPointF at = readPointL(r);
            const std::size_t chars = r.u32le();
            const std::uint32_t offString = r.u32le();
            const int options = int(r.u32le());
            const QRectF rect = readRectL(r);
            const std::size_t bytes = checkedMul(chars, type == 84 ? 2 : 1);
            // The string offset counts from the start of the record, not from the reader's
            // position. The byte length was multiplied with an overflow check, so a huge character
            // count cannot slip past this comparison.
            if (offString > record.size || bytes > record.size - offString)
                r.damaged("text outside its record");
            const unsigned char* s = record.data + offString;
            QString text;
            if (type == 84) {
                text.reserve(qsizetype(chars));
                for (std::size_t i = 0; i < chars; ++i)
                    text.append(QChar(char16_t(s[2 * i] | (s[2 * i + 1] << 8))));
            } else {
                text = fromWindows1252(s, chars);
            }
            std::optional<QRectF> box;
            // The rectangle is always stored but has a meaning only if one of these options,
            // opaque or clipped, is set. Otherwise the text is drawn without a box.
            if (options & 0x0006)
                box = rect;
            canvas.text(at, text, options, box);
            break;
        }
        case 76: case 77: case 114: { // BitBlt, StretchBlt, AlphaBlend
            r.skip(16);
            const double xd = r.s32le(), yd = r.s32le(), cxd = r.s32le(), cyd = r.s32le();
            const std::uint32_t rop = r.u32le(); // the blend function for AlphaBlend
            const double xs = r.s32le(), ys = r.s32le();
            r.skip(24 + 4); // source transform, background colour
            const bool pal = r.u32le() == 1;
            const std::uint32_t offBmi = r.u32le(), cbBmi = r.u32le(), offBits = r.u32le(), cbBits = r.u32le();
            // BitBlt stores no source size because it does not scale, so the source takes the
            // destination's size. The other two records carry their own.
            double cxs = cxd, cys = cyd;
            if (type != 76) {
                cxs = r.s32le();
                cys = r.s32le();
            }
            const QRectF dest(xd, yd, cxd, cyd);
            // Without a source bitmap the raster operation can involve just the brush and the
            // destination, so it becomes a pattern fill. AlphaBlend has nothing to blend then and
            // is skipped.
            if (cbBmi == 0) {
                if (type != 114)
                    canvas.patBlt(dest, rop);
                break;
            }
            const bool alpha = type == 114 && ((rop >> 24) & 0xFF) == 1; // AC_SRC_ALPHA
            QImage image = recordDib(record, offBmi, cbBmi, offBits, cbBits, pal, alpha);
            if (type == 114) {
                // For AlphaBlend the top byte of this field tells whether pixels carry alpha, and
                // the next byte is a constant opacity. A value of 0x01800000 means pixel alpha
                // plus 128 / 255, about half.
                const int constant = int((rop >> 16) & 0xFF);
                if (constant != 255) {
                    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                    // The constant opacity is applied by drawing onto a transparent copy, which
                    // multiplies it with any pixel alpha. The painter must end before the copy is
                    // used.
                    QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
                    faded.fill(Qt::transparent);
                    QPainter p(&faded);
                    p.setOpacity(constant / 255.0);
                    p.drawImage(0, 0, image);
                    p.end();
                    image = faded;
                }
                // A fixed raster operation is passed because this record's own field holds blend
                // settings, not an operation.
                canvas.drawBitmap(dest, image, QRectF(xs, ys, cxs, cys), 0x00CC0020);
            } else {
                canvas.drawBitmap(dest, image, QRectF(xs, ys, cxs, cys), rop);
            }
            break;
        }
        case 80: case 81: { // SetDIBitsToDevice, StretchDIBits
            r.skip(16);
            const double xd = r.s32le(), yd = r.s32le(), xs = r.s32le(), ys = r.s32le();
            const double cxs = r.s32le(), cys = r.s32le();
            const std::uint32_t offBmi = r.u32le(), cbBmi = r.u32le(), offBits = r.u32le(), cbBits = r.u32le();
            const bool pal = r.u32le() == 1;
            std::uint32_t rop = 0x00CC0020;
            // Type 80 has neither a raster operation nor a destination size, so it copies at the
            // source's size. Type 81 supplies all three values after the palette flag.
            double cxd = cxs, cyd = cys;
            if (type == 81) {
                rop = r.u32le();
                cxd = r.s32le();
                cyd = r.s32le();
            }
            bool bottomUp = true;
            const QImage image = recordDib(record, offBmi, cbBmi, offBits, cbBits, pal, false, &bottomUp);
            if (image.isNull()) {
                // Only a record without a bitmap header counts as a pattern fill. If a header was
                // present but the image is still null, nothing is drawn.
                if (cbBmi == 0)
                    canvas.patBlt(QRectF(xd, yd, cxd, cyd), rop);
                break;
            }
            QRectF source(xs, ys, cxs, cys);
            // Rows of a bottom-up bitmap are counted from its last line.
            if (bottomUp)
                source.moveTop(image.height() - ys - cys);
            canvas.drawBitmap(QRectF(xd, yd, cxd, cyd), image, source, rop);
            break;
        }
        default:
            break; // comments, palettes and records that do not draw
        }
    }
}

} // namespace imaging::metafile
