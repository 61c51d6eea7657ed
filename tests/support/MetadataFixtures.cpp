/*
 * Builds colour profiles, TIFFs, EXIF blocks and JPEGs for the tests with Little CMS, libtiff,
 * Exiv2 and Qt. Profiles go from primaries and a curve to plain bytes, which can then be embedded
 * in a TIFF or used for a reference conversion to sRGB. EXIF blocks go the same way into a JPEG,
 * and a reader turns a block back into a few numbers to compare. Library handles are released
 * inside the functions here, so callers hold Qt values and no handles.
 */
#include "support/MetadataFixtures.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <cmath>
#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <tiffio.h>

namespace testsupport {

// Saves in two passes: with no buffer Little CMS reports just the size, then the bytes are written
// into an array of that size. A handle that is not null is closed even if saving fails, so the
// caller must not use it again; a null handle gives an empty array.
QByteArray lcmsProfileBytes(void* h)
{
    cmsUInt32Number size = 0;
    QByteArray bytes;
    if (h && cmsSaveProfileToMem(h, nullptr, &size)) {
        bytes.resize(qsizetype(size));
        cmsSaveProfileToMem(h, bytes.data(), &size);
    }
    if (h)
        cmsCloseProfile(h);
    return bytes;
}

namespace {

// Takes over the curve and frees it, which is possible as soon as the profile exists because
// Little CMS keeps its own copy. The same curve serves red, green and blue.
QByteArray rgbProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, const char* name)
{
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", name);
    // Replaces the description Little CMS gives a new profile. The tag is copied on writing, so
    // the text object can be freed right after, but it has to be written before the profile is
    // turned into bytes.
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    return lcmsProfileBytes(h);
}

} // namespace

// Made once: Little CMS stamps each profile with the time of making, and a
// test that compares two of them must see the same bytes.
QByteArray adobeRgbProfile()
{
    // The triples are x, y and luminance Y, and the gamma 563/256 is 2.19921875.
    static const QByteArray profile = rgbProfile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                                                 cmsBuildGamma(nullptr, 563.0 / 256.0), "Adobe RGB (1998)");
    return profile;
}

QByteArray displayP3Profile()
{
    static const QByteArray profile = [] {
        // The order is g, a, b, c, d for parametric type 4: (a*x + b)^g from d upwards and c*x
        // below. An input of 0.5 gives (0.555 / 1.055)^2.4, about 0.214, and 0.02 gives 0.02 /
        // 12.92, about 0.0015.
        const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        return rgbProfile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                          cmsBuildParametricToneCurve(nullptr, 4, srgb), "Display P3");
    }();
    return profile;
}

QImage lcmsToSrgb(const QImage& rgb888, const QByteArray& icc)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION);
    QImage result(rgb888.size(), QImage::Format_RGB888);
    std::vector<double> row(std::size_t(rgb888.width()) * 3);
    // Without a transform the loop is skipped and a null picture is returned. Pixels are fetched
    // row by row because QImage pads rows to four bytes, and the row is converted in place.
    for (int y = 0; t && y < rgb888.height(); ++y) {
        const uchar* src = rgb888.constScanLine(y);
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = src[i] / 255.0;
        cmsDoTransform(t, row.data(), row.data(), cmsUInt32Number(rgb888.width()));
        uchar* dst = result.scanLine(y);
        // Doubles can leave the range 0 to 1 for colours outside sRGB, so the value is clamped
        // before it is narrowed: 1.02 becomes 260 and then 255, where a bare cast would wrap to 4.
        for (std::size_t i = 0; i < row.size(); ++i)
            dst[i] = uchar(std::clamp(std::lround(row[i] * 255.0), 0L, 255L));
    }
    if (t)
        cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return t ? result : QImage();
}

bool writeTaggedTiff(const QString& path, const QImage& picture, int orientation, const QByteArray& icc)
{
    // The scanlines below are handed over as three bytes per pixel, so other formats are converted
    // first, which drops alpha.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(rgb.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(rgb.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rgb.height()));
    if (orientation)
        TIFFSetField(tif, TIFFTAG_ORIENTATION, std::uint16_t(orientation));
    if (!icc.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.constData());
    bool ok = true;
    // libtiff takes a non-const pointer, hence the cast. The first row that fails ends the loop,
    // and the file is still closed.
    for (int y = 0; y < rgb.height() && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uchar*>(rgb.constScanLine(y)), std::uint32_t(y), 0) == 1;
    TIFFClose(tif);
    return ok;
}

QByteArray cameraExif(int orientation, QSize pixels)
{
    Exiv2::ExifData d;
    d["Exif.Image.Make"] = "Orvane Test Phone";
    // The integer type chooses the EXIF type: 16 bits are stored as SHORT, 32 bits as LONG.
    if (orientation)
        d["Exif.Image.Orientation"] = uint16_t(orientation);
    d["Exif.Photo.PixelXDimension"] = uint32_t(pixels.width());
    d["Exif.Photo.PixelYDimension"] = uint32_t(pixels.height());
    QByteArray thumb;
    {
        // The inner scope closes the buffer before the thumbnail bytes are read.
        QBuffer buffer(&thumb);
        buffer.open(QIODevice::WriteOnly);
        QImage(16, 12, QImage::Format_RGB888).save(&buffer, "JPG", 50);
    }
    Exiv2::ExifThumb(d).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumb.constData()), long(thumb.size()));
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, d);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

// The pixels are stored as given and not turned; the orientation goes into the tag alone.
QByteArray jpegWithOrientation(const QImage& picture, int orientation)
{
    QByteArray plain;
    {
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG", 95);
    }
    // APP1 with the block right after the start-of-image marker.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + cameraExif(orientation, picture.size());
    QByteArray app1("\xFF\xE1", 2);
    // The segment length is big-endian and counts its own two bytes but not the marker: a payload
    // of 1000 gives 1002, written as 03 EA. The payload must therefore not exceed 65533 bytes.
    app1.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xFF)).append(payload);
    return plain.left(2) + app1 + plain.mid(2);
}

ExifOrientationFacts exifOrientationFacts(const QByteArray& exif)
{
    ExifOrientationFacts facts;
    // Accepts the block with or without the six-byte JPEG prefix, since Exiv2 decodes from the
    // TIFF header on.
    const QByteArray tiff = exif.startsWith(QByteArray("Exif\0\0", 6)) ? exif.mid(6) : exif;
    if (tiff.isEmpty())
        return facts;
    Exiv2::ExifData d;
    try {
        Exiv2::ExifParser::decode(d, reinterpret_cast<const Exiv2::byte*>(tiff.constData()), uint32_t(tiff.size()));
    } catch (...) {
        // A block Exiv2 rejects looks the same as one without values: the numbers stay at -1 and
        // thumbnail stays false.
        return facts;
    }
    const auto value = [&d](const char* key) {
        const auto it = d.findKey(Exiv2::ExifKey(key));
        return it == d.end() ? -1 : int(it->toLong());
    };
    facts.orientation = value("Exif.Image.Orientation");
    facts.pixelX = value("Exif.Photo.PixelXDimension");
    facts.pixelY = value("Exif.Photo.PixelYDimension");
    facts.thumbnail = Exiv2::ExifThumbC(d).copy().size_ > 0;
    return facts;
}

} // namespace testsupport
