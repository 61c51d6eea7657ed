#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <array>
#include <optional>

namespace lumifix {

// Reads the first picture of a file into target as Format_ARGB32: a picture
// with alpha keeps it, any other gets alpha 255. Returns false and leaves the
// target untouched when the file holds no picture of a known format; throws
// (a std::runtime_error with a message for the user) when it cannot be read
// or decoded. With colourProfile, it receives the picture's ICC profile (empty
// for none): the pixels are in the colours it describes.
bool LoadPicture32(const QString& path, QImage& target, QByteArray* colourProfile = nullptr);

// The picture named on the command line (the first argument after the
// program), with every byte of its name; empty without one.
QString pictureArgument(int argc, char** argv);

// The open dialog's Qt name filters: every readable picture first, then
// each format, then all files.
QStringList openNameFilters();

// The save dialog's file types, in this order; the index the dialog returns.
enum class SaveType { Jpeg = 1, Png = 2, Bmp = 3, Gif = 4, Webp = 5 };
constexpr int kSaveTypeCount = 5;
QString saveFilter();
// The type Save writes to a file of this name (by its extension, any case);
// none for the formats the editor reads but does not write.
std::optional<SaveType> saveTypeForPath(const QString& path);
// "*.jpg" for the type.
QString defaultExtensionFor(SaveType type);

// The metadata segments of a JPEG file, each whole: marker, length and payload.
struct JpegSegments {
    QByteArray exif;     // the first APP1 holding "Exif\0\0"
    QByteArray iptc;     // the first APP13 (Photoshop resources with the IPTC records)
    QByteArray comment;  // the first COM
};
// Walks the marker segments before the scan. Anything that is not a JPEG, or
// breaks off, yields what was found up to there.
JpegSegments readJpegSegments(const QByteArray& file);

// The new JPEG with the opened file's segments in front: SOI, EXIF, IPTC and
// comment of `from`, then the new stream after its SOI with its own leading
// APP0, APP1, APP13 and COM segments dropped (each only when it comes next,
// in that order). Without an EXIF segment the new JPEG is returned as it is.
QByteArray spliceJpegSegments(const QByteArray& newJpeg, const JpegSegments& from);

// The 20 colours Windows keeps in every palette: the first ten and the last ten.
const std::array<QRgb, 20>& windowsStaticColors();

// The picture as a 256-colour Format_Indexed8 picture for GIF: entries 0..9
// and 246..255 the static colours, 10..245 an octree palette of the picture,
// pixels mapped with Floyd-Steinberg error diffusion.
QImage gifPalettePicture(const QImage& picture);

// The file Save writes for the type: JPEG quality 100 with the EXIF, IPTC and
// comment of the opened file (when it had an EXIF segment), PNG level 9 (RGB,
// or RGB with alpha when some pixel is not opaque), BMP 24 bits, GIF 256
// colours, WebP lossless with the EXIF (sized to the picture), XMP and ICC
// profile of the opened file. PNG and WebP keep alpha. The pixels are in the
// colours of the profile: JPEG, PNG and WebP keep it, BMP and GIF, which
// cannot, get the pixels in sRGB.
QByteArray encodeForSave(const QImage& picture, SaveType type, const QString& openedPath,
                         const QByteArray& colourProfile = {});

} // namespace lumifix
