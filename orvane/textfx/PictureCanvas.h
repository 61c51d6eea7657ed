#pragma once
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QtGui/qrgb.h>

namespace orvane::textfx {

// A colour as the settings store it: blue * 65536 + green * 256 + red
// (16777215 is white). A value whose top byte is 0x80 names a system colour
// by its low byte.
using TColor = int;
constexpr TColor clBlack = 0;
constexpr TColor clWhite = 16777215;

// The RGB value of a colour; system colours are resolved through the
// application palette.
QRgb colorToRgb(TColor color);
constexpr TColor rgbToColor(int red, int green, int blue) { return blue * 65536 + green * 256 + red; }

// Font sizes are given in points and drawn at 96 pixels per inch.
int pointsToPixels(int points);

enum class BrushStyle { Solid, Clear };

struct CanvasBrush {
    BrushStyle style = BrushStyle::Solid;
    TColor color = clWhite;
    bool operator==(const CanvasBrush&) const = default;
};

// The description a font is made from.
struct CanvasFont {
    QString name = QStringLiteral("Arial");
    int height = 16;      // character height in pixels
    int width = 0;        // average character width in pixels; 0 keeps the face's own proportions
    int weight = 400;     // 100..900: 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = 1;      // kept with the font; glyphs of any script come through font fallback
    int pitch = 0;        // 0 default, 1 variable, 2 fixed
    int orientation = 0;  // tenths of a degree, counter-clockwise
    TColor color = clBlack;
    bool operator==(const CanvasFont&) const = default;
};

// The target of the renderer: a borrowed 24-bit picture with a current font
// and brush, and rectangle copies in and out of it.
class PictureCanvas {
public:
    // The picture is borrowed and must outlive the canvas; a picture of
    // another format is converted to Format_RGB888 in place.
    explicit PictureCanvas(QImage* picture);

    QImage* picture() const { return m_picture; }
    int width() const { return m_picture ? m_picture->width() : 0; }
    int height() const { return m_picture ? m_picture->height() : 0; }

    // The w x h rectangle at (x, y) as a Format_RGB888 bitmap; what lies
    // outside the picture comes back black.
    QImage copyRect(int x, int y, int w, int h) const;
    // Puts a Format_RGB888 bitmap at (x, y); what falls outside is clipped.
    void drawBitmap(int x, int y, const QImage& bitmap);

    CanvasFont font;
    CanvasBrush brush;

private:
    QImage* m_picture;
};

// The Qt font for a description, its height and width multiplied by scale.
// An unknown face falls back to a default face.
QFont makeQFont(const CanvasFont& font, int scale);
// Advance width and cell height of a string.
QSize measureString(const QFont& font, const QString& text);
// Draws the string in white onto a Format_Grayscale8 picture, its outline
// filled in one piece. `at` is the top-left corner of the string's unrotated
// cell; the string turns about it counter-clockwise by the given tenths of a
// degree.
void rasteriseString(QImage& grey, QPoint at, const QFont& font, int orientationTenths, const QString& text);

} // namespace orvane::textfx
