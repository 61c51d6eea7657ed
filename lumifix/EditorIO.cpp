#include "EditorIO.h"

#include "imaging/ColorManagement.h"

#include "imaging/FileSystem.h"
#include "imaging/FormatRegistry.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/PictureIO.h"

#include <optional>

namespace lumifix {

namespace {

using imaging::ReadScope;

bool anyWeakProbe(imaging::Span file, ReadScope scope)
{
    // What counts as in scope differs: the Orvane scope goes by a flag, the editor scope by having
    // at least one editor extension. A format without a decoder is passed over, since recognising
    // it would not help to load the file.
    for (const auto& f : imaging::formats()) {
        const bool inScope = scope == ReadScope::Orvane ? f.orvaneRead : !f.editorExtensions.isEmpty();
        if (inScope && f.decode && f.weakProbe && f.probe && f.probe(file))
            return true;
    }
    return false;
}

// The editor's own formats first; the formats only Orvane's table lists
// (TIFF, icons, cursors, metafiles, DCX, WBMP) are read as well, since the
// picture layer has them and a user who opens one expects to see it.
std::optional<ReadScope> scopeFor(imaging::Span file, const QString& path)
{
    // The order is the rule here: content, then extension, then weak probes, each asked for the
    // editor before Orvane. A weak probe therefore decides only when neither content nor name has
    // settled the scope.
    const QString ext = imaging::fileExtension(path);
    if (imaging::formatByContent(file, ReadScope::Editor))
        return ReadScope::Editor;
    if (imaging::formatByContent(file, ReadScope::Orvane))
        return ReadScope::Orvane;
    if (imaging::formatForReadExtension(ext, ReadScope::Editor))
        return ReadScope::Editor;
    if (imaging::formatForReadExtension(ext, ReadScope::Orvane))
        return ReadScope::Orvane;
    if (anyWeakProbe(file, ReadScope::Editor))
        return ReadScope::Editor;
    if (anyWeakProbe(file, ReadScope::Orvane))
        return ReadScope::Orvane;
    return std::nullopt;
}

bool decodeInto(imaging::Span file, const QString& path, QImage& target, QByteArray* colourProfile)
{
    const std::optional<ReadScope> scope = scopeFor(file, path);
    if (!scope)
        return false;
    const imaging::DecodedPicture decoded = imaging::decodePicture(file, path, *scope, false);
    // The editor's 32-bit copy lives beside the decoded picture for a moment.
    if (decoded.image.format() != QImage::Format_ARGB32)
        imaging::checkMemory(imaging::addBytes(std::uint64_t(decoded.image.sizeInBytes()),
                                               imaging::pictureBytes(decoded.image.width(), decoded.image.height(), 4)),
                             "editor's");
    QImage picture = decoded.image.convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull())
        throw imaging::ImagingError(QStringLiteral("Cannot decode \"%1\".").arg(imaging::fileNameOf(path)));
    target = picture;
    if (colourProfile)
        *colourProfile = imaging::usableIccProfile(decoded.params.metadata.icc);
    return true;
}

// One marker segment as offsets into the walked data. A comment of three characters, FF FE 00 05
// and then the text, has marker 0xFE and length 7.
struct Segment {
    int marker;
    qsizetype start;   // offset of the 0xFF
    qsizetype length;  // whole segment, marker included
};

// The segments from `pos` on up to the scan; stops at anything malformed.
template <typename Visit>
void walkSegments(const QByteArray& data, qsizetype pos, Visit visit)
{
    // The caller passes a position where a marker is expected, such as 2, just after SOI. The
    // visitor returns false to end the walk early.
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype size = data.size();
    while (pos + 1 < size) {
        if (p[pos] != 0xFF)
            return;
        qsizetype m = pos + 1;
        while (m < size && p[m] == 0xFF)  // fill bytes
            ++m;
        if (m >= size)
            return;
        const int marker = p[m];
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos = m + 1;  // no length field
            continue;
        }
        // End of image, start of scan and a stuffed zero end the walk. After a start of scan comes
        // entropy-coded data, which cannot be stepped through by segment lengths.
        if (marker == 0xD9 || marker == 0xDA || marker == 0x00)
            return;
        if (m + 2 >= size)
            return;
        // The length is big-endian and counts its own two bytes but not the marker, hence the
        // minimum of 2. For a segment at 2 with m = 3 and length 16, the whole takes 3 + 1 + 16 -
        // 2 = 18 bytes and the next one starts at 20.
        const qsizetype len = (qsizetype(p[m + 1]) << 8) | p[m + 2];
        if (len < 2 || m + 1 + len > size)
            return;
        const Segment seg{marker, pos, m + 1 + len - pos};
        if (!visit(seg))
            return;
        pos = seg.start + seg.length;
    }
}

