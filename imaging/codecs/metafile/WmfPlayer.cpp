/*
 * Works out the size of a Windows metafile and replays its drawing records onto a QImage through a
 * GdiCanvas. Both entry points first have layoutOf check the headers and find the first record,
 * after which forEachRecord walks the records and hands each function number with its parameters
 * to a callback. A placeable file states its bounds in front; for a plain one, plainWindow makes a
 * pass of its own over the records to find the window before drawing starts. During replay the
 * records change the canvas's DcState, and the page mapper turns that state into the logical to
 * device transform.
 */
#include "GdiCanvas.h"
#include "Players.h"
#include "imaging/Limits.h"

#include <cmath>

namespace imaging::metafile {

namespace {

// Compared with the first four bytes, read little-endian. A match means a 22-byte placeable header
// stands before the standard one.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;

struct Layout {
    bool placeable = false;
    QRectF bounds;      // placeable: the picture in logical units
    double inch = 0;    // logical units per inch
    std::size_t records = 0;  // offset of the first record
    // Object count from the standard header, handed to the canvas when it is built.
    std::size_t objects = 0;
};

Layout layoutOf(Span file)
{
    ByteReader r(file, "WMF");
    Layout l;
    if (file.size >= 4 && r.u32le() == kPlaceableKey) {
        l.placeable = true;
        r.skip(2); // handle
        // Declarators in one declaration are evaluated left to right, so the reads follow the
        // order of the fields in the file. The same reads as function arguments would have no
        // fixed order.
        const int left = r.s16le(), top = r.s16le(), right = r.s16le(), bottom = r.s16le();
        l.inch = r.u16le();
        r.skip(6); // reserved, checksum
        l.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    } else {
        // Without the key, the four bytes just read belong to the standard header, so it is read
        // again from the start.
        r.seek(0);
    }
    const std::size_t header = r.pos();
    const int type = r.u16le();
    const int headerWords = r.u16le();
    r.skip(6); // version, size
    l.objects = r.u16le();
    r.skip(6); // largest record, unused
    // The header length counts 16-bit words; 9 words are the 18 bytes read here. A longer header
    // is accepted and its extra words are stepped over below.
    if ((type != 1 && type != 2) || headerWords < 9)
        r.damaged("header");
    // With the usual 9 words the records start at 0 + 18 = 18 in a plain file and at 22 + 18 = 40
    // in a placeable one.
    l.records = header + std::size_t(headerWords) * 2;
    // forEachRecord subtracts its position from the file size without a sign, so a start beyond
    // the end must be stopped here.
    if (l.records > file.size)
        r.truncated();
    return l;
}

// Calls f(function, parameters) for every record up to the end record.
template <typename F>
void forEachRecord(Span file, std::size_t start, F f)
{
    std::size_t pos = start, count = 0;
    // Six bytes are the smallest record: a 32-bit length and a 16-bit function. Fewer bytes than
    // that at the end stop the walk quietly, so a file without an end record still plays.
    while (file.size - pos >= 6) {
        ByteReader r(file, "WMF");
        r.seek(pos);
        const std::uint32_t words = r.u32le();
        const int function = r.u16le();
        // The length counts words and includes the record's own 6 bytes. Below 3 words, bytes - 6
        // would wrap, and a length of 0 would never advance. Halving the remaining size instead of
        // doubling the length avoids overflow on huge values.
        if (words < 3 || words > (file.size - pos) / 2)
            r.damaged("a record runs past the end of the file");
        if (function == 0)
            return;
        if (++count > kMaxRecords)
            r.damaged("too many records");
        const std::size_t bytes = std::size_t(words) * 2;
        // The callback sees the parameters alone, without length and function, and ends the walk
        // by returning false.
        if (!f(function, Span{file.data + pos + 6, bytes - 6}))
            return;
        pos += bytes;
    }
}

// The window a plain metafile sets up: its size is all we know of the picture.
QRectF plainWindow(Span file, const Layout& l)
{
    QPointF org(0, 0);
    QSizeF ext;
    forEachRecord(file, l.records, [&](int function, Span p) {
        ByteReader r(p, "WMF");
        if (function == 0x020B) {
            // These records store y before x, and so do most point and size parameters in playWmf.
            // Polygon points and the ExtTextOut rectangle store x first.
            const int y = r.s16le(), x = r.s16le();
            org = QPointF(x, y);
        } else if (function == 0x020C) {
            const int y = r.s16le(), x = r.s16le();
            ext = QSizeF(x, y);
            // The first extent ends the pass, so an origin set after it does not count here.
            // playWmf still applies such an origin when it replays the record.
            return false;
        }
        return true;
    });
    if (!ext.isValid() || ext.width() == 0 || ext.height() == 0)
        throw ImagingError(QStringLiteral("The WMF file does not give the size of its picture."));
    return QRectF(org, ext);
}

std::vector<QPointF> readPoints(ByteReader& r, std::size_t count)
{
    // A point takes 4 bytes. Checking the whole count first keeps a damaged one from reserving
    // memory for points the record cannot hold.
    r.need(checkedMul(count, 4));
    std::vector<QPointF> pts;
    pts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int x = r.s16le(), y = r.s16le();
        pts.emplace_back(x, y);
    }
    return pts;
}

// Rectangles come as bottom, right, top, left.
QRectF readBox(ByteReader& r)
{
    const int bottom = r.s16le(), right = r.s16le(), top = r.s16le(), left = r.s16le();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QString readAnsi(ByteReader& r, std::size_t length)
{
    const unsigned char* s = r.take(length);
    // Strings are padded to whole words: 5 characters take 6 bytes, and the pad must go before the
    // next field is read. If the record ends right after the text, there is no pad to skip.
    if (length & 1)
        r.skip(std::min<std::size_t>(1, r.remaining()));
    return fromWindows1252(s, length);
}

// ScaleWindowExt and ScaleViewportExt: the extent times a fraction per axis,
// given as y denominator, y numerator, x denominator, x numerator.
void scaleExtent(ByteReader& r, QSizeF& extent)
{
    const int yDen = r.s16le(), yNum = r.s16le(), xDen = r.s16le(), xNum = r.s16le();
    // A zero in either denominator leaves both axes as they were. Otherwise a width of 1000 with
    // numerator 3 and denominator 2 becomes 1500.
    if (xDen && yDen)
        extent = QSizeF(extent.width() * xNum / xDen, extent.height() * yNum / yDen);
}

// Shared by the four bitmap records. sourceFromBottom tells whether the record counts the source y
// from the bottom edge of the bitmap; an image that comes back null draws nothing and the replay
// goes on.
void drawDib(GdiCanvas& canvas, Span dib, bool palColours, QRectF dest, QRectF source, std::uint32_t rop,
             bool sourceFromBottom)
{
    bool bottomUp = true;
    const QImage image = readPackedDib(dib, palColours, bottomUp);
    if (image.isNull())
        return;
    // An empty source rectangle stands for the whole bitmap.
    if (source.width() == 0 || source.height() == 0)
        source = QRectF(0, 0, image.width(), image.height());
    // Turns a bottom-based y into the top-based one of the QImage. In an image 100 rows high, a
    // source at 10 with height 20 moves to 100 - 10 - 20 = 70.
    if (sourceFromBottom && bottomUp)
        source.moveTop(image.height() - source.top() - source.height());
    canvas.drawBitmap(dest, image, source, rop);
}

} // namespace

NaturalSize wmfSize(Span file)
{
    const Layout l = layoutOf(file);
    NaturalSize s;
    if (l.placeable) {
        // A header that gives 0 units per inch would divide by zero, so 1440 is used. At 1440,
        // bounds 2880 units wide give 2880 * 96 / 1440 = 192 pixels. Bounds may run backwards,
        // hence the absolute values.
        const double inch = l.inch > 0 ? l.inch : 1440;
        s.width = std::abs(l.bounds.width()) * 96.0 / inch;
        s.height = std::abs(l.bounds.height()) * 96.0 / inch;
        s.detail = QStringLiteral("Placeable");
    } else {
        // A plain file has no units per inch, so one logical unit counts as one pixel.
        const QRectF w = plainWindow(file, l);
        s.width = std::abs(w.width());
        s.height = std::abs(w.height());
    }
    return s;
}

void playWmf(Span file, QImage& picture)
{
    const Layout l = layoutOf(file);
    const QRectF start = l.placeable ? l.bounds : plainWindow(file, l);
    GdiCanvas canvas(picture, l.objects);
    // Taken once and used for the whole replay, also after saveDc and restoreDc, so this relies on
    // dc() keeping the current state in the same object.
    DcState& dc = canvas.dc();
    // Played as a program plays a metafile into a picture: the device is the
    // picture, its viewport the whole picture and its window the placeable
    // bounds (or the window the records set first). The records may set both
    // again; GDI maps device = (logical - window origin) x viewport extent /
    // window extent + viewport origin.
    dc.windowOrg = start.topLeft();
    dc.windowExt = start.size();
    dc.viewportOrg = QPointF(0, 0);
    dc.viewportExt = QSizeF(picture.width(), picture.height());
    // Captures nothing and works from the state it is given, so it follows later changes to window
    // and viewport. A window 2000 wide on a picture 200 wide gives sx = 0.1; with the origin at
    // 100, logical x 1100 lands on 100. A zero window extent scales by 1 instead of dividing by
    // zero.
    canvas.setPageMapper([](const DcState& s) {
        double sx = s.windowExt.width() != 0 ? s.viewportExt.width() / s.windowExt.width() : 1;
        double sy = s.windowExt.height() != 0 ? s.viewportExt.height() / s.windowExt.height() : 1;
        // Both axes take the smaller scale while keeping their own sign, so a flipped axis stays
        // flipped: 0.1 and -0.05 become 0.05 and -0.05.
        if (s.mapMode == 7) { // MM_ISOTROPIC keeps the aspect
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        // Qt applies the left factor first: move the window origin to zero, scale, then move to
        // the viewport origin. Another order would scale the viewport origin too.
        return QTransform::fromTranslate(-s.windowOrg.x(), -s.windowOrg.y()) * QTransform::fromScale(sx, sy)
             * QTransform::fromTranslate(s.viewportOrg.x(), s.viewportOrg.y());
    });

    forEachRecord(file, l.records, [&](int function, Span p) {
        // The reader covers this record's parameters alone, so positions and remaining bytes below
        // count from their start, not from the start of the file.
        ByteReader r(p, "WMF");
        canvas.charge(1);
        switch (function) {
        case 0x0201: dc.bkColour = colourRef(r.u32le()); break;
        case 0x0102: dc.opaqueBk = r.u16le() == 2; break;
        case 0x0103: dc.mapMode = r.u16le(); break;
        case 0x0104: dc.rop2 = r.u16le(); break;
        case 0x0106: dc.winding = r.u16le() == 2; break;
        case 0x0209: dc.textColour = colourRef(r.u32le()); break;
        case 0x012E: dc.textAlign = r.u16le(); break;
        case 0x020B: { const int y = r.s16le(), x = r.s16le(); dc.windowOrg = QPointF(x, y); break; }
        case 0x020C: { const int y = r.s16le(), x = r.s16le(); dc.windowExt = QSizeF(x, y); break; }
        // Offset records add to the current origin, while the set records replace it.
        case 0x020F: { const int y = r.s16le(), x = r.s16le(); dc.windowOrg += QPointF(x, y); break; }
        case 0x0410: scaleExtent(r, dc.windowExt); break;
        case 0x020D: { const int y = r.s16le(), x = r.s16le(); dc.viewportOrg = QPointF(x, y); break; }
        case 0x020E: { const int y = r.s16le(), x = r.s16le(); dc.viewportExt = QSizeF(x, y); break; }
        case 0x0211: { const int y = r.s16le(), x = r.s16le(); dc.viewportOrg += QPointF(x, y); break; }
        case 0x0412: scaleExtent(r, dc.viewportExt); break;
        case 0x001E: canvas.saveDc(); break;
        case 0x0127: canvas.restoreDc(r.s16le()); break;
        case 0x02FA: { // CreatePenIndirect
            PenObject pen;
            pen.style = r.u16le();
            pen.width = r.s16le();
            r.skip(2);
            pen.colour = colourRef(r.u32le());
            canvas.addObject(pen);
            break;
        }
        case 0x02FC: { // CreateBrushIndirect
            BrushObject brush;
            brush.style = r.u16le();
            brush.colour = colourRef(r.u32le());
            brush.hatch = r.u16le();
            if (brush.style > 2) // a pattern without its bitmap: draw it solid
                brush.style = 0;
            canvas.addObject(brush);
            break;
        }
        case 0x02FB: { // CreateFontIndirect
            FontObject font;
            font.height = r.s16le();
            font.width = r.s16le();
            font.escapement = r.s16le();
            r.skip(2);
            font.weight = r.s16le();
            font.italic = r.u8();
            font.underline = r.u8();
            font.strikeOut = r.u8();
            font.charset = r.u8();
            r.skip(4);
            // The name takes whatever is left of the record, up to 32 bytes, so a shorter name
            // field is accepted.
            const std::size_t n = std::min<std::size_t>(r.remaining(), 32);
            font.face = fromWindows1252(r.take(n), n);
            canvas.addObject(font);
            break;
        }
        case 0x0142: { // DibCreatePatternBrush
            const int style = r.u16le();
            const bool pal = r.u16le() == 1;
            BrushObject brush;
            brush.style = 3;
            if (style == 5 || style == 6) {
                bool bottomUp = true;
                // The bitmap follows the two words already read. The subtraction relies on those
                // reads having failed for a record shorter than 4 bytes.
                brush.pattern = readPackedDib(Span{p.data + 4, p.size - 4}, pal, bottomUp);
            }
            // Another style or an unreadable bitmap still yields an object, a solid black brush,
            // because later records refer to objects by number and a gap would shift those
            // numbers.
            if (brush.pattern.isNull()) {
                brush.style = 0;
                brush.colour = Qt::black;
            }
            canvas.addObject(brush);
            break;
        }
        case 0x01F9: canvas.addObject(BrushObject{0, Qt::black, 0, {}}); break; // pattern of an old bitmap
        // Placeholders that take up an object slot, so that the numbers in later select and delete
        // records still match.
        case 0x00F7: case 0x06FF: canvas.addObject(OtherObject{}); break;      // palette, region
        case 0x012D: canvas.selectObject(r.u16le()); break;
        case 0x01F0: canvas.deleteObject(r.u16le()); break;
        case 0x0214: { const int y = r.s16le(), x = r.s16le(); canvas.moveTo(QPointF(x, y)); break; }
        case 0x0213: { const int y = r.s16le(), x = r.s16le(); canvas.lineTo(QPointF(x, y)); break; }
        case 0x041B: canvas.rectangle(readBox(r)); break;
        case 0x0418: canvas.ellipse(readBox(r)); break;
        case 0x061C: {
            const int h = r.s16le(), w = r.s16le();
            canvas.roundRect(readBox(r), QSizeF(w, h));
            break;
        }
        case 0x0817: case 0x081A: case 0x0830: {
            // The parameters run backwards: end point, start point, then the box. Arc, pie and
            // chord share this layout and differ only in the kind chosen below.
            const int yEnd = r.s16le(), xEnd = r.s16le(), yStart = r.s16le(), xStart = r.s16le();
            const QRectF box = readBox(r);
            const auto kind = function == 0x0817 ? GdiCanvas::ArcKind::Arc
                            : function == 0x081A ? GdiCanvas::ArcKind::Pie : GdiCanvas::ArcKind::Chord;
            canvas.arc(box, QPointF(xStart, yStart), QPointF(xEnd, yEnd), kind);
            break;
        }
        case 0x0324: case 0x0325: {
            const std::size_t n = r.u16le();
            const auto pts = readPoints(r, n);
            // polygon takes a list of outlines, so a single one is wrapped in a list.
            if (function == 0x0324)
                canvas.polygon({pts});
            else
                canvas.polyline(pts, false);
            break;
        }
        case 0x0538: { // PolyPolygon
            const std::size_t n = r.u16le();
            std::vector<std::size_t> counts(n);
            r.need(n * 2);
            // All counts come first, then the points of each polygon in the same order, so the
            // counts have to be kept before any point can be read.
            for (auto& c : counts)
                c = r.u16le();
            std::vector<std::vector<QPointF>> polys;
            for (std::size_t c : counts)
                polys.push_back(readPoints(r, c));
            canvas.polygon(polys);
            break;
        }
        case 0x0416: canvas.intersectClip(readBox(r)); break;
        case 0x0415: canvas.excludeClip(readBox(r)); break;
        case 0x012C: canvas.setClipPicture(std::nullopt, 5); break; // SelectClipRegion: back to no clipping
        case 0x061D: { // PatBlt
            const std::uint32_t rop = r.u32le();
            const int h = r.s16le(), w = r.s16le(), y = r.s16le(), x = r.s16le();
            canvas.patBlt(QRectF(x, y, w, h), rop);
            break;
        }
        case 0x041F: {
            const QColor c = colourRef(r.u32le());
            const int y = r.s16le(), x = r.s16le();
            canvas.setPixel(QPointF(x, y), c);
            break;
        }
        case 0x0521: { // TextOut
            const std::size_t n = r.u16le();
            const QString s = readAnsi(r, n);
            const int y = r.s16le(), x = r.s16le();
            canvas.text(QPointF(x, y), s, 0, std::nullopt);
            break;
        }
        case 0x0A32: { // ExtTextOut
            const int y = r.s16le(), x = r.s16le();
            // A negative count is taken as no text.
            const std::size_t n = std::size_t(std::max<int>(0, r.s16le()));
            const int options = r.u16le();
            std::optional<QRectF> rect;
            // The rectangle is present only when one of these two option bits is set. Reading it
            // without them would take the first 8 text bytes as coordinates.
            if (options & 0x0006) {
                const int left = r.s16le(), top = r.s16le(), right = r.s16le(), bottom = r.s16le();
                rect = QRectF(QPointF(left, top), QPointF(right, bottom));
            }
            // Text is cut at the end of the record instead of failing, and whatever follows it is
            // not read.
            const std::size_t take = std::min(n, r.remaining());
            canvas.text(QPointF(x, y), fromWindows1252(r.take(take), take), options, rect);
            break;
        }
        case 0x0F43: { // StretchDIB
            const std::uint32_t rop = r.u32le();
            const bool pal = r.u16le() == 1;
            const int sh = r.s16le(), sw = r.s16le(), sy = r.s16le(), sx = r.s16le();
            const int dh = r.s16le(), dw = r.s16le(), dy = r.s16le(), dx = r.s16le();
            // The rest of the record, from byte 4 + 2 + 16 = 22 on, is the bitmap.
            drawDib(canvas, Span{p.data + r.pos(), r.remaining()}, pal, QRectF(dx, dy, dw, dh), QRectF(sx, sy, sw, sh),
                    rop, true);
            break;
        }
        case 0x0B41: { // DibStretchBlt
            const std::uint32_t rop = r.u32le();
            // Without a bitmap the record holds the operation (4 bytes), the source fields and one
            // filler word (10) and the destination (8), 22 in all. With one, the fixed fields take
            // 20 and the bitmap follows directly.
            if (p.size <= 22) { // no bitmap: a pattern fill
                r.skip(10);
                const int dh = r.s16le(), dw = r.s16le(), dy = r.s16le(), dx = r.s16le();
                canvas.patBlt(QRectF(dx, dy, dw, dh), rop);
                break;
            }
            const int sh = r.s16le(), sw = r.s16le(), sy = r.s16le(), sx = r.s16le();
            const int dh = r.s16le(), dw = r.s16le(), dy = r.s16le(), dx = r.s16le();
            drawDib(canvas, Span{p.data + r.pos(), r.remaining()}, false, QRectF(dx, dy, dw, dh),
                    QRectF(sx, sy, sw, sh), rop, false);
            break;
        }
        case 0x0940: { // DibBitBlt
            const std::uint32_t rop = r.u32le();
            // As above with a shorter source: 4 + 6 + 8 = 18 bytes without a bitmap, where the 6
            // are the source position and a filler word.
            if (p.size <= 18) {
                r.skip(6);
                const int h = r.s16le(), w = r.s16le(), y = r.s16le(), x = r.s16le();
                canvas.patBlt(QRectF(x, y, w, h), rop);
                break;
            }
            const int sy = r.s16le(), sx = r.s16le();
            const int h = r.s16le(), w = r.s16le(), dy = r.s16le(), dx = r.s16le();
            // One width and height serve both rectangles, as this record has no separate source
            // size.
            drawDib(canvas, Span{p.data + r.pos(), r.remaining()}, false, QRectF(dx, dy, w, h), QRectF(sx, sy, w, h),
                    rop, false);
            break;
        }
        case 0x0D33: { // SetDIBToDev
            const bool pal = r.u16le() == 1;
            r.skip(4); // scan count, start scan
            const int sy = r.s16le(), sx = r.s16le();
            const int h = r.s16le(), w = r.s16le(), dy = r.s16le(), dx = r.s16le();
            // This record carries no raster operation, so SRCCOPY, the plain copy, is passed.
            drawDib(canvas, Span{p.data + r.pos(), r.remaining()}, pal, QRectF(dx, dy, w, h), QRectF(sx, sy, w, h),
                    0x00CC0020, true);
            break;
        }
        default:
            break; // records that do not draw, or that we do not model
        }
        return true;
    });
}

} // namespace imaging::metafile
