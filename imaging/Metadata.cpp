#include "Metadata.h"

namespace imaging {

ExifValues readExifValues(const Metadata&)
{
    return {};
}

QByteArray exifForNewPixels(const QByteArray& exif, int, int)
{
    return exif;
}

} // namespace imaging
