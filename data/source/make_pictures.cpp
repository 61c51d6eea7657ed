// Draws the shipped pictures: Data/source.bmp, Data/destination.bmp (the
// empty preview panes), Logo.bmp (the about box banner) and the PNG icons
// rendered from the programs' SVG icons. Not part of the build; run it when
// a design changes:
//   g++ -std=c++20 -fPIC make_pictures.cpp -o /tmp/make_pictures \
//       $(pkg-config --cflags --libs Qt6Gui Qt6Svg) && \
//   QT_QPA_PLATFORM=offscreen /tmp/make_pictures <source tree>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// A small landscape photograph: sky, sun and two hills inside a white mount.
void drawPhotoGlyph(QPainter& p, const QRectF& r, const QColor& sky, const QColor& hill, const QColor& sun)
{
    // The shadow goes down first, 2 right and 3 down, so the white mount painted next covers all
    // but its right and lower edges.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 28));
    p.drawRoundedRect(r.translated(2, 3), 4, 4);
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, 4, 4);
    // The 6 unit inset leaves the mount showing as a border: a 96 x 74 photo has an 84 x 62
    // picture inside. Everything below is placed as a fraction of this rectangle, so it scales
    // with r.
    const QRectF inner = r.adjusted(6, 6, -6, -6);
    QLinearGradient skyGradient(inner.topLeft(), inner.bottomLeft());
    skyGradient.setColorAt(0, sky.lighter(125));
    skyGradient.setColorAt(1, sky);
    p.setBrush(skyGradient);
    p.drawRect(inner);
    p.setBrush(sun);
    // Both radii come from the height, which keeps the sun round whatever the picture's
    // proportions.
    p.drawEllipse(QPointF(inner.right() - inner.width() * 0.25, inner.top() + inner.height() * 0.3),
                  inner.height() * 0.12, inner.height() * 0.12);
    // One outline makes both hills: up to a peak at 35% of the width, down to a dip at 55%, up to
    // a lower peak at 70%, then along the bottom edge as the path closes.
    QPainterPath hills;
    hills.moveTo(inner.bottomLeft());
    hills.lineTo(inner.left() + inner.width() * 0.35, inner.top() + inner.height() * 0.42);
    hills.lineTo(inner.left() + inner.width() * 0.55, inner.top() + inner.height() * 0.7);
    hills.lineTo(inner.left() + inner.width() * 0.7, inner.top() + inner.height() * 0.55);
    hills.lineTo(inner.bottomRight());
    hills.closeSubpath();
    p.setBrush(hill);
    p.drawPath(hills);
}