bool startsWithSoi(const QByteArray& data)
{
    return data.size() >= 2 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xD8;
}

imaging::EncodingParams paramsFor(imaging::FileType type, const QImage& picture)
{
    // Describes three 8-bit samples per pixel, which fits the RGB888 picture of the other types;
    // the GIF branch lowers the samples to one.
    imaging::EncodingParams params;
    params.fileType = type;
    params.width = picture.width();
    params.height = picture.height();
    params.bitsPerSample = 8;
    params.samplesPerPixel = 3;
    params.progressive = false;
    return params;
}

} // namespace

bool LoadPicture32(const QString& path, QImage& target, QByteArray* colourProfile)
{
    // Through the file layer, so a name of any bytes opens; a copy of the
    // bytes, since a file cut short while it is decoded must not end the editor.
    const imaging::FileContent file = imaging::readFileContent(path);
    if (file.size() == 0)
        return false;
    return decodeInto(file.span(), path, target, colourProfile);
}

QString pictureArgument(int argc, char** argv)
{
    // Qt's own list of arguments decodes them as text, which loses the bytes
    // of a name that is not UTF-8; the file layer keeps them.
    return argc > 1 && argv[1] ? imaging::decodePath(QByteArray(argv[1])) : QString();
}

QStringList openNameFilters()
{
    // File names on Linux keep their case, and the dialog's filters match
    // it exactly, so each pattern comes in lower and upper case.
    const auto patterns = [](const QStringList& extensions) {
        QStringList p;
        for (const QString& e : extensions)
            p << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
        return p;
    };
    QStringList all, perFormat;
    for (const imaging::FormatInfo& f : imaging::formats()) {
        if (!f.decode || (!f.orvaneRead && f.editorExtensions.isEmpty()))
            continue;
        QStringList extensions = f.editorExtensions;
        if (f.orvaneRead)
            for (const QString& e : f.extensions)
                if (!extensions.contains(e))
                    extensions << e;
        const QStringList p = patterns(extensions);
        perFormat << QStringLiteral("%1 (%2)").arg(f.name, p.join(QLatin1Char(' ')));
        for (const QString& one : p)
            if (!all.contains(one))
                all << one;
    }
    return QStringList{QStringLiteral("All pictures (%1)").arg(all.join(QLatin1Char(' ')))} + perFormat +
           QStringList{QStringLiteral("All files (*)")};
}

std::optional<SaveType> saveTypeForPath(const QString& path)
{
    const QString ext = imaging::fileExtension(path).toLower();
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") || ext == QLatin1String(".jpe") ||
        ext == QLatin1String(".jfif") || ext == QLatin1String(".jif"))
        return SaveType::Jpeg;
    if (ext == QLatin1String(".png"))
        return SaveType::Png;
    if (ext == QLatin1String(".bmp") || ext == QLatin1String(".dib"))
        return SaveType::Bmp;
    if (ext == QLatin1String(".gif"))
        return SaveType::Gif;
    if (ext == QLatin1String(".webp"))
        return SaveType::Webp;
    return std::nullopt;
}

QString saveFilter()
{
    return QStringLiteral("JPEG Bitmap (*.JPG)|*.jpg|Portable Network Graphics (*.PNG)|*.png|"
                          "Windows Bitmap (*.BMP)|*.bmp|CompuServe Bitmap (*.GIF)|*.gif|WebP Image (*.WEBP)|*.webp");
}

QString defaultExtensionFor(SaveType type)
{
    switch (type) {
    case SaveType::Jpeg: return QStringLiteral("*.jpg");
    case SaveType::Png: return QStringLiteral("*.png");
    case SaveType::Bmp: return QStringLiteral("*.bmp");
    case SaveType::Gif: return QStringLiteral("*.gif");
    case SaveType::Webp: return QStringLiteral("*.webp");
    }
    return QStringLiteral("*.jpg");
}

JpegSegments readJpegSegments(const QByteArray& file)
{
    JpegSegments out;
    if (!startsWithSoi(file))
        return out;
    walkSegments(file, 2, [&](const Segment& s) {
        const QByteArray whole = file.mid(s.start, s.length);
        const QByteArray payload = whole.mid(4);
        // The explicit length 6 keeps the two zero bytes in the comparison; a plain C string would
        // end after "Exif". The isEmpty checks let the first segment of each kind win.
        if (s.marker == 0xE1 && out.exif.isEmpty() && payload.startsWith(QByteArray("Exif\0\0", 6)))
            out.exif = whole;
        else if (s.marker == 0xED && out.iptc.isEmpty())
            out.iptc = whole;
        else if (s.marker == 0xFE && out.comment.isEmpty())
            out.comment = whole;
        return true;
    });
    return out;
}

