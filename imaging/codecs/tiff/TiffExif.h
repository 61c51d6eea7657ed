#pragma once
#include "imaging/ByteIO.h"

#include <QByteArray>

namespace imaging::tiff {

// The EXIF block (TIFF-structured, "II*\0" or "MM\0*") of a TIFF file that
// has an EXIF or GPS sub-directory: the descriptive tags of its first
// directory (camera, date, copyright, orientation, resolution...) with the
// sub-directories, but none of the tags that describe the file's own pixel
// layout or carry blocks we keep apart (ICC, XMP, IPTC, Photoshop). Empty when
// the block cannot be read: EXIF is never a reason to refuse a picture.
QByteArray exifBlockFromTiff(Span file);

} // namespace imaging::tiff
