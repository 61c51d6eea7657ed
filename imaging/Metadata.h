#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace imaging {

// An APPn or other marker segment of a JPEG file that we keep as it was.
struct JpegMarker {
    int marker = 0;   // 0xE0..0xEF, 0xFE, ...
    QByteArray data;  // payload without the marker and length bytes
    bool operator==(const JpegMarker&) const = default;
};

// A text chunk or annotation that travels with the picture.
struct TextEntry {
    QString key;
    QString value;
    bool operator==(const TextEntry&) const = default;
};

// The raw metadata blocks of a picture, as read from its file. Writers put
// back what their format can hold.
struct Metadata {
    QByteArray exif;       // TIFF-structured EXIF block (starts "II*\0" or "MM\0*"), thumbnail included
    QByteArray iptc;       // IPTC-IIM records (the 8BIM 0x0404 resource payload)
    QByteArray photoshop;  // the whole Photoshop APP13 payload ("Photoshop 3.0\0" + 8BIM resources)
    QByteArray xmp;        // XMP packet (UTF-8 XML)
    QByteArray icc;        // ICC colour profile
    QList<QString> comments;        // JPEG COM segments, GIF comments
    QList<JpegMarker> otherMarkers; // APPn segments we do not interpret (Adobe, Ducky, MPF, ...)
    QList<TextEntry> texts;         // PNG tEXt/iTXt/zTXt, TIFF ImageDescription and similar annotations

    bool isEmpty() const
    {
        return exif.isEmpty() && iptc.isEmpty() && photoshop.isEmpty() && xmp.isEmpty() && icc.isEmpty()
            && comments.isEmpty() && otherMarkers.isEmpty() && texts.isEmpty();
    }
    void clear() { *this = Metadata(); }
    bool operator==(const Metadata&) const = default;
};

// The few EXIF values Orvane reads (the watermark macros). Missing values are empty.
struct ExifValues {
    QString dateTime;                    // tag 0x0132, as stored
    QString copyright;                   // tag 0x8298
    std::optional<double> aperture;      // tag 0x9202, APEX
    std::optional<double> shutterSpeed;  // tag 0x9201, APEX
};

ExifValues readExifValues(const Metadata& metadata);

// Resets what becomes wrong once pixels change: the pixel dimensions are set
// to the new size. The Orientation tag is kept, since readers never rotate the
// stored pixels and the tag still describes them. Every other byte of the block
// (maker notes, GPS, thumbnail) stays as it was. Returns the block unchanged
// when it cannot be parsed.
QByteArray exifForNewPixels(const QByteArray& exif, int width, int height);

// The TIFF structure of an EXIF block stored behind a 4-byte big-endian
// offset to its TIFF header, as HEIF items and JPEG XL boxes hold it (some
// writers put "Exif\0\0" in front of the header as well); empty when there is
// no TIFF header where the offset points.
QByteArray exifFromOffsetBlock(const QByteArray& block);

// The Orientation tag (0x0112) of the block's first directory: 1 to 8 as
// EXIF numbers them (1 upright, 3 turned half round, 6 and 8 turned a quarter,
// 2, 4, 5 and 7 mirrored). 1 when the block has none, cannot be parsed, or
// holds another value.
int exifOrientation(const QByteArray& exif);

// The block with its Orientation tag set: patched in place where the tag is,
// added where the block has none, a minimal block of its own when there is no
// block at all. Orientation 1 on a block without the tag changes nothing.
// Returns the block unchanged when it cannot be parsed.
QByteArray exifWithOrientation(const QByteArray& exif, int orientation);

// The block without its thumbnail: the first directory no longer links to the
// second, which holds it (its bytes stay, unreferenced). For pixels turned
// upright, whose old thumbnail would be shown sideways. Returns the block
// unchanged when it cannot be parsed or has no second directory.
QByteArray exifWithoutThumbnail(const QByteArray& exif);

// A block that fits the single APP1 segment a JPEG file allows (at most
// 65527 bytes of TIFF structure): returned as it is when it fits, otherwise
// re-encoded without what matters least (previews, the thumbnail, very large
// tags); empty when even that does not fit or the block cannot be parsed.
QByteArray exifForJpegSegment(const QByteArray& exif);

// The resolution an EXIF block states in its first directory (XResolution,
// YResolution, ResolutionUnit), in dots per inch rounded; 0 when absent.
struct ExifResolution {
    int dpiX = 0;
    int dpiY = 0;
};
ExifResolution exifResolution(const QByteArray& exif);

} // namespace imaging
