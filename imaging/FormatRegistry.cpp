/*
 * Ties type codes, display names, extension lists and codec functions together in one table and
 * answers lookups over it: by type, by extension for reading or writing, and by file content. The
 * table is built on first use and then shared unchanged. Lookups walk it front to back and return
 * the first row that fits, so row order is part of the behaviour. Extensions go through one
 * normalising step before they are compared, and the read lookups share one test of whether a
 * scope covers a row. A lookup that finds nothing returns null, which callers must check.
 */
#include "FormatRegistry.h"

#include "codecs/bmp/BmpCodec.h"
#include "codecs/dds/DdsCodec.h"
#include "codecs/gif/GifCodec.h"
#include "codecs/heif/HeifCodec.h"
#include "codecs/ico/IcoCodec.h"
#include "codecs/jpeg/JpegCodec.h"
#include "codecs/jpeg2000/Jpeg2000Codec.h"
#include "codecs/jxl/JxlCodec.h"
#include "codecs/metafile/MetafileCodec.h"
#include "codecs/pcx/PcxCodec.h"
#include "codecs/pdf/PdfCodec.h"
#include "codecs/png/PngCodec.h"
#include "codecs/pnm/PnmCodec.h"
#include "codecs/ps/PsCodec.h"
#include "codecs/psd/PsdCodec.h"
#include "codecs/qt/QtPluginCodec.h"
#include "codecs/raw/RawCodec.h"
#include "codecs/tga/TgaCodec.h"
#include "codecs/tiff/TiffCodec.h"
#include "codecs/wbmp/WbmpCodec.h"
#include "codecs/webp/WebpCodec.h"

