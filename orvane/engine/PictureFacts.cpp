/*
 * Gathers what a list row tells about one picture and words it as text. readPictureFacts checks
 * the path, then the extension, then reads the header, so each refusal has its own message;
 * pictureFactsOrUnknown wraps it and turns a failure into a row of defaults. The text functions
 * keep no state and work from plain numbers, so they also accept the defaults, such as a size of
 * -1.
 */
#include "PictureFacts.h"

#include "OutputEncoding.h"

#include "imaging/FileSystem.h"
#include "imaging/ImagingError.h"
#include "imaging/PictureIO.h"

#include <cmath>
#include <exception>
#include <iterator>

namespace orvane {

QString ColorCountText(int bits)
{
    // Depths between the listed ones, such as 12 or 48 bits, fall to the default, as does the 0 of
    // a file that could not be read.
    switch (bits) {
    case 1: return QStringLiteral("2");
    case 2: return QStringLiteral("4");
    case 3: return QStringLiteral("8");
    case 4: return QStringLiteral("16");
    case 5: return QStringLiteral("32");
    case 6: return QStringLiteral("64");
    case 7: return QStringLiteral("128");
    case 8: return QStringLiteral("256");
    case 16: return QStringLiteral("65,536");
    case 24: return QStringLiteral("16 M");
    case 32: return QStringLiteral("32 M");
    default: return QStringLiteral("Unknown");
    }
}

QString FileTypeName(int code)
{
    // Indexed by code; 15 has no reader here but keeps its name.
    static const char* const names[] = {"Unknown", "TIFF", "GIF", "JPEG", "PCX", "BMP", "ICO",
                                        "CUR",     "PNG",  "WMF", "EMF",  "TGA", "PXM", "JP2",
                                        "J2K",     "AVI",  "WBMP", "PS",  "PDF", "DCX"};
    // The formats of today, by their own codes.
    static const std::pair<imaging::FileType, const char*> newer[] = {
        {imaging::FileType::HEIF, "HEIF"}, {imaging::FileType::AVIF, "AVIF"}, {imaging::FileType::WEBP, "WEBP"},
        {imaging::FileType::JXL, "JXL"},   {imaging::FileType::RAW, "RAW"},
    };
    // Searched before the index table, so a code listed here takes its name from here and need not
    // fit the range of names.
    for (const auto& [type, name] : newer)
        if (code == int(type))
            return QLatin1String(name);
    // The table has 20 names, so codes 0 to 19 pass; -1 or 20 would index outside it.
    if (code < 0 || code >= int(std::size(names)))
        return QStringLiteral("USER Define");
    return QLatin1String(names[code]);
}

// Whole numbers are shown without a decimal, and between 1 KB and 1 MB the fraction is rounded
// away: 512 bytes give "0.5 KB", 1536 give "2 KB" and 1572864 give "1.5 MB".
QString FormatFileSize(qint64 bytes)
{
    // Single precision on purpose: the texts must match, digit for digit, what
    // the list has always shown, including where float rounding shows.
    const float size = float(bytes);
    float value;
    QString unit;
    bool fractionCounts;
    // Exactly 1048576 bytes still count as KB and show "1024 KB"; one byte more moves to MB.
    if (bytes > 1048576) {
        value = size / 1048576.0f;
        unit = QStringLiteral(" MB");
        fractionCounts = true;
    } else {
        value = size / 1024.0f;
        unit = QStringLiteral(" KB");
        fractionCounts = bytes <= 1024;
    }
    // The test is on the unrounded value, so 2097152 bytes give "2 MB" but 2097153 give "2.0 MB".
    const float fraction = fractionCounts ? value - std::trunc(value) : 0.0f;
    // nearbyint rounds halves to the even neighbour in the default rounding
    // mode; the product of a float and 10 is exact in double, so a half at the
    // tenths (0.25, 0.75) is seen as a half.
    if (fraction == 0.0f)
        return QString::number(qint64(std::nearbyint(double(value)))) + unit;
    const qint64 tenths = qint64(std::nearbyint(double(value) * 10.0));
    // A size of -1 ends here: -1/1024 has a fraction, but its tenths round to zero, and the text
    // carries no minus sign.
    if (tenths == 0)
        return QStringLiteral("0.0") + unit;
    // The sign is written separately because -5 / 10 is 0 in integer division, which would lose
    // the minus of "-0.5".
    const qint64 magnitude = tenths < 0 ? -tenths : tenths;
    return QStringLiteral("%1%2.%3%4")
        .arg(tenths < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 10)
        .arg(magnitude % 10)
        .arg(unit);
}

qint64 FileSizeOf(const QString& path)
{
    const imaging::PathStatus status = imaging::pathStatus(path);
    // Folders share the -1 of missing files, so whatever size the status holds for a folder is not
    // passed on.
    if (status.kind == imaging::EntryKind::Missing || status.kind == imaging::EntryKind::Folder)
        return -1;
    return status.size;
}

QString PictureFacts::dimensionsText() const
{
    return QString::number(width) + QStringLiteral(" x ") + QString::number(height);
}

PictureFacts readPictureFacts(const QString& path)
{
    const imaging::PathStatus info = imaging::pathStatus(path);
    if (info.kind == imaging::EntryKind::Missing)
        throw imaging::ImagingError(QStringLiteral("The file does not exist."));
    if (info.kind == imaging::EntryKind::Folder)
        throw imaging::ImagingError(QStringLiteral("This is a folder, not a picture file."));
    // Decided from the path before the header is read, so an unsupported file is refused by its
    // extension.
    if (!imaging::IsReadableFormat(path)) {
        const QString extension = imaging::fileExtension(path);
        // The extension includes its dot, so a length of 1 is a name that ends in "." and counts
        // as having none.
        if (extension.size() <= 1)
            throw imaging::ImagingError(QStringLiteral("Files without an extension are not supported."));
        throw imaging::ImagingError(
            QStringLiteral("%1 files are not supported.").arg(ChangeExtensionCase(extension, 0)));
    }
    const imaging::DecodedPicture header = imaging::readPictureHeader(path);
    const imaging::EncodingParams& p = header.params;
    PictureFacts facts;
    facts.path = path;
    facts.fileType = p.fileType;
    facts.typeDescription = imaging::typeDescription(p);
    facts.width = p.width;
    facts.height = p.height;
    facts.bitsPerPixel = p.bitsPerPixel();
    // The size comes from the status taken at the start; the other facts below come from the
    // header.
    facts.fileSize = info.size;
    facts.dpi = p.dpiX;
    facts.orientation = imaging::exifOrientation(p.metadata.exif);
    return facts;
}

PictureFacts pictureFactsOrUnknown(const QString& path)
{
    // Facts are built inside readPictureFacts, so a failure midway leaves no half-filled row; the
    // handler starts from fresh defaults.
    try {
        return readPictureFacts(path);
    } catch (const std::exception&) {
        PictureFacts facts;
        facts.path = path;
        // Looked up again because the status died with the exception; a missing file or a folder
        // gives -1 here.
        facts.fileSize = FileSizeOf(path);
        return facts;
    }
}

} // namespace orvane
