/*
 * Applies an orientation value from 1 to 8 to a picture. turnUpright() reads the value from the
 * EXIF block, sends the pixels through uprightImage(), then brings size, resolution, EXIF and XMP
 * into line with the result. The order matters: the metadata comes last, as it records the final
 * size. A picture without pixels goes through the same steps on its params alone.
 */
#include "Orientation.h"

#include "ImagingError.h"
#include "Metadata.h"

#include <QTransform>
#include <utility>

namespace imaging {

namespace {

// XMP may state the orientation too (tiff:Orientation, as an attribute or an
// element); its one digit is replaced in the bytes, so the packet keeps its
// length and every other byte.
QByteArray xmpWithOrientation(const QByteArray& xmp, int orientation)
{
    static const QByteArray name("tiff:Orientation");
    QByteArray out = xmp;
    const auto skipBlanks = [&out](qsizetype i) {
        while (i < out.size() && (out[i] == ' ' || out[i] == '\t' || out[i] == '\r' || out[i] == '\n'))
            ++i;
        return i;
    };
    // A name not followed by a quoted value or by '>' is passed over and the search goes on, so a
    // packet that states the orientation twice is changed in both places: tiff:Orientation="6"
    // becomes "1" when 1 is asked for.
    for (qsizetype at = out.indexOf(name); at >= 0; at = out.indexOf(name, at + 1)) {
        qsizetype i = skipBlanks(at + name.size());
        if (i < out.size() && out[i] == '=') {
            i = skipBlanks(i + 1);
            if (i >= out.size() || (out[i] != '"' && out[i] != '\''))
                continue;
            ++i;
        } else if (i < out.size() && out[i] == '>') {
            ++i;
        } else {
            continue;
        }
        i = skipBlanks(i);
        if (i < out.size() && out[i] >= '1' && out[i] <= '8')
            out[i] = char('0' + orientation);
    }
    return out;
}

} // namespace

bool orientationSwapsAxes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

QImage uprightImage(const QImage& picture, int orientation)
{
    const auto turned = [&picture](int degrees) { return picture.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2: return picture.mirrored(true, false);
    case 3: return picture.mirrored(true, true);
    case 4: return picture.mirrored(false, true);
    // The quarter turn takes the top left corner to the top right and the mirroring brings it
    // back, so rows have become columns.
    case 5: return turned(90).mirrored(true, false);  // transposed
    case 6: return turned(90);
    case 7: return turned(270).mirrored(true, false);  // transposed across the other diagonal
    case 8: return turned(270);
    default: return picture;
    }
}

bool turnUpright(DecodedPicture& picture)
{
    Metadata& m = picture.params.metadata;
    const int orientation = exifOrientation(m.exif);
    if (orientation == 1)
        return false;
    if (!picture.image.isNull()) {
        // Throwing here leaves the picture as it was, since nothing has been changed yet.
        QImage upright = uprightImage(picture.image, orientation);
        if (upright.isNull())
            throw ImagingError(QStringLiteral("Not enough memory to turn the picture upright."));
        picture.image = std::move(upright);
    }
    if (orientationSwapsAxes(orientation)) {
        EncodingParams& p = picture.params;
        std::swap(p.width, p.height);
        std::swap(p.dpiX, p.dpiY);
        if (picture.fullSize.isValid())
            picture.fullSize.transpose();
        if (!picture.image.isNull()) {
            // The turned image still carries the resolution of the old axes.
            const int dpmX = picture.image.dotsPerMeterX();
            picture.image.setDotsPerMeterX(picture.image.dotsPerMeterY());
            picture.image.setDotsPerMeterY(dpmX);
        }
    }
    // Read after the swap above: without pixels the params are the only source, and a 4000 x 3000
    // header with orientation 6 must give 3000 x 4000.
    const QSize size = picture.image.isNull() ? QSize(picture.params.width, picture.params.height) : picture.image.size();
    m.exif = exifWithoutThumbnail(exifForNewPixels(exifWithOrientation(m.exif, 1), size.width(), size.height()));
    m.xmp = xmpWithOrientation(m.xmp, 1);
    return true;
}

bool formatHoldsOrientation(FileType type)
{
    switch (type) {
    case FileType::JPEG:
    case FileType::PNG:
    case FileType::TIFF:
        return true;
    default:
        return false;
    }
}

} // namespace imaging
