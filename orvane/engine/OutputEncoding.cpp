/*
 * Translates the Output page's numbers into a file extension, a file type, a colour depth and
 * encoder parameters. OutputFormat picks a row of kOutputRows, and the type in that row decides
 * which of the other settings count. ConvertColors may replace the pixels and records the depth to
 * write, while ApplyFormatOptions sets only compression and quality; both store their results in
 * the picture's params for the writer. An index outside its list has a defined fallback
 * throughout.
 */
#include "OutputEncoding.h"

#include "ProgramFolder.h"

#include "imaging/Quantize.h"

#include <algorithm>
#include <array>

namespace orvane {

using imaging::FileType;

namespace {

// The extension includes its dot, so it can be appended to a name as it is.
struct OutputRow {
    const char* extension;
    FileType type;
};

// In the order of the OutputFormat list.
constexpr std::array<OutputRow, 10> kOutputRows{{
    {".jpg", FileType::JPEG},
    {".bmp", FileType::BMP},
    {".png", FileType::PNG},
    {".tif", FileType::TIFF},
    {".gif", FileType::GIF},
    {".pcx", FileType::PCX},
    {".tga", FileType::TGA},
    {".pdf", FileType::PDF},
    {".webp", FileType::WEBP},
    {".avif", FileType::AVIF},
}};

// An index outside the table, including -1, gives the JPEG row, so extension and type stay a
// matching pair.
const OutputRow& outputRow(int outputFormat)
{
    if (outputFormat < 0 || outputFormat >= int(kOutputRows.size()))
        return kOutputRows[0];
    return kOutputRows[std::size_t(outputFormat)];
}

// Rejects both -1 and an index equal to the size: a list of 10 accepts 0 to 9.
bool holdsChoice(int index, const QStringList& list)
{
    return index >= 0 && index < list.size();
}

// Keep leaves pixels and parameters alone; the other three also set the depth to write.
enum class ColourOp { Keep, BlackAndWhite, Reduce, TrueColour };

struct ColourEntry {
    ColourOp op;
    int bits; // bits per sample of the palette to write (Reduce, BlackAndWhite)
};

// The entries of each colour field, in the order of its list.
constexpr ColourEntry kBmpColours[] = {
    {ColourOp::Keep, 0}, {ColourOp::BlackAndWhite, 1}, {ColourOp::Reduce, 4}, {ColourOp::Reduce, 8},
    {ColourOp::TrueColour, 8},
};
// GIFColor 3 is "8 Colors" and selects 3 bits here, which ConvertColors turns into 1 << 3 = 8
// colours. Reordering the list without this table would break that match.
constexpr ColourEntry kGifColours[] = {
    {ColourOp::Keep, 0},   {ColourOp::BlackAndWhite, 1}, {ColourOp::Reduce, 2}, {ColourOp::Reduce, 3},
    {ColourOp::Reduce, 4}, {ColourOp::Reduce, 5},        {ColourOp::Reduce, 6}, {ColourOp::Reduce, 7},
    {ColourOp::Reduce, 8},
};
// One table serves PCX and TGA because their lists have the same three entries; a change to one
// list alone needs a table of its own.
constexpr ColourEntry kPcxTgaColours[] = {
    {ColourOp::Keep, 0}, {ColourOp::Reduce, 8}, {ColourOp::TrueColour, 8},
};

template <std::size_t N>
ColourEntry entryAt(const ColourEntry (&table)[N], int index)
{
    // No choice acts as "Use colors of original".
    if (index < 0 || index >= int(N))
        return table[0];
    return table[index];
}

// Just four output types have a colour field; the others keep their colours. Without a valid
// OutputFormat there is no field to consult, so the result is Keep as well.
ColourEntry colourEntryFor(const JobSettings& s)
{
    if (!holdsChoice(s.OutputFormat, choices::OutputFormat()))
        return {ColourOp::Keep, 0};
    switch (OutputFileType(s.OutputFormat)) {
    case FileType::BMP:
        return entryAt(kBmpColours, s.BmpColor);
    case FileType::GIF:
        return entryAt(kGifColours, s.GIFColor);
    case FileType::PCX:
        return entryAt(kPcxTgaColours, s.PCXColor);
    case FileType::TGA:
        return entryAt(kPcxTgaColours, s.TGAColor);
    default:
        return {ColourOp::Keep, 0};
    }
}

// Changes only a to z, by the fixed distance of 32, so the result depends on no locale and other
// characters pass through.
char16_t asciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

QString OutputExtension(int outputFormat)
{
    return QLatin1String(outputRow(outputFormat).extension);
}

FileType OutputFileType(int outputFormat)
{
    return outputRow(outputFormat).type;
}

// The name varies only with the format, so previews of the same format share one path: format 2
// gives Temp.png. ProgramFolder() has to end in a separator.
QString PreviewFileName(int outputFormat)
{
    return ProgramFolder() + QStringLiteral("Temp") + OutputExtension(outputFormat);
}

// Only the part from the last dot on is replaced: "a.b.png" with ".jpg" becomes "a.b.jpg". The
// extension must bring its own dot.
QString ReplaceExtension(const QString& name, const QString& extension)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return extension;
    return name.left(dot) + extension;
}

// 0 gives ".JPG" and 1 gives ".jpg"; 2 and the "no choice" value -1 return the text as it came.
QString ChangeExtensionCase(const QString& extension, int changeCase)
{
    if (changeCase != 0 && changeCase != 1)
        return extension;
    QString result = extension;
    for (QChar& c : result)
        c = QChar(changeCase == 0 ? asciiUpper(c.unicode()) : asciiLower(c.unicode()));
    return result;
}

// For a JPEG source and JPEG output, ".jpeg" survives, while an extension that names another
// type's writer is replaced by ".jpg". The case rule comes last, so it applies to either spelling.
QString OutputFileExtension(const QString& sourceExtension, FileType sourceType, int outputFormat, int changeCase)
{
    const FileType outputType = OutputFileType(outputFormat);
    QString extension = OutputExtension(outputFormat);
    // The source's own spelling (photo.jpeg, scan.TIFF) is kept only when it
    // also names a writer of the output type: a PNG file misnamed photo.jpg
    // must not end up written by the JPEG writer when PNG was asked for.
    if (sourceType == outputType && sourceExtension.size() > 1) {
        // The lookup may return null for an unknown extension, hence the test before its type is
        // read.
        const imaging::FormatInfo* writer = imaging::formatForWriteExtension(sourceExtension);
        if (writer && writer->type == outputType)
            extension = sourceExtension;
    }
    return ChangeExtensionCase(extension, changeCase);
}

// False only when the type stays the same and keepQuality is set.
bool NeedsOutputConversion(FileType sourceType, FileType outputType, bool keepQuality)
{
    return sourceType != outputType || !keepQuality;
}

// Sets the pixels and the depth parameters together, so that the writer gets a depth that fits the
// colours chosen. A null image skips the pixel work but still receives the parameters.
void ConvertColors(WorkingPicture& picture, const JobSettings& settings)
{
    const ColourEntry entry = colourEntryFor(settings);
    imaging::EncodingParams& params = picture.params;
    // Dithering and reduction act on true-colour pictures only: a black-and-
    // white picture stays as it is and is written with the depth given.
    const bool blackAndWhite = picture.image.format() == QImage::Format_Mono;
    switch (entry.op) {
    case ColourOp::Keep:
        return;
    case ColourOp::BlackAndWhite:
        if (!blackAndWhite && !picture.image.isNull())
            picture.image = imaging::ditherToMono(picture.image);
        params.bitsPerSample = 1;
        params.samplesPerPixel = 1;
        return;
    case ColourOp::Reduce:
        // Four bits ask for 1 << 4 = 16 colours, the most that a palette index of that depth can
        // address.
        if (!blackAndWhite && !picture.image.isNull())
            picture.image = imaging::reduceColors(picture.image, 1 << entry.bits);
        params.bitsPerSample = entry.bits;
        params.samplesPerPixel = 1;
        return;
    case ColourOp::TrueColour:
        // One-bit pixels have to be expanded before three samples of 8 bits can be written; other
        // pictures only get the parameters.
        if (blackAndWhite)
            picture.image = picture.image.convertToFormat(QImage::Format_RGB888);
        params.bitsPerSample = 8;
        params.samplesPerPixel = 3;
        return;
    }
}

// Touches only the parameters of the output type. Where no valid choice was made, TIFF, PDF, WebP
// and AVIF keep the value already in params.
void ApplyFormatOptions(WorkingPicture& picture, const JobSettings& settings)
{
    imaging::EncodingParams& params = picture.params;
    switch (OutputFileType(settings.OutputFormat)) {
    // A picture that came with quality 7 is written with 10, the lowest entry of the list, when no
    // choice was made.
    case FileType::JPEG:
        // With no quality chosen the one the picture came with is kept, within
        // the range the Output page offers.
        if (holdsChoice(settings.JPEGQuality, choices::JPEGQuality()))
            params.jpegQuality = jpegQualityOfIndex(settings.JPEGQuality);
        else
            params.jpegQuality = std::clamp(params.jpegQuality, jpegQualityOfIndex(0),
                                            jpegQualityOfIndex(int(choices::JPEGQuality().size()) - 1));
        return;
    case FileType::PNG:
        // Here -1 is handed on as the value, so an earlier compression in params does not survive
        // a missing choice.
        params.pngCompression = holdsChoice(settings.PNGComp, choices::PNGComp()) ? settings.PNGComp : -1;
        return;
    case FileType::TIFF:
        // The choices are listed in the order of the compression enumeration.
        if (holdsChoice(settings.TIFFComp, choices::TIFFComp()))
            params.tiffCompression = imaging::TiffCompression(settings.TIFFComp);
        return;
    // The index is cast directly, so the PDFComp list has to keep the order of
    // imaging::PdfCompression.
    case FileType::PDF:
        if (holdsChoice(settings.PDFComp, choices::PDFComp()))
            params.pdfCompression = imaging::PdfCompression(settings.PDFComp);
        return;
    case FileType::WEBP:
        if (holdsChoice(settings.WebPQuality, choices::JPEGQuality()))
            params.webpQuality = jpegQualityOfIndex(settings.WebPQuality);
        params.webpLossless = settings.WebPLossless;
        return;
    case FileType::AVIF:
        if (holdsChoice(settings.AVIFQuality, choices::JPEGQuality()))
            params.avifQuality = jpegQualityOfIndex(settings.AVIFQuality);
        // The index serves as the speed itself, which works because the list runs from "0" to "9"
        // without gaps.
        if (holdsChoice(settings.AVIFSpeed, choices::AVIFSpeed()))
            params.avifSpeed = settings.AVIFSpeed;
        return;
    default:
        return;
    }
}

// The ICC profile goes too, so PrepareOrientationAndColour, which reads it, has to run before
// this.
void RemoveMetadata(WorkingPicture& picture)
{
    picture.params.metadata.clear();
}

} // namespace orvane
