#pragma once
#include "ByteIO.h"
#include "EncodingParams.h"
#include "FileType.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace imaging {

// A decoded picture: true colour as Format_RGB888, black and white as
// Format_Mono, anything with alpha as Format_ARGB32. With headerOnly the image
// stays null and only the parameters are filled.
struct DecodedPicture {
    QImage image;
    EncodingParams params;
    // The size the file holds, set only when the reader delivered a smaller
    // picture for a size hint. Sizes, crops and positions are computed from
    // it; the next resampling gives the picture its exact size again.
    QSize fullSize;
    // The file was cut short or has a corrupt part: the reader gave what it
    // could decode and filled the rest grey. The run warns about it.
    bool damaged = false;

    QSize trueSize() const { return fullSize.isValid() ? fullSize : image.size(); }
};

// What a caller needs of a picture, decided from its header (size,
// resolution): a reader that can deliver a smaller picture than the file
// holds may deliver any size at least this large on both axes. An empty size
// asks for the whole picture.
using SizeHint = std::function<QSize(const EncodingParams& header)>;

using ProbeFn = bool (*)(Span file);
using DecodeFn = void (*)(Span file, DecodedPicture& out, bool headerOnly);
using EncodeFn = QByteArray (*)(const QImage& picture, const EncodingParams& params);
// Decodes the pixels, at a reduced size when the hint allows it.
using DecodeReducedFn = void (*)(Span file, DecodedPicture& out, const SizeHint& hint);

// Which table of readable formats applies: Orvane's (the Read column of its
// file type table) or the editor's.
enum class ReadScope { Orvane, Editor };

struct FormatInfo {
    FileType type;
    QString name;                 // as in the open dialog's filter list, e.g. "JPEG Bitmap"
    QStringList extensions;       // Orvane's extensions, lower case, without the dot; first is the main one
    QStringList editorExtensions; // the editor's extensions for this format (empty: the editor does not read it)
    bool orvaneRead;
    bool orvaneWrite;
    ProbeFn probe;                // cheap test of the first bytes; null when the format has no signature
    bool weakProbe;               // the test is only a plausibility check (no magic number)
    DecodeFn decode;              // null for write-only formats
    EncodeFn encode;              // null for read-only formats
    DecodeReducedFn decodeReduced = nullptr; // for readers that can decode at a smaller size

    QString mainExtension() const { return extensions.isEmpty() ? editorExtensions.value(0) : extensions.first(); }
};

// Every format, most common first; the order is also the order of content probing.
const std::vector<FormatInfo>& formats();
const FormatInfo* formatByType(FileType type);
// The format whose extension list (of the given scope) holds ext (any case, with or without the dot).
const FormatInfo* formatForReadExtension(const QString& ext, ReadScope scope);
// The format Orvane writes for this extension, or null.
const FormatInfo* formatForWriteExtension(const QString& ext);
// The first format of the scope whose strong content probe accepts the data.
const FormatInfo* formatByContent(Span file, ReadScope scope);

// The text from the last "." of the file name to its end, with the dot; empty
// when the file name has none. A "." in a folder name does not count.
QString fileExtension(const QString& path);
// The file name without its folder.
QString fileNameOf(const QString& path);

// True when the path's extension belongs to a format Orvane reads. The
// content is not looked at.
bool IsReadableFormat(const QString& path);

// "JPEG Bitmap (JPG) YCbCr": format name, main extension and the reader's details.
QString typeDescription(const EncodingParams& params);

} // namespace imaging
