/*
 * Leads pictures from file to memory and back through the functions of a format's table entry.
 * Both file readers go through readFile() to decodePicture(), which picks the format, decodes, and
 * brings pixels and params to a common form. On the way out, writePicture() finds the type by
 * extension, and encodePicture() makes the bytes. Standard exceptions thrown by a codec leave here
 * as ImagingError with a readable message.
 */
#include "PictureIO.h"

#include "ColorManagement.h"
#include "ImagingError.h"

#include <new>

namespace imaging {

namespace {

// Pictures leave the layer in one of three formats only, so every stage
// downstream has exactly these cases to handle.
void normaliseFormat(QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_RGB888:
    case QImage::Format_Mono:
    case QImage::Format_ARGB32:
        return;
    // An Indexed8 picture with a see-through table entry becomes ARGB32, one without becomes
    // RGB888.
    default:
        image = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                        : image.convertToFormat(QImage::Format_RGB888);
    }
}

const FormatInfo* detect(Span file, const QString& name, ReadScope scope)
{
    if (const FormatInfo* f = formatByContent(file, scope))
        return f;
    const FormatInfo* byExt = formatForReadExtension(fileExtension(name), scope);
    if (byExt)
        return byExt;
    // Formats marked weakProbe are asked here only when neither the content test nor the extension
    // has decided. They must also have a decoder and be open to the scope.
    for (const auto& f : formats())
        if (f.weakProbe && f.probe && f.decode
            && (scope == ReadScope::Orvane ? f.orvaneRead : !f.editorExtensions.isEmpty()) && f.probe(file))
            return &f;
    return nullptr;
}

DecodedPicture readFile(const QString& path, ReadScope scope, bool headerOnly, const SizeHint& hint)
{
    const FileContent content = readFileContent(path, -1, headerOnly);
    if (content.size() == 0)
        throw ImagingError(QStringLiteral("The file \"%1\" is empty.").arg(path));
    return decodePicture(content.span(), path, scope, headerOnly, hint);
}

} // namespace

DecodedPicture decodePicture(Span file, const QString& name, ReadScope scope, bool headerOnly, const SizeHint& hint)
{
    const FormatInfo* format = detect(file, name, scope);
    if (!format)
        throw ImagingError(QStringLiteral("\"%1\" is not a picture of a known format.").arg(fileNameOf(name)));
    DecodedPicture out;
    try {
        // A hint counts only for a full read by a format that has a reduced decoder; otherwise it
        // is dropped and the picture comes in full size.
        if (hint && !headerOnly && format->decodeReduced)
            format->decodeReduced(file, out, hint);
        else
            format->decode(file, out, headerOnly);
    } catch (const ImagingError&) {
        throw;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is itself a std::exception, so its handler has to stand before the
        // general one to give its own message.
        throw ImagingError(QStringLiteral("Not enough memory to read \"%1\".").arg(fileNameOf(name)));
    } catch (const std::exception& e) {
        throw ImagingError(QStringLiteral("Cannot read \"%1\": %2").arg(fileNameOf(name), QString::fromLocal8Bit(e.what())));
    }
    out.params.fileType = format->type;
    if (!headerOnly) {
        if (out.image.isNull())
            throw ImagingError(QStringLiteral("Cannot decode \"%1\".").arg(fileNameOf(name)));
        normaliseFormat(out.image);
        // After a reduced decode these are the measures of the smaller image; for a header-only
        // read the decoder's values stand.
        out.params.width = out.image.width();
        out.params.height = out.image.height();
    }
    return out;
}

DecodedPicture readPicture(const QString& path, ReadScope scope, const SizeHint& hint)
{
    return readFile(path, scope, false, hint);
}

DecodedPicture readPictureHeader(const QString& path, ReadScope scope)
{
    return readFile(path, scope, true, {});
}

QByteArray encodePicture(const QImage& picture, const EncodingParams& params, FileType type)
{
    const FormatInfo* format = formatByType(type);
    if (!format || !format->encode)
        throw ImagingError(QStringLiteral("This file type cannot be written."));
    if (picture.isNull())
        throw ImagingError(QStringLiteral("There is no picture to write."));
    try {
        // A profile other programs cannot read would make them refuse the file.
        const QByteArray profile = usableIccProfile(params.metadata.icc);
        // The params, with all their metadata, are copied only when the profile has to change.
        if (profile != params.metadata.icc) {
            EncodingParams checked = params;
            checked.metadata.icc = profile;
            return format->encode(picture, checked);
        }
        return format->encode(picture, params);
    } catch (const ImagingError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw ImagingError(QStringLiteral("Not enough memory to write the picture."));
    } catch (const std::exception& e) {
        throw ImagingError(QStringLiteral("Cannot write the picture: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

bool writePicture(const QImage& picture, const EncodingParams& params, const QString& path)
{
    const FormatInfo* format = formatForWriteExtension(fileExtension(path));
    if (!format)
        return false;
    // The encoding is complete before writeFileAtomically() starts, so a failing encoder leaves
    // the target alone.
    writeFileAtomically(path, encodePicture(picture, params, format->type));
    return true;
}

} // namespace imaging
