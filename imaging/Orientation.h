#pragma once
#include <QImage>

namespace imaging {

// The picture turned upright from the way an EXIF Orientation value (1..8)
// says it is stored: 2 mirrored, 3 upside down, 4 flipped, 5 transposed, 6
// turned a quarter anticlockwise (shown after a quarter turn clockwise), 7
// transversed, 8 turned a quarter clockwise. Any other value leaves it as it is.
QImage orientedUpright(const QImage& picture, int orientation);

// True when the value swaps width and height (5 to 8).
inline bool orientationSwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

} // namespace imaging