namespace imaging {

namespace {

using L = QStringList;

// The extensions of the camera RAW formats LibRaw reads; "raw" first, as the
// type description names the family rather than one maker's extension.
QStringList rawExtensions()
{
    // Entries must be lower case: lookups lower the extension they are asked for and then compare
    // exactly. The RAW row uses this list for both scopes.
    return {"raw", "crw", "cr2", "cr3", "nef", "nrw", "pef", "raf", "x3f", "bay", "orf", "srf", "sr2",
            "mrw", "dcr", "dng", "arw", "rw2", "rwl", "srw", "kdc", "erf", "3fr", "mef", "mos", "iiq"};
}

// Rows fill FormatInfo by position; orvaneRead and orvaneWrite are neighbouring bools, so swapping
// them still compiles. Order matters most to content probing, where the first accepting row wins.
// A row that stops after encode leaves decodeReduced null through the field's default.
std::vector<FormatInfo> makeTable()
{
    // type, name, Orvane's extensions, the editor's extensions, Orvane reads, Orvane writes,
    // probe, weak probe, decode, encode[, decode at a reduced size]
    return {
        {FileType::JPEG, QStringLiteral("JPEG Bitmap"), L{"jpg", "jpeg", "jpe", "jif"},
         L{"jpg", "jpeg", "jfif", "jpe", "jif"}, true, true, jpeg::probe, false, jpeg::decode, jpeg::encode, jpeg::decodeReduced},
        {FileType::PNG, QStringLiteral("Portable Network Graphics"), L{"png"}, L{"png"}, true, true, png::probe,
         false, png::decode, png::encode},
        {FileType::HEIF, QStringLiteral("HEIF Image"), L{"heic", "heif", "hif"}, L{"heic", "heif", "hif"}, true,
         false, heif::probeHeif, false, heif::decode, nullptr},
        {FileType::AVIF, QStringLiteral("AV1 Image File Format"), L{"avif"}, L{"avif"}, true, true, heif::probeAvif,
         false, heif::decode, heif::encodeAvif},
        {FileType::WEBP, QStringLiteral("WebP Image"), L{"webp"}, L{"webp"}, true, true, webp::probe, false,
         webp::decode, webp::encode},
        // Before TIFF: most camera RAW files are TIFF-structured.
        {FileType::RAW, QStringLiteral("Camera RAW"), rawExtensions(), rawExtensions(), true, false, raw::probe,
         false, raw::decode, nullptr, raw::decodeReduced},
        {FileType::TIFF, QStringLiteral("TIFF Bitmap"), L{"tif", "tiff", "fax", "g3n", "g3f", "xif"}, L{}, true, true,
         tiff::probe, false, tiff::decode, tiff::encode},
        {FileType::GIF, QStringLiteral("CompuServe Bitmap"), L{"gif"}, L{"gif"}, true, true, gif::probe, false,
         gif::decode, gif::encode},
        {FileType::BMP, QStringLiteral("Windows Bitmap"), L{"bmp", "dib", "rle"}, L{"bmp", "dib"}, true, true,
         bmp::probe, false, bmp::decode, bmp::encode},
        {FileType::PCX, QStringLiteral("PaintBrush"), L{"pcx"}, L{"pcx"}, true, true, pcx::probePcx, false,
         pcx::decodePcx, pcx::encodePcx},
        {FileType::DCX, QStringLiteral("Multipage PCX"), L{"dcx"}, L{}, true, true, pcx::probeDcx, false,
         pcx::decodeDcx, pcx::encodeDcx},
        {FileType::PSD, QStringLiteral("Photoshop"), L{"psd"}, L{"psd", "pdd"}, true, true, psd::probe, false,
         psd::decode, psd::encode},
        {FileType::JP2, QStringLiteral("JPEG2000"), L{"jp2"}, L{"jp2", "jpx"}, true, true, jpeg2000::probeJp2, false,
         jpeg2000::decode, jpeg2000::encodeJp2, jpeg2000::decodeReduced},
        {FileType::J2K, QStringLiteral("JPEG2000 Code Stream"), L{"j2k", "jpc", "j2c"}, L{"j2k", "j2c", "jpc"}, true,
         true, jpeg2000::probeJ2k, false, jpeg2000::decode, jpeg2000::encodeJ2k, jpeg2000::decodeReduced},
        {FileType::JXL, QStringLiteral("JPEG XL"), L{"jxl"}, L{"jxl"}, true, false, jxl::probe, false, jxl::decode,
         nullptr},
        {FileType::ICO, QStringLiteral("Windows Icon"), L{"ico"}, L{}, true, true, ico::probeIco, false, ico::decode,
         ico::encodeIco},
        {FileType::CUR, QStringLiteral("Windows Cursor"), L{"cur"}, L{}, true, false, ico::probeCur, false,
         ico::decode, nullptr},
        {FileType::WMF, QStringLiteral("Windows Metafile"), L{"wmf"}, L{}, true, false, metafile::probeWmf, false,
         metafile::decodeWmf, nullptr},
        {FileType::EMF, QStringLiteral("Enhanced Windows Metafile"), L{"emf"}, L{}, true, false, metafile::probeEmf,
         false, metafile::decodeEmf, nullptr},
        {FileType::PXM, QStringLiteral("Portable Pixmap, GrayMap, BitMap"), L{"pxm", "ppm", "pgm", "pbm"},
         L{"pbm", "pgm", "ppm", "pam", "pfm"}, true, true, pnm::probe, false, pnm::decode, pnm::encode},
        {FileType::DDS, QStringLiteral("DirectDraw Surface"), L{}, L{"dds"}, false, false, dds::probe, false,
         dds::decode, nullptr},
        {FileType::XPM, QStringLiteral("X Window Pixmap"), L{}, L{"xpm"}, false, false, qt::probeXpm, false,
         qt::decode, nullptr},
        {FileType::MNG, QStringLiteral("Multiple Network Graphics"), L{}, L{"mng"}, false, false, qt::probeMng,
         false, qt::decode, nullptr},
        {FileType::JNG, QStringLiteral("JPEG Network Graphics"), L{}, L{"jng"}, false, false, qt::probeJng, false,
         qt::decode, nullptr},
        // Write-only formats.
        {FileType::PDF, QStringLiteral("Adobe PDF"), L{"pdf"}, L{}, false, true, nullptr, false, nullptr,
         pdf::encode},
        {FileType::PS, QStringLiteral("PostScript"), L{"ps", "eps"}, L{}, false, true, nullptr, false, nullptr,
         ps::encode},
        // No magic number: tried after every format with a signature.
        {FileType::TGA, QStringLiteral("Targa Bitmap"), L{"tga", "targa", "vda", "icb", "vst", "pix"}, L{"tga"},
         true, true, tga::probe, true, tga::decode, tga::encode},
        {FileType::WBMP, QStringLiteral("Wireless Bitmap"), L{"wbmp"}, L{}, true, true, wbmp::probe, true,
         wbmp::decode, wbmp::encode},
    };
}

// Drops one leading dot and lowers the case, so ".JPG" and "jpg" both become "jpg". A lone "."
// becomes empty, which the callers treat as no match.
QString normalisedExtension(const QString& ext)
{
    QString e = ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
    return e.toLower();
}

// A row without a decoder is outside both scopes, which keeps PDF and PS out of read lookups.
// Orvane's scope follows its read flag, the editor's whether it lists an extension: TIFF is in
// Orvane's scope only, DDS in the editor's only.
bool inScope(const FormatInfo& f, ReadScope scope)
{
    return f.decode && (scope == ReadScope::Orvane ? f.orvaneRead : !f.editorExtensions.isEmpty());
}

} // namespace

const std::vector<FormatInfo>& formats()
{
    // A function-local static is built once, on the first call, even when threads race for it.
    // Nothing changes it afterwards, so the row pointers handed out by the lookups stay valid;
    // callers must not delete them.
    static const std::vector<FormatInfo> table = makeTable();
    return table;
}

const FormatInfo* formatByType(FileType type)
{
    for (const auto& f : formats())
        if (f.type == type)
            return &f;
    // Codes without a row end here, such as Unknown and AVI.
    return nullptr;
}

const FormatInfo* formatForReadExtension(const QString& ext, ReadScope scope)
{
    const QString e = normalisedExtension(ext);
    if (e.isEmpty())
        return nullptr;
    for (const auto& f : formats()) {
        if (!inScope(f, scope))
            continue;
        // The scope also picks the list: "jfif" finds JPEG for the editor but nothing for Orvane,
        // whose list lacks it.
        const QStringList& list = scope == ReadScope::Orvane ? f.extensions : f.editorExtensions;
        if (list.contains(e))
            return &f;
    }
    return nullptr;
}

const FormatInfo* formatForWriteExtension(const QString& ext)
{
    const QString e = normalisedExtension(ext);
    if (e.isEmpty())
        return nullptr;
    // Writing goes by Orvane's list alone, and the row needs both the flag and an encoder: "pdf"
    // is found here although it cannot be read, "heic" is not.
    for (const auto& f : formats())
        if (f.orvaneWrite && f.encode && f.extensions.contains(e))
            return &f;
    return nullptr;
}

const FormatInfo* formatByContent(Span file, ReadScope scope)
{
    // Weak probes are passed over, since a mere plausibility check could claim another format's
    // data; Targa and WBMP are therefore never returned here. The probe pointer is tested before
    // the call because a row may hold null.
    for (const auto& f : formats())
        if (inScope(f, scope) && f.probe && !f.weakProbe && f.probe(file))
            return &f;
    return nullptr;
}

QString fileNameOf(const QString& path)
{
    qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    // A Windows path may mix both separators; the later one ends the folder part.
    cut = std::max(cut, path.lastIndexOf(QLatin1Char('\\')));
#endif
    // Without a separator cut is -1, so mid(0) returns the whole path. A path that ends in a
    // separator gives an empty name.
    return path.mid(cut + 1);
}

QString fileExtension(const QString& path)
{
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts: "a.tar.gz" gives ".gz", and ".profile" is all extension because
    // its dot is at 0.
    return dot < 0 ? QString() : name.mid(dot);
}

bool IsReadableFormat(const QString& path)
{
    return formatForReadExtension(fileExtension(path), ReadScope::Orvane) != nullptr;
}

QString typeDescription(const EncodingParams& params)
{
    const FormatInfo* f = formatByType(params.fileType);
    if (!f)
        return QString();
    // DDS has no Orvane extension, so mainExtension falls back to the editor's and the text is
    // "DirectDraw Surface (DDS)".
    QString text = f->name + QStringLiteral(" (") + f->mainExtension().toUpper() + QLatin1Char(')');
    if (!params.typeDetail.isEmpty())
        text += QLatin1Char(' ') + params.typeDetail;
    return text;
}

} // namespace imaging