QImage placeholder(const QString& caption, bool destination)
{
    QImage image(320, 240, QImage::Format_RGB888);
    image.fill(Qt::white);  // blends with the white preview panes
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A soft grey frame with a dashed inner edge, like an empty drop area.
    p.setPen(QPen(QColor(214, 217, 223), 2));
    p.setBrush(QColor(243, 244, 246));
    p.drawRoundedRect(QRectF(12, 12, 296, 216), 14, 14);
    p.setPen(QPen(QColor(200, 204, 211), 1.2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(22, 22, 276, 196), 10, 10);

    const QRectF photo(112, 58, 96, 74);
    if (destination) {
        // The processed copy: a second photograph behind, slightly turned.
        p.save();
        // Moving the origin to the photo's centre and back makes the turn pivot there; a bare
        // rotate would swing the photo around the canvas corner. The save and restore around it
        // keep the front photo upright.
        p.translate(photo.center());
        p.rotate(-7);
        p.translate(-photo.center());
        drawPhotoGlyph(p, photo.translated(10, -8), QColor(196, 203, 214), QColor(168, 176, 188),
                       QColor(226, 226, 226));
        p.restore();
        drawPhotoGlyph(p, photo, QColor(150, 178, 222), QColor(112, 150, 118), QColor(246, 222, 140));
        // A small arrow badge: this is where the result appears.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(80, 122, 200));
        // With the photo at 112, 58 and 96 x 74 in size, the centre is 206, 130. The badge reaches
        // down to 143 and so stays clear of the caption box starting at 148.
        p.drawEllipse(QPointF(photo.right() - 2, photo.bottom() - 2), 13, 13);
        QPainterPath arrow;
        const QPointF c(photo.right() - 2, photo.bottom() - 2);
        // Offsets from the badge centre: a shaft 5 high from -7 to 1, then a head 14 high with its
        // tip at 8, all within the badge's radius of 13.
        arrow.moveTo(c + QPointF(-7, -2.5));
        arrow.lineTo(c + QPointF(1, -2.5));
        arrow.lineTo(c + QPointF(1, -7));
        arrow.lineTo(c + QPointF(8, 0));
        arrow.lineTo(c + QPointF(1, 7));
        arrow.lineTo(c + QPointF(1, 2.5));
        arrow.lineTo(c + QPointF(-7, 2.5));
        arrow.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(arrow);
    } else {
        drawPhotoGlyph(p, photo, QColor(172, 182, 198), QColor(140, 150, 162), QColor(226, 226, 226));
    }

    // Qt substitutes another font when this one is not installed, so the lettering can differ
    // between machines. Pixel sizes keep the text height independent of the screen resolution.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(128, 134, 145));
    p.drawText(QRectF(20, 148, 280, 26), Qt::AlignCenter, caption);
    font.setBold(false);
    font.setPixelSize(12);
    // The painter holds its own copy of the font, so the smaller size takes effect only once it is
    // set again.
    p.setFont(font);
    p.setPen(QColor(154, 160, 170));
    p.drawText(QRectF(20, 174, 280, 20), Qt::AlignCenter,
               destination ? QStringLiteral("as it will be written") : QStringLiteral("add pictures to begin"));
    return image;
}

QImage banner(const QString& titleSvg)
{
    QImage image(417, 48, QImage::Format_RGB888);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 417, 0);
    back.setColorAt(0, QColor(0x02, 0x35, 0xCE));
    back.setColorAt(1, QColor(0x32, 0x65, 0xFE));
    p.fillRect(image.rect(), back);
    // Faint rings on the right for depth.
    p.setPen(QPen(QColor(255, 255, 255, 26), 6));
    p.setBrush(Qt::NoBrush);
    // Both circles run past the image edges and are clipped to arcs. The outer one, with half its
    // 6 wide pen, reaches left to 313 and so misses the title box, which ends at 306.
    p.drawEllipse(QPointF(380, 24), 40, 40);
    p.drawEllipse(QPointF(380, 24), 64, 64);
    QSvgRenderer title(titleSvg);
    // An SVG that does not load leaves a banner with background and rings only; this is not
    // reported as an error.
    if (title.isValid())
        title.render(&p, QRectF(6, 1, 300, 46));
    return image;
}

QImage renderIcon(const QString& svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is blended onto it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(svg).render(&p, QRectF(0, 0, size, size));
    // Painting uses premultiplied alpha, which QPainter handles best; the result is converted to
    // plain ARGB for saving.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Reports a failure on stderr and returns false rather than stopping, so main can still attempt
// the remaining pictures.
bool save(const QImage& image, const QString& path, const char* format)
{
    if (image.save(path, format))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing text needs Qt's font system, so the application object must exist before the first
    // placeholder is made.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_pictures <source tree>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    // QImage does not create folders: data/Data and data/icons must already exist under the root.
    bool ok = save(placeholder(QStringLiteral("Original picture"), false), root + "data/Data/source.bmp", "BMP");
    // Unlike &&, the &= always evaluates the call, so one failed file does not keep the later ones
    // from being written.
    ok &= save(placeholder(QStringLiteral("Destination picture"), true), root + "data/Data/destination.bmp", "BMP");
    ok &= save(banner(root + "orvane/ui/pictures/title.svg"), root + "data/Logo.bmp", "BMP");
    // Each size is rendered afresh from the SVG instead of being scaled from another bitmap.
    for (const int size : {48, 128, 256}) {
        ok &= save(renderIcon(root + "orvane/ui/pictures/orvane.svg", size),
                   root + QStringLiteral("data/icons/orvane-%1.png").arg(size), "PNG");
        ok &= save(renderIcon(root + "lumifix/icons/lumifix.svg", size),
                   root + QStringLiteral("data/icons/lumifix-%1.png").arg(size), "PNG");
    }
    return ok ? 0 : 1;
}
