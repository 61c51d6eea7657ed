#include "Orientation.h"

#include <QTransform>

namespace imaging {

QImage orientedUpright(const QImage& picture, int orientation)
{
    if (picture.isNull() || orientation < 2 || orientation > 8)
        return picture;
    // Quarter and half turns are exact pixel moves in Qt, never resampled.
    const auto turned = [&picture](int degrees) { return picture.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2: return picture.mirrored(true, false);
    case 3: return picture.mirrored(true, true);
    case 4: return picture.mirrored(false, true);
    case 5: return turned(90).mirrored(true, false);
    case 6: return turned(90);
    case 7: return turned(90).mirrored(false, true);
    case 8: return turned(270);
    default: return picture;
    }
}

} // namespace imaging
