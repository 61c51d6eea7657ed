#pragma once
#include "JobSettings.h"
#include "WorkingPicture.h"

#include <QSize>

namespace orvane {

// What a written file would lose is applied to the pixels instead, right
// after reading, so that every stage (the size box, the crop, the watermark,
// the palette) works on the picture as the user sees it.

// A picture is turned upright by its EXIF orientation when AutoRotate asks
// for it, when RemoveExif drops the tag, or when the output format has no
// room for it.
bool TurnsUpright(const JobSettings& settings);

// A picture whose ICC profile describes other colours than sRGB gets sRGB
// pixels when RemoveExif drops the profile or the output format has no room
// for one. Otherwise the profile travels with the pixels unchanged.
bool ConvertsToSrgb(const JobSettings& settings);

// Both rules on a picture just read. The preview applies them as the run
// does, so that it shows what the run writes.
void PrepareOrientationAndColour(WorkingPicture& picture, const JobSettings& settings);

// True when a picture of this EXIF orientation is turned a quarter on
// reading, so its width and height swap.
bool SwapsAxesOnReading(int orientation, const JobSettings& settings);

// The size a picture of this stored size and EXIF orientation has once the
// run has read it.
QSize SizeAsRead(QSize stored, int orientation, const JobSettings& settings);

} // namespace orvane
