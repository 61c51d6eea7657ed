#include "DecodeSize.h"

#include "OrientationAndColour.h"

#include "Resampler.h"
#include "ResizeGeometry.h"

namespace orvane {

QSize DecodeSizeHint(const JobSettings& settings, const imaging::EncodingParams& header)
{
    const int w = header.width, h = header.height;
    if (w <= 0 || h <= 0)
        return QSize();
    QSize first;
    if (settings.ChangeDPI) {
        try {
            first = NewDPISize(w, h, header.dpiX, header.dpiY, settings.NewDPI);
        } catch (const ResampleError&) {
            return QSize(); // an enlargement beyond the limits; the run reports it
        }
    }
    if (first.isEmpty()) {
        // ResampleToSize leaves the picture alone below 2 pixels; a crop needs every pixel.
        if (!settings.ResizeChecked || settings.RsMode == 0 || settings.RsWidth < 2 || settings.RsHeight < 2)
            return QSize();
        first = ResampleTargetSize(w, h, settings.RsWidth, settings.RsHeight, settings.RsType);
    }
    if (2 * qint64(first.width()) > w || 2 * qint64(first.height()) > h)
        return QSize();
    return first * 2;
}

imaging::SizeHint DecodeSizeHintFor(const JobSettings& settings)
{
    return [settings](const imaging::EncodingParams& header) {
        // A picture turned a quarter after reading is sized the other way round.
        if (!SwapsAxesOnReading(imaging::exifOrientation(header.metadata.exif), settings))
            return DecodeSizeHint(settings, header);
        imaging::EncodingParams turned = header;
        std::swap(turned.width, turned.height);
        std::swap(turned.dpiX, turned.dpiY);
        return DecodeSizeHint(settings, turned).transposed();
    };
}

} // namespace orvane
