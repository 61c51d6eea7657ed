#pragma once
#include "WorkingPicture.h"

#include <QSize>

namespace orvane {

// The size a picture of w x h gets from the box W x H under a size type
// ("Fixed width and height", "Fixed height (keep aspect)", "Fixed width (keep
// aspect)", "Fixed width and height(keep aspect)", "Long side" (W is the long
// side), "Percentage" (W is the percent); any other value keeps the size; a
// negative value, no choice, counts as the fourth). The quotients are taken
// with a 64-bit mantissa, as the size rules were defined with it. With
// noEnlarge no side grows: the aspect-keeping types keep the picture's size,
// "Fixed width and height" takes the smaller of each side.
QSize ResampleTargetSize(int w, int h, int W, int H, int RsType, bool noEnlarge = false);

// Cuts or extends the canvas to exactly W x H without scaling. RsAlign is
// Left / Center / Right, RsValign Top / Middle / Bottom (no choice counts as
// the first). Added area is white (opaque where there is alpha); a black and
// white picture stays black and white. Returns false, picture untouched, when
// W or H is below 2 or anything fails.
bool CropToSize(WorkingPicture& picture, int W, int H, int RsAlign, int RsValign);

// Scales the picture to the size ResampleTargetSize gives, with the kernel of
// Filter (no choice counts as "Nearest(recommend)"). Every filter but "None"
// turns a black and white picture into true colour. Returns false, picture
// untouched, when W or H is below 2 or anything fails.
// With noEnlarge a picture the rules would enlarge keeps its pixels.
bool ResampleToSize(WorkingPicture& picture, int W, int H, int RsType, int Filter, bool noEnlarge = false);

// The size ApplyNewDPI gives a w x h picture of dpiX x dpiY; empty when the
// picture carries no resolution. Throws ResampleError beyond the limits.
QSize NewDPISize(int w, int h, int dpiX, int dpiY, int NewDPI);

// Gives the picture the vertical resolution NewDPI while keeping its printed
// size: the pixels are resampled with the "Triangle" kernel and both
// resolutions recorded. A picture that carries no resolution is left alone.
// Throws ResampleError when the new size is beyond the limits or memory.
void ApplyNewDPI(WorkingPicture& picture, int NewDPI);

} // namespace orvane
