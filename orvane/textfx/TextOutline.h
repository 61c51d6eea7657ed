#pragma once
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>
#include <functional>
#include <vector>

namespace orvane::textfx {

// The transform that puts a string's unrotated cell with its top-left corner
// at `at` and turns it about that corner counter-clockwise by tenths of a
// degree (Qt turns clockwise on a y-down surface).
QTransform cellTransform(QPoint at, int orientationTenths);

// The outline of one line of text in a font, the glyphs of Qt's own layout
// with the cell's top-left corner at (0, 0). It is made once and then filled
// in white onto Format_Grayscale8 pictures, in one piece or tile by tile.
//
// Tiles are what keep a long text fast. Qt fills glyphs larger than 64
// pixels as one path, and its anti-aliasing rasteriser keeps the cells of
// each pixel row in a list that it walks from the left for every new cell:
// one fill across a row of n glyphs costs n squared, seconds for a line of
// 1,000 characters drawn 4 x 4 supersampled. A tile gets only the closed
// contours that reach it, so its rows hold a tile's width of cells. The
// pixels stay those of the one-piece fill: a closed contour wholly beside or
// above a pixel adds nothing to its winding, and the tile's coordinates
// differ from the picture's by whole pixels. (Beyond 4096 pixels from the
// origin the one-piece fill itself rounds a little: up to 2 of 255 there.)
class TextOutline {
public:
    TextOutline(const QFont& font, const QString& text);

    bool isEmpty() const { return m_contours.empty(); }

    // Fills the whole outline, mapped by toDevice, in one piece.
    void fill(QImage& grey, const QTransform& toDevice) const;

    // Fills the outline, mapped by toDevice, over a picture of `size` in
    // tiles of tileSize x tileSize pixels from the top-left corner. Each tile
    // that a contour reaches is handed to `take` with its top-left corner in
    // the picture; it is tileSize square, the part beyond the picture to be
    // ignored. Tiles that no contour reaches are not drawn: they stay 0.
    void fillTiles(QSize size, int tileSize, const QTransform& toDevice,
                   const std::function<void(const QImage& tile, QPoint origin)>& take) const;

private:
    struct Contour {
        int first = 0;  // its MoveTo in m_path
        int end = 0;    // one past its last element
        QRectF bounds;  // of its points, control points included
    };

    void appendContour(QPainterPath& to, const Contour& contour) const;

    QPainterPath m_path;
    std::vector<Contour> m_contours;
};

} // namespace orvane::textfx
