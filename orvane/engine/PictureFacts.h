#pragma once
#include "imaging/FileType.h"

#include <QString>
#include <QtGlobal>

namespace orvane {

// "2", "4", ... "256", "65,536", "16 M", "32 M" for the total bits per pixel;
// "Unknown" for any other depth.
QString ColorCountText(int bits);

// The short name of a file type code ("JPEG", "TIFF", ...); "USER Define" for
// a code without a name.
QString FileTypeName(int code);
inline QString FileTypeName(imaging::FileType type) { return FileTypeName(int(type)); }

// "0.5 KB", "2 KB", "1.5 MB": computed in single precision, halves rounded to
// the even neighbour. A size of -1 (file not found) gives "0.0 KB".
QString FormatFileSize(qint64 bytes);

// The size of the file in bytes, or -1 when no file is found at the path.
qint64 FileSizeOf(const QString& path);

// The facts the picture list and `orvane-batch --info` show for one file,
// read from its header without decoding the pixels.
struct PictureFacts {
    QString path;
    imaging::FileType fileType = imaging::FileType::Unknown;
    QString typeDescription; // "JPEG Bitmap (JPG) YCbCr"; empty for an unknown type
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;    // bits per sample x samples per pixel
    qint64 fileSize = -1;
    int dpi = 0;             // horizontal; 0 when the file carries none
    int orientation = 1;     // the EXIF orientation, 1 to 8

    QString dimensionsText() const; // "640 x 480"
    QString colorsText() const { return ColorCountText(bitsPerPixel); }
    QString fileSizeText() const { return FormatFileSize(fileSize); }
};

// Reads the facts of a picture file. Throws imaging::ImagingError with a
// message for the user when the file is missing, is a folder, has an
// extension Orvane does not read, or its header cannot be read.
PictureFacts readPictureFacts(const QString& path);

// The facts for a list row: like readPictureFacts, but a file whose content
// cannot be read gives an unknown type with zero dimensions and depth (its
// size is still looked up) instead of an error.
PictureFacts pictureFactsOrUnknown(const QString& path);

} // namespace orvane