QByteArray spliceJpegSegments(const QByteArray& newJpeg, const JpegSegments& from)
{
    if (from.exif.isEmpty() || !startsWithSoi(newJpeg))
        return newJpeg;
    QByteArray out;
    out.reserve(newJpeg.size() + from.exif.size() + from.iptc.size() + from.comment.size());
    out.append(newJpeg.left(2));
    out.append(from.exif);
    out.append(from.iptc);
    out.append(from.comment);
    // The encoder's own header segments give way to the carried ones; each is
    // dropped only when it is the next segment, in this order.
    qsizetype pos = 2;
    // Each marker gets one try at the current position, and a hit moves pos past that segment.
    // With an 18-byte APP0 followed by a quantization table, pos goes from 2 to 20, the other
    // three markers miss, and copying resumes at the table. The test on s.start matters because
    // the walker may step over markers without a length before it reports a segment.
    const int dropped[] = {0xE0, 0xE1, 0xED, 0xFE};
    for (int marker : dropped) {
        walkSegments(newJpeg, pos, [&](const Segment& s) {
            if (s.start == pos && s.marker == marker)
                pos = s.start + s.length;
            return false;  // only the next segment matters
        });
    }
    out.append(newJpeg.mid(pos));
    return out;
}

const std::array<QRgb, 20>& windowsStaticColors()
{
    // gifPalettePicture takes indices 0 to 9 for the front of its palette and 10 to 19 for the
    // end, so the order counts.
    static const std::array<QRgb, 20> colors = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),   qRgb(0, 0, 128),
        qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192), qRgb(192, 220, 192), qRgb(166, 202, 240),
        qRgb(255, 251, 240), qRgb(160, 160, 164), qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),
        qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255),
    };
    return colors;
}

QByteArray encodeForSave(const QImage& edited, SaveType type, const QString& openedPath,
                         const QByteArray& colourProfile)
{
    // A type that holds no profile gets the colours the profile describes.
    const bool keepsProfile = type == SaveType::Jpeg || type == SaveType::Png || type == SaveType::Webp;
    const QImage picture = keepsProfile ? edited : imaging::inSrgb(edited, colourProfile);
    // Only PNG keeps alpha; the other types are written without it.
    const QImage rgb = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB888);
    switch (type) {
    case SaveType::Jpeg: {
        imaging::EncodingParams params = paramsFor(imaging::FileType::JPEG, rgb);
        params.jpegQuality = 100;
        params.metadata.icc = colourProfile;
        const QByteArray encoded = imaging::encodePicture(rgb, params, imaging::FileType::JPEG);
        JpegSegments carried;
        try {
            carried = readJpegSegments(imaging::readWholeFile(openedPath));
        } catch (const imaging::ImagingError&) {
            // The opened file has gone: nothing to carry over.
        }
        return spliceJpegSegments(encoded, carried);
    }
    case SaveType::Png: {
        // The encoder writes an opaque picture as plain RGB, any other with its alpha.
        const QImage argb = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_ARGB32);
        imaging::EncodingParams params = paramsFor(imaging::FileType::PNG, argb);
        params.pngCompression = 9;
        params.metadata.icc = colourProfile;
        return imaging::encodePicture(argb, params, imaging::FileType::PNG);
    }
    case SaveType::Bmp:
        return imaging::encodePicture(rgb, paramsFor(imaging::FileType::BMP, rgb), imaging::FileType::BMP);
    case SaveType::Gif: {
        if (picture.isNull())
            return imaging::encodePicture(rgb, paramsFor(imaging::FileType::GIF, rgb), imaging::FileType::GIF);
        const QImage indexed = gifPalettePicture(picture);
        imaging::EncodingParams params = paramsFor(imaging::FileType::GIF, indexed);
        params.samplesPerPixel = 1;
        params.bitsPerSample = 8;
        return imaging::encodePicture(indexed, params, imaging::FileType::GIF);
    }
    case SaveType::Webp: {
        // Lossless, as the editor's other saves lose nothing they need not:
        // saving again after a change adds no generation loss.
        const QImage argb = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_ARGB32);
        imaging::EncodingParams params = paramsFor(imaging::FileType::WEBP, argb);
        params.webpLossless = true;
        params.metadata.icc = colourProfile;
        try {
            const imaging::Metadata opened = imaging::readPictureHeader(openedPath).params.metadata;
            params.metadata.exif = imaging::exifForNewPixels(opened.exif, argb.width(), argb.height());
            params.metadata.xmp = opened.xmp;
        } catch (const std::exception&) {
            // An opened file that cannot be read again gives nothing to carry.
        }
        return imaging::encodePicture(argb, params, imaging::FileType::WEBP);
    }
    }
    throw imaging::ImagingError(QStringLiteral("This file type cannot be written."));
}

} // namespace lumifix
