#pragma once
#include "FileType.h"
#include "FormatRegistry.h"

#include <QImage>

namespace imaging {

// EXIF orientations, 1 to 8: how the stored pixels are to be turned and
// mirrored to be seen upright.

// True for 5 to 8, which turn the picture a quarter: width and height swap.
bool orientationSwapsAxes(int orientation);

// The picture as the orientation says it is to be seen. Any other value
// than 2 to 8 gives the picture as it is.
QImage uprightImage(const QImage& picture, int orientation);

// Turns a picture upright by the orientation its EXIF block records: the
// pixels, the size and resolution in its params (and the size the file holds,
// after a reduced decode), and its metadata, whose Orientation (in EXIF and
// XMP) becomes 1 and whose EXIF pixel dimensions the new size, so that no
// viewer turns it a second time; the EXIF thumbnail, still sideways, is
// dropped. Returns false when it was upright already.
bool turnUpright(DecodedPicture& picture);

// True when files of this type keep the orientation when we write them (in
// their EXIF block or a tag of their own).
bool formatHoldsOrientation(FileType type);

} // namespace imaging
