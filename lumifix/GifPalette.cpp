#include "EditorIO.h"

#include "imaging/Quantize.h"

namespace lumifix {

QImage gifPalettePicture(const QImage& picture)
{
    const auto& statics = windowsStaticColors();
    QVector<QRgb> optimal = imaging::octreePalette(picture, 236);
    // A picture with fewer colours leaves the middle short; black fills it,
    // which the static colours hold anyway, so no pixel maps differently.
    while (optimal.size() < 236)
        optimal.append(qRgb(0, 0, 0));
    QVector<QRgb> palette;
    palette.reserve(256);
    for (int i = 0; i < 10; ++i)
        palette.append(statics[std::size_t(i)]);
    palette.append(optimal.mid(0, 236));
    for (int i = 10; i < 20; ++i)
        palette.append(statics[std::size_t(i)]);
    QImage indexed = imaging::mapFloydSteinberg(picture, palette);
    indexed.setColorTable(palette);
    return indexed;
}

} // namespace lumifix
