/*
 * Applies orientation and colour profile to the pixels when the output will not carry them. Both
 * the work on a read picture and the size forecast ask TurnsUpright, so the two agree.
 */
#include "OrientationAndColour.h"

#include "OutputEncoding.h"

#include "imaging/ColorManagement.h"
#include "imaging/Orientation.h"

namespace orvane {

bool TurnsUpright(const JobSettings& settings)
{
    return settings.AutoRotate || settings.RemoveExif
        || !imaging::formatHoldsOrientation(OutputFileType(settings.OutputFormat));
}

bool ConvertsToSrgb(const JobSettings& settings)
{
    return settings.RemoveExif || !imaging::formatHoldsColourProfile(OutputFileType(settings.OutputFormat));
}

void PrepareOrientationAndColour(WorkingPicture& picture, const JobSettings& settings)
{
    if (TurnsUpright(settings))
        imaging::turnUpright(picture);
    if (ConvertsToSrgb(settings) && !picture.params.metadata.icc.isEmpty()) {
        // The pixels are sRGB now (or were all along), which a file says by
        // holding no profile.
        imaging::convertToSrgb(picture.image, picture.params.metadata.icc);
        // Cleared only after the conversion, which needs the profile to know the source colours.
        picture.params.metadata.icc.clear();
    }
}

bool SwapsAxesOnReading(int orientation, const JobSettings& settings)
{
    return TurnsUpright(settings) && imaging::orientationSwapsAxes(orientation);
}

// With EXIF orientation 6, a quarter turn, a stored 4000x3000 becomes 3000x4000 if TurnsUpright
// holds; otherwise the stored size is returned.
QSize SizeAsRead(QSize stored, int orientation, const JobSettings& settings)
{
    return SwapsAxesOnReading(orientation, settings) ? stored.transposed() : stored;
}

} // namespace orvane
