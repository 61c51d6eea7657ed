#pragma once
#include "imaging/ByteIO.h"

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QPen>
#include <QTransform>

#include <functional>
#include <optional>
#include <queue>
#include <variant>
#include <vector>

namespace imaging::metafile {

// The graphics objects a metafile creates and selects.
struct PenObject {
    int style = 0;  // PS_* with the end cap and join bits of extended pens
    double width = 0;
    QColor colour = Qt::black;
};
struct BrushObject {
    int style = 0;  // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN/BS_DIBPATTERN
    QColor colour = Qt::white;
    int hatch = 0;
    QImage pattern;
};
struct FontObject {
    int height = 0;  // logical units; negative: the character height, positive: the cell height
    int width = 0;
    int escapement = 0;  // tenths of a degree, counter-clockwise
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    int charset = 0;
    QString face;
};
// Palettes and regions only hold their place in the object table.
struct OtherObject {};
using GdiObject = std::variant<PenObject, BrushObject, FontObject, OtherObject>;

// The state of a device context that SaveDC and RestoreDC keep.
struct DcState {
    int mapMode = 1;  // MM_TEXT
    QPointF windowOrg{0, 0};
    QSizeF windowExt{1, 1};
    QPointF viewportOrg{0, 0};
    QSizeF viewportExt{1, 1};
    QTransform world;
    PenObject pen;
    BrushObject brush;
    FontObject font;
    QColor textColour = Qt::black;
    QColor bkColour = Qt::white;
    bool opaqueBk = true;
    int textAlign = 0;
    bool winding = false;
    int rop2 = 13;  // R2_COPYPEN
    bool clockwise = false;
    QPointF current{0, 0};
    // The clipping area in picture coordinates; neither: everything. Made of
    // rectangles only (all a WMF can clip to), it is a region, which thousands
    // of rectangles combine into cheaply; an outline otherwise.
    std::optional<QRegion> clipRegion;
    std::optional<QPainterPath> clip;
};

// Replays GDI drawing onto a picture: the state, the object table and the
// primitives both metafile players share. Coordinates are logical; the page
// transform of the format (set by the player) takes them to the picture.
class GdiCanvas {
public:
    GdiCanvas(QImage& target, std::size_t objectSlots);
    ~GdiCanvas();

    DcState& dc() { return m_dc; }

    // Logical coordinates to the picture. The players supply the mapping of
    // the window/viewport pair through pageToPicture().
    void setPageMapper(std::function<QTransform(const DcState&)> mapper) { m_mapper = std::move(mapper); }
    QTransform logicalToPicture() const;

    // Object table. add* takes the lowest free slot (WMF); put* a given one (EMF).
    void addObject(GdiObject object);
    void putObject(std::size_t index, GdiObject object);
    void selectObject(std::size_t index);
    void selectStockObject(std::uint32_t index);
    void deleteObject(std::size_t index);

    void saveDc();
    void restoreDc(int relative);

    // Paths: while a path bracket is open, shapes are collected instead of drawn.
    void beginPath();
    void endPath();
    void abortPath();
    void closeFigure();
    QPainterPath takePath();
    bool recordingPath() const { return m_recording; }

    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void polyline(const std::vector<QPointF>& points, bool fromCurrent);
    void polygon(const std::vector<std::vector<QPointF>>& polygons);
    void polyBezier(const std::vector<QPointF>& points, bool fromCurrent);
    void polyPolyline(const std::vector<std::vector<QPointF>>& lines);
    void rectangle(const QRectF& box);
    void roundRect(const QRectF& box, QSizeF corner);
    void ellipse(const QRectF& box);
    enum class ArcKind { Arc, Chord, Pie };
    void arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind);
    void fillPath(const QPainterPath& path, bool fill, bool stroke);
    void fillRectWith(const QRectF& logical, const QBrush& brush);
    void patBlt(const QRectF& logical, std::uint32_t rop);
    void setPixel(QPointF p, QColor colour);
    void text(QPointF at, const QString& text, int options, const std::optional<QRectF>& rect);
    void drawBitmap(const QRectF& logicalDest, const QImage& image, const QRectF& source, std::uint32_t rop);

    // Clipping, in logical coordinates (rectangles) or picture coordinates.
    void intersectClip(const QRectF& logical);
    void excludeClip(const QRectF& logical);
    void setClipPicture(const std::optional<QPainterPath>& picture, int mode);
    void selectClipPath(int mode);

    // Counts drawing work so a hostile file cannot keep the player busy forever.
    void charge(std::size_t units);

private:
    void applyState();
    QPen currentPen() const;
    QBrush currentBrush() const;
    void strokeOrRecord(const QPainterPath& path);
    void shape(const QPainterPath& path); // filled and outlined, or added to the path

    QImage& m_target;
    QPainter m_painter;
    std::vector<std::optional<GdiObject>> m_objects;
    // Free slots of the table, lowest first (GDI gives a new object the
    // lowest free index). An index here may have been filled since by an
    // object put at its own index; such entries are dropped when met.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> m_free;
    DcState m_dc;
    std::vector<DcState> m_saved;
    std::function<QTransform(const DcState&)> m_mapper;
    bool m_recording = false;
    QPainterPath m_path;
    std::size_t m_work = 0;
};

// The colour of a COLORREF value.
QColor colourRef(std::uint32_t v);

// A device-independent bitmap: header, colour table and bits. Returns a null
// image for formats we do not draw (the record is then skipped); throws on a
// bitmap whose sizes do not fit its data.
// With alpha, 32-bit pixels keep their alpha bytes (premultiplied, as
// AlphaBlend takes them); otherwise bitmaps are opaque.
QImage readDib(Span header, Span bits, bool palColours, bool alpha = false);

// The same for a bitmap whose header, colour table and bits follow each other
// (as in WMF records); bottomUp tells how source rows are counted.
QImage readPackedDib(Span packed, bool palColours, bool& bottomUp);
// Whether a bitmap header describes rows stored bottom-up.
bool dibBottomUp(Span header);

// Text of the 8-bit Windows code page most metafiles are written in.
QString fromWindows1252(const unsigned char* data, std::size_t size);

} // namespace imaging::metafile
