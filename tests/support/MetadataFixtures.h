#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace testsupport {

// Real ICC profiles, made by Little CMS from their published primaries, white
// point and curves, independently of the code under test.
QByteArray adobeRgbProfile();   // Adobe RGB (1998): D65, gamma 563/256
QByteArray displayP3Profile();  // P3 primaries, D65, the sRGB curve
// The bytes of a profile made with Little CMS (a cmsHPROFILE), which is closed.
QByteArray lcmsProfileBytes(void* profile);

// Little CMS's own conversion of an RGB888 picture from the profile to sRGB,
// in double precision without any of its 8-bit shortcuts (relative
// colorimetric, black point compensation), rounded to 8 bits.
QImage lcmsToSrgb(const QImage& rgb888, const QByteArray& icc);

// Writes an 8-bit RGB TIFF with libtiff itself: with the Orientation tag when
// orientation is not 0, with the ICC tag holding exactly these bytes when icc
// is not empty (a valid profile or not). Returns false on failure.
bool writeTaggedTiff(const QString& path, const QImage& picture, int orientation, const QByteArray& icc = {});

// An EXIF block (TIFF structure) as a camera writes it, made by Exiv2: a
// maker, this Orientation (none for 0), the pixel dimensions and a small
// JPEG thumbnail.
QByteArray cameraExif(int orientation, QSize pixels);

// A JPEG (quality 95) with such a block for the stored picture.
QByteArray jpegWithOrientation(const QImage& picture, int orientation);

// The Orientation and pixel dimensions of an EXIF block as Exiv2 reads them;
// -1 for a value the block lacks.
struct ExifOrientationFacts {
    int orientation = -1;
    int pixelX = -1;
    int pixelY = -1;
    bool thumbnail = false;
};
ExifOrientationFacts exifOrientationFacts(const QByteArray& exif);

} // namespace testsupport
