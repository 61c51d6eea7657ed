#pragma once
#include "FileSystem.h"
#include "FormatRegistry.h"

namespace imaging {

// Reads a picture file: the format is recognised from the content first, from
// the extension when no content test matches. Throws ImagingError with a
// message for the user when the file cannot be opened or decoded.
// With a size hint, the picture may come smaller than the file holds (see
// SizeHint and DecodedPicture::fullSize).
DecodedPicture readPicture(const QString& path, ReadScope scope = ReadScope::Orvane, const SizeHint& hint = {});
// The same, but only the header: params filled, image null.
DecodedPicture readPictureHeader(const QString& path, ReadScope scope = ReadScope::Orvane);
// Decoding from memory; the name only serves the extension fallback.
DecodedPicture decodePicture(Span file, const QString& name, ReadScope scope, bool headerOnly,
                             const SizeHint& hint = {});

// Encodes to memory with the writer of the given type. Throws when the type
// has no writer or the encoder fails.
QByteArray encodePicture(const QImage& picture, const EncodingParams& params, FileType type);

// Writes by the destination's extension (any letter case). Returns false and
// writes nothing when the extension names no writable format; throws on
// encoder and file-system errors. The target is replaced only once the new
// file is complete on the disk (writeFileAtomically); a link under the name is
// replaced, not written through.
bool writePicture(const QImage& picture, const EncodingParams& params, const QString& path);

} // namespace imaging
