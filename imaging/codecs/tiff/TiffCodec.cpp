/*
 * Reads and writes TIFF pictures through libtiff, on memory buffers served by client procedures.
 * Decoding opens the buffer, gathers the first directory into one layout record, fills in
 * parameters and metadata, then checks memory and picks a pixel route: a bilevel copy, an 8-bit
 * conversion row by row, a Lab conversion of its own or libtiff's RGBA interface. Encoding first
 * plans how the picture will be stored, then sets the tags and writes the rows, with LZW strips
 * encoded in parallel and handed over finished. The memory record must outlive the libtiff handle,
 * which keeps a pointer to it.
 */
#include "TiffCodec.h"

#include "TiffExif.h"

#include "imaging/codecs/Lzw.h"
#include "imaging/codecs/RasterSupport.h"
#include "imaging/Limits.h"
#include "imaging/Parallel.h"
#include "imaging/Quantize.h"

#include <tiffio.h>

#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace imaging::tiff {

namespace {

constexpr const char* kFormat = "TIFF";
// libtiff's own allocations (directories, tables, strip buffers) beyond this
// are refused: no real file needs more, a damaged one must not get it.
constexpr tmsize_t kMaxLibtiffAllocation = tmsize_t(256) << 20;
// The largest sample count readLayout() accepts. It bounds the row buffers, whose size is
// multiplied by the samples per pixel.
constexpr int kMaxSamples = 32;

// A file in memory, read or written through libtiff's client procedures. It
// also collects the first message libtiff reports, so the error we raise can
// name the real cause; nothing is printed.
struct MemoryFile {
    // Set for reading and null for writing; mapProc() tells the two modes apart by it. The buffer
    // belongs to the caller.
    const unsigned char* data = nullptr; // reading
    QByteArray* out = nullptr;           // writing
    // When reading, this is the fixed length of the input. When writing, it is the furthest byte
    // written so far, and encode() trims the output to it.
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
    QString firstError;
};

// Gives what is left when less than n bytes remain: at position 90 of 100, a request for 20
// returns 10. At or past the end it returns 0, which libtiff takes as a short read.
tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t n)
{
    auto* f = static_cast<MemoryFile*>(handle);
    if (n <= 0 || f->pos >= f->size)
        return 0;
    const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t(n), f->size - f->pos);
    // A file being written can be read back too, and its bytes then come from the output. The
    // pointer is fetched on each call because growing the array may move it.
    const unsigned char* source = f->out ? reinterpret_cast<const unsigned char*>(f->out->constData()) : f->data;
    std::memcpy(buffer, source + f->pos, std::size_t(count));
    f->pos += count;
    return tmsize_t(count);
}

// Writes at the current position, over existing bytes or past the end. libtiff goes back to fill
// in offsets it did not know earlier, so plain appending would not do.
tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t n)
{
    auto* f = static_cast<MemoryFile*>(handle);
    if (!f->out || n < 0)
        return -1;
    const std::uint64_t end = f->pos + std::uint64_t(n);
    // Keeps the new size well within what qsizetype can express before the conversion below.
    if (end > std::uint64_t(std::numeric_limits<qsizetype>::max() / 2))
        return -1;
    // Seeking past the end and then writing leaves a gap, which is filled with zeros here. The
    // array must have grown before the copy.
    if (end > std::uint64_t(f->out->size()))
        f->out->resize(qsizetype(end), '\0');
    std::memcpy(f->out->data() + f->pos, buffer, std::size_t(n));
    f->pos = end;
    f->size = std::max<std::uint64_t>(f->size, end);
    return n;
}

// Moving past the end is allowed: readProc() then returns 0 and writeProc() fills the gap. Nothing
// is allocated until something is written.
toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* f = static_cast<MemoryFile*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = f->pos;
    else if (whence == SEEK_END)
        base = f->size;
    const std::uint64_t target = base + offset;
    // The offset is unsigned, so a sum smaller than its base has wrapped round. The position is
    // left as it was.
    if (target < base)
        return toff_t(-1);
    f->pos = target;
    return target;
}

// There is nothing to close, since both buffers belong to whoever made the MemoryFile.
int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->size;
}

// Hands libtiff the input buffer itself, so it can read without copying. Returning 0 when writing
// says that no mapping exists, and libtiff then goes through the read and seek procedures.
int mapProc(thandle_t handle, void** base, toff_t* size)
{
    auto* f = static_cast<MemoryFile*>(handle);
    if (!f->data)
        return 0;
    *base = const_cast<unsigned char*>(f->data);
    *size = f->size;
    return 1;
}

// The mapping was the caller's own buffer, so there is nothing to release.
void unmapProc(thandle_t, void*, toff_t)
{
}

int errorHandler(TIFF*, void* user, const char*, const char* fmt, va_list ap)
{
    auto* f = static_cast<MemoryFile*>(user);
    if (f && f->firstError.isEmpty()) {
        // Longer messages are cut to fit, terminating zero included. Messages after the first are
        // dropped, so the error raised names where the trouble began.
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        f->firstError = QString::fromLocal8Bit(text);
    }
    return 1; // handled: libtiff's global handlers stay silent
}

int warningHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Closes the handle on every way out, exceptions included. Closing a file open for writing can
// still write to it, which is why encode() closes it explicitly before looking at the result.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Returns null when libtiff refuses the file; the reason is then in file.firstError. The address
// of file is kept as libtiff's handle and as the handlers' user data, so it must neither move nor
// go away while the result is in use.
TiffPtr openTiff(MemoryFile& file, const char* mode)
{
    // Some libtiff paths still report through the process-wide handlers;
    // they must never print from inside a picture program.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
    // The options are needed just for the open call and are freed when this function returns,
    // whether or not the file could be opened.
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options)
        throw ImagingError(QStringLiteral("Not enough memory for the TIFF file."));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), errorHandler, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), warningHandler, &file);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibtiffAllocation);
    return TiffPtr(TIFFClientOpenExt("memory", mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                     mapProc, unmapProc, options.get()));
}

[[noreturn]] void damaged(const MemoryFile& file)
{
    if (file.firstError.isEmpty())
        throw ImagingError(QStringLiteral("The TIFF file is truncated or damaged."));
    throw ImagingError(QStringLiteral("The TIFF file is damaged (%1).").arg(file.firstError));
}

[[noreturn]] void writeFailed(const MemoryFile& file)
{
    if (file.firstError.isEmpty())
        throw ImagingError(QStringLiteral("The TIFF picture could not be written."));
    throw ImagingError(QStringLiteral("The TIFF picture could not be written (%1).").arg(file.firstError));
}

// Returns a copy of a tag's bytes, or an empty array when the tag is absent or empty. The copy is
// needed because the pointer refers to libtiff's own storage, which goes away with the directory.
QByteArray tagBytes(TIFF* tif, ttag_t tag)
{
    std::uint32_t count = 0;
    void* data = nullptr;
    if (!TIFFGetField(tif, tag, &count, &data) || !data || count == 0)
        return {};
    std::uint64_t bytes = count;
    // Some libtiff builds declare IPTC as LONG: its count is then in 4-byte units.
    if (const TIFFField* field = TIFFFieldWithTag(tif, tag))
        if (TIFFFieldDataType(field) == TIFF_LONG || TIFFFieldDataType(field) == TIFF_SLONG)
            bytes *= 4;
    // The size is checked after the unit is known, so a LONG tag with a count of 10 is judged as
    // 40 bytes, and before anything is allocated for it.
    checkHeaderBytes(bytes, kFormat);
    return QByteArray(static_cast<const char*>(data), qsizetype(bytes));
}

// Gives whole dots per inch, or 0 for unknown. 118.11 per centimetre becomes 299.9994 and rounds
// to 300. The first test is written in the negative so that NaN fails it along with zero and
// negative values.
int dpiOf(float resolution, std::uint16_t unit)
{
    if (!(resolution > 0.0f) || !std::isfinite(resolution) || unit == RESUNIT_NONE)
        return 0;
    const double dpi = unit == RESUNIT_CENTIMETER ? double(resolution) * 2.54 : double(resolution);
    // An absurdly high value is treated as unknown, which also keeps the rounded number within an
    // int.
    return dpi > 1e6 ? 0 : int(std::lround(dpi));
}

// Pairs the scheme to use when the picture is written again with the word that describes the file
// as it was read. The two can differ for schemes that encode() does not write.
struct CompressionInfo {
    TiffCompression scheme;
    QString word;
};

CompressionInfo compressionInfo(TIFF* tif, std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return {TiffCompression::None, QStringLiteral("Uncompressed")};
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
        return {TiffCompression::CcittRle, QStringLiteral("CCITT 1D")};
    // One- and two-dimensional Group 3 share a compression number, and a bit in a separate tag
    // tells them apart. If that tag is missing, options stays 0 and the file counts as
    // one-dimensional.
    case COMPRESSION_CCITTFAX3: {
        std::uint32_t options = 0;
        TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options);
        return {(options & GROUP3OPT_2DENCODING) ? TiffCompression::G3Fax2D : TiffCompression::G3Fax1D,
                QStringLiteral("Group 3 Fax")};
    }
    case COMPRESSION_CCITTFAX4:
        return {TiffCompression::G4Fax, QStringLiteral("Group 4 Fax")};
    case COMPRESSION_LZW:
        return {TiffCompression::Lzw, QStringLiteral("LZW")};
    case COMPRESSION_PACKBITS:
        return {TiffCompression::PackBits, QStringLiteral("PackBits")};
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return {TiffCompression::Deflate, QStringLiteral("Deflate")};
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return {TiffCompression::Jpeg, QStringLiteral("JPEG")};
    default: {
        // Kept as lossless Deflate when written back: the nearest scheme we write.
        const TIFFCodec* codec = TIFFFindCODEC(compression);
        const QString name = codec && codec->name ? QString::fromLatin1(codec->name)
                                                  : QStringLiteral("Compression %1").arg(compression);
        // LZMA and Zstandard are the two schemes taken as Deflate here. Others that reach this
        // case are set to be written uncompressed, while the name still tells what the file used.
        const bool lossless = compression == COMPRESSION_LZMA || compression == COMPRESSION_ZSTD;
        return {lossless ? TiffCompression::Deflate : TiffCompression::None, name};
    }
    }
}

// Everything about the first directory that decoding needs.
struct Layout {
    // The initial values stand wherever libtiff has no value to give, so a directory with few tags
    // still yields a complete record.
    std::uint32_t width = 0, height = 0;
    std::uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE, inkSet = INKSET_CMYK;
    int alphaSample = -1;  // index of the alpha sample, or -1
    // True when the colour samples were already multiplied by alpha; unpremultiply() has to undo
    // that, since ARGB32 pictures hold straight colours.
    bool associatedAlpha = false;
};

Layout readLayout(TIFF* tif, const MemoryFile& file)
{
    Layout l;
    // Width and height have no sensible default, so a directory without either one is refused. The
    // tags that follow fall back to the defaults of the TIFF standard.
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        damaged(file);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &l.inkSet);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) {
        // Missing in some old writers' files; guess as libtiff does.
        l.photometric = l.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    // These limits come before the values are used in sizes and index arithmetic. A depth within
    // the limit may still be one the direct route cannot read; decodePixels() decides that.
    if (l.spp == 0 || l.spp > kMaxSamples)
        throw ImagingError(QStringLiteral("The TIFF file is damaged (%1 samples per pixel).").arg(l.spp));
    if (l.bps == 0 || l.bps > 64)
        throw ImagingError(QStringLiteral("The TIFF file is damaged (%1 bits per sample).").arg(l.bps));

    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    // The number of leading samples that carry colour. An extra sample is accepted as alpha only
    // beyond them, so a wrong count in the file cannot turn a colour channel into alpha.
    const int colourSamples = l.photometric == PHOTOMETRIC_RGB || l.photometric == PHOTOMETRIC_YCBCR ? 3
        : l.photometric == PHOTOMETRIC_SEPARATED                                                     ? 4
                                                                                                      : 1;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extra) {
        for (int i = 0; i < extraCount; ++i)
            if (extra[i] == EXTRASAMPLE_ASSOCALPHA || extra[i] == EXTRASAMPLE_UNASSALPHA) {
                // Extra samples come last in a pixel: with 5 samples of which 2 are extra, the
                // second extra one (i = 1) has index 5 - 2 + 1 = 4.
                const int index = l.spp - extraCount + i;
                if (index >= colourSamples && index < l.spp) {
                    l.alphaSample = index;
                    l.associatedAlpha = extra[i] == EXTRASAMPLE_ASSOCALPHA;
                }
                // The first entry marked as alpha decides, even when its index was refused; later
                // ones are not looked at.
                break;
            }
    } else if (l.photometric == PHOTOMETRIC_RGB && l.spp == 4) {
        // No ExtraSamples tag at all: libtiff and most readers take the
        // fourth sample as premultiplied alpha.
        l.alphaSample = 3;
        l.associatedAlpha = true;
    }
    return l;
}

// The narrowing to int relies on decode() having passed the dimensions through checkDimensions()
// first.
void fillParams(TIFF* tif, const Layout& l, EncodingParams& p)
{
    p.width = int(l.width);
    p.height = int(l.height);
    p.bitsPerSample = l.bps;
    p.samplesPerPixel = l.spp;
    float xres = 0, yres = 0;
    // If the file gives no unit, inches are assumed, which is the standard's default. A resolution
    // tag that is absent leaves the matching field of p untouched.
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres))
        p.dpiX = dpiOf(xres, unit);
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres))
        p.dpiY = dpiOf(yres, unit);
    const CompressionInfo info = compressionInfo(tif, l.compression);
    p.tiffCompression = info.scheme;
    p.typeDetail = info.word;
    if (l.compression == COMPRESSION_JPEG) {
        int quality = 0;
        // Only known when libtiff wrote the tables itself in this session;
        // otherwise the default stays.
        if (TIFFGetField(tif, TIFFTAG_JPEGQUALITY, &quality) && quality > 0 && quality <= 100)
            p.jpegQuality = quality;
    }
}

void readMetadata(TIFF* tif, Span file, Metadata& m)
{
    m.icc = tagBytes(tif, TIFFTAG_ICCPROFILE);
    m.xmp = tagBytes(tif, TIFFTAG_XMLPACKET);
    m.iptc = tagBytes(tif, TIFFTAG_RICHTIFFIPTC);
    const QByteArray resources = tagBytes(tif, TIFFTAG_PHOTOSHOP);
    // The length 14 takes in the zero byte after the 13 characters. The prefix is the one JPEG
    // files put before such resources, and writeMetadata() takes the same 14 bytes off again.
    if (!resources.isEmpty())
        m.photoshop = QByteArray("Photoshop 3.0", 14) + resources;
    char* description = nullptr;
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description && *description) {
        // The text is tried as UTF-8 first. A replacement character in the result means that some
        // bytes were not valid UTF-8, and the whole text is then read as Latin-1, which accepts
        // any byte.
        const QByteArray bytes(description);
        QString text = QString::fromUtf8(bytes);
        if (text.contains(QChar::ReplacementCharacter))
            text = QString::fromLatin1(bytes);
        m.texts.append(TextEntry{QStringLiteral("Description"), text});
    }
    // The two offsets serve just to show that camera or position data exists. The block itself is
    // built from the file's bytes, not through libtiff.
    toff_t exifOffset = 0, gpsOffset = 0;
    if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset) || TIFFGetField(tif, TIFFTAG_GPSIFD, &gpsOffset))
        m.exif = exifBlockFromTiff(file);
    // The rows are read as stored; how to turn them travels as the EXIF
    // orientation, which every writer and stage looks at.
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    // The EXIF block is rewritten only when the directory's orientation disagrees with it, so a
    // block that already matches keeps its bytes. Where they differ, the directory's tag wins.
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation != exifOrientation(m.exif))
        m.exif = exifWithOrientation(m.exif, orientation);
}

// ---- Pixels -------------------------------------------------------------

// Calls onRow(y, planes) for every row top to bottom, where planes[s] points
// at the row of plane s (one plane for contiguous samples). Strips are read
// row by row; separate planes and tiles a band of rows at a time.
template <typename OnRow>
void forEachRow(TIFF* tif, const Layout& l, const MemoryFile& file, int planesNeeded, OnRow&& onRow)
{
    // With a single sample there is nothing to separate, so such files take the simpler contiguous
    // path whatever their planar tag says.
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.spp > 1;
    // Planes past planesNeeded are neither read nor given memory. In contiguous files the samples
    // arrive together, so the one row holds them all and planesNeeded has no effect.
    const int planes = separate ? planesNeeded : 1;
    const std::uint64_t scanline = TIFFScanlineSize64(tif);
    if (scanline == 0)
        damaged(file);
    std::vector<const std::uint8_t*> rows(std::size_t(planes), nullptr);

    if (TIFFIsTiled(tif)) {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const std::uint64_t tileRow = TIFFTileRowSize64(tif);
        const std::uint64_t tileSize = TIFFTileSize64(tif);
        // The copying below reads up to bandRows rows of tileRow bytes from the tile, so a tile
        // that holds less is refused here. Zero tile dimensions would also keep the loops from
        // advancing.
        if (tw == 0 || th == 0 || tileRow == 0 || tileSize < tileRow * std::min(th, l.height))
            damaged(file);
        checkHeaderBytes(tileSize, kFormat);
        // A tile may be taller than the picture; rows below the picture's end need no room in the
        // band.
        const std::uint32_t bandRows = std::min(th, l.height);
        const std::uint64_t bitsPerPixel = std::uint64_t(l.bps) * (separate ? 1 : l.spp);
        std::vector<std::vector<std::uint8_t>> band(static_cast<std::size_t>(planes));
        for (auto& b : band)
            b.resize(checkedMul(std::size_t(scanline), bandRows));
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
        for (std::uint32_t y0 = 0; y0 < l.height; y0 += th) {
            // The last band may be partly filled: with 300 rows and tiles 256 high, the second
            // band has 44.
            const std::uint32_t rowsHere = std::min(th, l.height - y0);
            for (int s = 0; s < planes; ++s) {
                for (std::uint32_t x = 0; x < l.width; x += tw) {
                    const std::uint32_t index = TIFFComputeTile(tif, x, y0, 0, std::uint16_t(s));
                    if (TIFFReadEncodedTile(tif, index, tile.data(), tmsize_t(tileSize)) < 0)
                        damaged(file);
                    // Byte position of the tile's left edge within the row. TIFF tile widths are
                    // multiples of 16, so the edge falls on a whole byte even at one bit per
                    // pixel: x = 128 is byte 16.
                    const std::uint64_t offset = std::uint64_t(x) * bitsPerPixel / 8;
                    // The rightmost tile may reach past the picture. For 8-bit RGB 300 pixels wide
                    // with tiles of 256, the row has 900 bytes, the second tile starts at 768 and
                    // just 132 of its 768 bytes are copied.
                    const std::uint64_t bytes = std::min(tileRow, scanline - offset);
                    for (std::uint32_t r = 0; r < rowsHere; ++r)
                        std::memcpy(band[std::size_t(s)].data() + std::size_t(r) * scanline + offset,
                                    tile.data() + std::size_t(r) * tileRow, std::size_t(bytes));
                }
            }
            for (std::uint32_t r = 0; r < rowsHere; ++r) {
                // The pointers are set anew for each row and are good only during the callback,
                // since the next band overwrites the same buffers.
                for (int s = 0; s < planes; ++s)
                    rows[std::size_t(s)] = band[std::size_t(s)].data() + std::size_t(r) * scanline;
                onRow(int(y0 + r), rows);
            }
        }
        return;
    }

    if (!separate) {
        std::vector<std::uint8_t> line(static_cast<std::size_t>(scanline));
        // Rows are asked for in rising order, because libtiff decodes a compressed strip from its
        // start and cannot jump about in it freely.
        for (std::uint32_t y = 0; y < l.height; ++y) {
            if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
                damaged(file);
            rows[0] = line.data();
            onRow(int(y), rows);
        }
        return;
    }

    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // A missing tag gives libtiff's default, a huge number meaning one strip for the whole
    // picture. Clamping turns that into the height and a stored 0 into 1, so the loop below moves
    // forward.
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, l.height);
    std::vector<std::vector<std::uint8_t>> band(static_cast<std::size_t>(planes));
    for (auto& b : band)
        b.resize(checkedMul(std::size_t(scanline), rowsPerStrip));
    for (std::uint32_t y0 = 0; y0 < l.height; y0 += rowsPerStrip) {
        const std::uint32_t rowsHere = std::min(rowsPerStrip, l.height - y0);
        // The last strip may have fewer rows, so the size asked for follows rowsHere. Getting less
        // than that counts as damage, which keeps rows of an earlier strip from showing through.
        const tmsize_t want = tmsize_t(std::size_t(scanline) * rowsHere);
        for (int s = 0; s < planes; ++s) {
            const std::uint32_t strip = TIFFComputeStrip(tif, y0, std::uint16_t(s));
            if (TIFFReadEncodedStrip(tif, strip, band[std::size_t(s)].data(), want) < want)
                damaged(file);
        }
        for (std::uint32_t r = 0; r < rowsHere; ++r) {
            for (int s = 0; s < planes; ++s)
                rows[std::size_t(s)] = band[std::size_t(s)].data() + std::size_t(r) * scanline;
            onRow(int(y0 + r), rows);
        }
    }
}

// How a sample's bits are read: unsigned integers scaled to 8 bits, palette
// indices kept as they are, or IEEE floating point clamped to 0..1.
enum class SampleKind { Scaled, Index, Float };

// A half-precision float (16 bits) as a float.
float halfToFloat(std::uint16_t h)
{
    // Splits the number into 1 sign, 5 exponent and 10 mantissa bits. 0x3C00 has exponent 15 and
    // mantissa 0, giving 1024 * 2^(15 - 25) = 1. An exponent of 0 has no hidden leading bit, so
    // its values are plain multiples of 2^-24.
    const int sign = h >> 15, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    float v;
    if (exponent == 0)
        v = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        v = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        v = std::ldexp(float(mantissa | 0x400), exponent - 25);
    return sign ? -v : v;
}

inline std::uint32_t floatTo8(double v)
{
    // NaN fails both comparisons and gives 0.
    return v > 0 ? (v < 1 ? std::uint32_t(std::lround(v * 255)) : 255u) : 0u;
}

// Samples of a row (libtiff gives 16-, 24-, 32- and 64-bit samples in the
// machine's byte order) as 8-bit values or palette indices, written to dst
// with the given stride.
void extractSamples(const std::uint8_t* row, std::size_t count, int bps, SampleKind kind, std::uint32_t* dst,
                    std::size_t stride)
{
    // Values are copied out with memcpy because the rows are byte buffers, and reading them
    // through a float pointer would break the language's aliasing rules. The final branch is the
    // 64-bit case, the one float size left by decodePixels().
    if (kind == SampleKind::Float) {
        for (std::size_t i = 0; i < count; ++i) {
            double v;
            if (bps == 16) {
                std::uint16_t h;
                std::memcpy(&h, row + 2 * i, 2);
                v = halfToFloat(h);
            } else if (bps == 32) {
                float f;
                std::memcpy(&f, row + 4 * i, 4);
                v = f;
            } else {
                std::memcpy(&v, row + 8 * i, 8);
            }
            dst[i * stride] = floatTo8(v);
        }
        return;
    }
    const bool scale = kind == SampleKind::Scaled;
    // Eight-bit samples are already in the range wanted, so scaled values and palette indices are
    // handled alike.
    if (bps == 8) {
        for (std::size_t i = 0; i < count; ++i)
            dst[i * stride] = row[i];
        return;
    }
    if (bps == 16 || bps == 24 || bps == 32) {
        const std::size_t bytes = std::size_t(bps) / 8;
        // The arithmetic is 64 bits wide because a 32-bit sample times 255 does not fit in 32.
        // Adding max / 2 rounds to nearest: the 16-bit value 32768 gives (32768 * 255 + 32767) /
        // 65535 = 128.
        const std::uint64_t max = (std::uint64_t(1) << bps) - 1;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* b = row + bytes * i;
            std::uint64_t v = 0;
            for (std::size_t k = 0; k < bytes; ++k)
                v |= std::uint64_t(b[k]) << (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 8 * k : 8 * (bytes - 1 - k));
            dst[i * stride] = scale ? std::uint32_t((v * 255 + max / 2) / max) : std::uint32_t(v);
        }
        return;
    }
    // Other depths are packed most significant bit first, rows starting on a byte.
    const std::uint32_t max = (1u << bps) - 1;
    // Counts bits from the start of the row. At 4 bits a sample, the byte 0x5A gives 5 and then
    // 10; scaled, these become (5 * 255 + 7) / 15 = 85 and 170. As indices they stay 5 and 10.
    std::uint64_t bit = 0;
    for (std::size_t i = 0; i < count; ++i, bit += std::uint64_t(bps)) {
        std::uint32_t v = 0;
        for (int k = 0; k < bps; ++k) {
            const std::uint64_t b = bit + std::uint64_t(k);
            v = (v << 1) | ((row[b >> 3] >> (7 - (b & 7))) & 1u);
        }
        dst[i * stride] = scale ? (v * 255 + max / 2) / max : v;
    }
}

inline std::uint8_t unpremultiply(int c, int a)
{
    // Colour 64 under alpha 128 gives (64 * 255 + 64) / 128 = 128. A colour greater than its
    // alpha, which proper premultiplied data does not contain, is held at 255. With alpha 0 the
    // colour is lost and black is returned.
    return a == 0 ? 0 : std::uint8_t(std::min(255, (c * 255 + a / 2) / a));
}

bool isBlackWhite(const QVector<QRgb>& table)
{
    if (table.size() != 2)
        return false;
    // Alpha is masked off, and either order counts. Callers that need to know which entry is white
    // look at the first one.
    const QRgb a = table[0] & 0xFFFFFFu, b = table[1] & 0xFFFFFFu;
    return (a == 0 && b == 0xFFFFFF) || (a == 0xFFFFFF && b == 0);
}

QVector<QRgb> readColormap(TIFF* tif, const Layout& l)
{
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        throw ImagingError(QStringLiteral("The TIFF file is damaged (palette picture without a colour map)."));
    // The table has one entry for each value the pixel depth allows. The caller sends only depths
    // up to 16 bits here, which keeps the shift and the table small.
    const int n = 1 << l.bps;
    // Old writers stored 8-bit values in the 16-bit map.
    bool eightBit = true;
    // A single value of 256 or more proves that the map uses the full 16-bit range, and the search
    // stops there.
    for (int i = 0; i < n && eightBit; ++i)
        eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
    QVector<QRgb> table(n);
    // A full-range value is scaled with rounding: 65535 gives 255 and 25700, which is 100 * 257,
    // gives 100. A map of small values is taken as it stands, since scaling would turn it nearly
    // black.
    auto to8 = [eightBit](std::uint16_t v) { return eightBit ? int(v) : int((std::uint32_t(v) * 255 + 32767) / 65535); };
    for (int i = 0; i < n; ++i)
        table[i] = qRgb(to8(red[i]), to8(green[i]), to8(blue[i]));
    return table;
}

// Pictures libtiff's RGBA interface handles and the direct path does not
// (YCbCr without JPEG, CIE L*a*b*, LogLuv, old-style JPEG...).
QImage decodeThroughRgba(TIFF* tif, const Layout& l, const MemoryFile& file)
{
    // libtiff writes its reason into this buffer and expects room for 1024 characters.
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        throw ImagingError(QStringLiteral("This kind of TIFF picture is not supported (%1).")
                               .arg(QString::fromLocal8Bit(message)));
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageBegin(&img, tif, 0, message))
        throw ImagingError(QStringLiteral("This kind of TIFF picture is not supported (%1).")
                               .arg(QString::fromLocal8Bit(message)));
    // Rows in the order they are stored, as on the direct path.
    img.req_orientation = img.orientation;
    // Two 32-bit copies of the picture are counted, libtiff's raster and the result. From here on
    // img holds resources, so each way out must call TIFFRGBAImageEnd(), and exceptions are caught
    // just to do so and passed on.
    try {
        checkMemory(mulBytes(pictureBytes(l.width, l.height, 4), 2), kFormat);
    } catch (...) {
        TIFFRGBAImageEnd(&img);
        throw;
    }
    std::vector<std::uint32_t> raster;
    try {
        raster.resize(checkedMul(std::size_t(l.width), std::size_t(l.height)));
    } catch (...) {
        TIFFRGBAImageEnd(&img);
        throw;
    }
    const int ok = TIFFRGBAImageGet(&img, raster.data(), l.width, l.height);
    // Whether there is alpha must be noted before TIFFRGBAImageEnd(), and the result of the read
    // is judged after it, so that a failure does not leave the resources behind.
    const bool alpha = img.alpha != 0;
    TIFFRGBAImageEnd(&img);
    if (!ok)
        damaged(file);
    QImage out = raster::newImage(int(l.width), int(l.height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888,
                                  kFormat);
    for (int y = 0; y < int(l.height); ++y) {
        const std::uint32_t* src = raster.data() + std::size_t(y) * l.width;
        if (alpha) {
            // The RGBA interface always premultiplies.
            auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (std::uint32_t x = 0; x < l.width; ++x) {
                const int a = int(TIFFGetA(src[x]));
                dst[x] = qRgba(unpremultiply(int(TIFFGetR(src[x])), a), unpremultiply(int(TIFFGetG(src[x])), a),
                               unpremultiply(int(TIFFGetB(src[x])), a), a);
            }
        } else {
            uchar* dst = out.scanLine(y);
            for (std::uint32_t x = 0; x < l.width; ++x, dst += 3) {
                dst[0] = uchar(TIFFGetR(src[x]));
                dst[1] = uchar(TIFFGetG(src[x]));
                dst[2] = uchar(TIFFGetB(src[x]));
            }
        }
    }
    return out;
}

// CIE L*a*b* (signed a*, b*) and ICC Lab (a*, b* offset by half the range)
// to sRGB, with the D65 white point. libtiff's own conversion tints the
// picture by several levels, so this one is done here.
QImage decodeLab(TIFF* tif, const Layout& l, const MemoryFile& file)
{
    // The caller has made sure of at least three samples of 8 or 16 bits. The two photometric
    // kinds differ just in how a* and b* are stored; everything after that step is shared.
    const bool icc = l.photometric == PHOTOMETRIC_ICCLAB;
    const bool wide = l.bps == 16;
    const int w = int(l.width);
    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    const bool alpha = l.alphaSample >= 0;
    // Lightness, a* and b* are needed in any case, and the planes up to the alpha sample when
    // there is one.
    const int needed = std::max(3, l.alphaSample + 1);
    QImage out = raster::newImage(w, int(l.height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888, kFormat);
    // Linear light to 8-bit sRGB through a table of 4096 steps.
    std::array<std::uint8_t, 4097> encode{};
    for (int i = 0; i <= 4096; ++i) {
        const double v = i / 4096.0;
        const double g = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        encode[std::size_t(i)] = std::uint8_t(std::lround(std::clamp(g, 0.0, 1.0) * 255));
    }
    // Inverse of the CIE lightness function: a cube above 6/29 and a straight line below it, where
    // the cube would be too flat near black.
    auto inverse = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
    // Colours outside sRGB give values below 0 or above 1. Clamping comes before the lookup, so
    // the index stays within the table.
    auto toByte = [&encode](double v) { return encode[std::size_t(std::lround(std::clamp(v, 0.0, 1.0) * 4096))]; };
    // Fetches sample s of pixel x as a raw unsigned number, from its own plane or from the
    // interleaved row. The sign is left to the caller, because lightness and alpha are unsigned in
    // both kinds.
    auto sample = [&](const std::vector<const std::uint8_t*>& rows, int x, int s) -> int {
        const std::uint8_t* row = separate ? rows[std::size_t(s)] : rows[0];
        const std::size_t index = separate ? std::size_t(x) : std::size_t(x) * l.spp + std::size_t(s);
        if (!wide)
            return row[index];
        std::uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);
        return v;
    };
    forEachRow(tif, l, file, needed, [&](int y, const std::vector<const std::uint8_t*>& rows) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double range = wide ? 65535.0 : 255.0;
            const double lightness = sample(rows, x, 0) * 100.0 / range;
            int a = sample(rows, x, 1), b = sample(rows, x, 2);
            // In the ICC form 128 stands for zero, so it is subtracted. In the CIE form the same
            // bits are a signed number, so 255 is read as -1.
            if (icc) {
                a -= wide ? 32768 : 128;
                b -= wide ? 32768 : 128;
            } else {
                a = wide ? int(std::int16_t(a)) : int(std::int8_t(a));
                b = wide ? int(std::int16_t(b)) : int(std::int8_t(b));
            }
            // Sixteen-bit a* and b* are in steps of 1/256: a stored 4096 means 16. Lightness needs
            // no such factor, since it was scaled by its full range above.
            const double scale = wide ? 256.0 : 1.0;
            const double fy = (lightness + 16) / 116;
            const double fx = fy + a / scale / 500, fz = fy - b / scale / 200;
            // The two factors are the X and Z of D65 white. Lightness 100 with a* and b* at 0
            // makes all three function values 1, and the matrix below turns that white into red,
            // green and blue of about 1 each.
            const double X = 0.95047 * inverse(fx), Y = inverse(fy), Z = 1.08883 * inverse(fz);
            const std::uint8_t r = toByte(3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z);
            const std::uint8_t g = toByte(-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z);
            const std::uint8_t bl = toByte(0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z);
            if (alpha) {
                const int av = sample(rows, x, l.alphaSample);
                reinterpret_cast<QRgb*>(line)[x] = qRgba(r, g, bl, wide ? (av * 255 + 32767) / 65535 : av);
            } else {
                line[3 * x] = r;
                line[3 * x + 1] = g;
                line[3 * x + 2] = bl;
            }
        }
    });
    return out;
}

// The layout is taken by value because the photometric may be changed below. The routes are tried
// from the most particular to the most general, and whatever the direct code cannot read goes to
// libtiff's RGBA interface.
QImage decodePixels(TIFF* tif, Layout l, const MemoryFile& file)
{
    // This has to happen before forEachRow() asks for row sizes: with the RGB mode set, libtiff
    // reports and delivers full RGB rows. The local photometric is changed to match what the rows
    // will then hold.
    if (l.compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR) {
        // libjpeg converts to RGB and undoes the subsampling.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        l.photometric = PHOTOMETRIC_RGB;
    }
    // Samples of undefined type are read as unsigned integers.
    const bool uintSamples = l.sampleFormat == SAMPLEFORMAT_UINT || l.sampleFormat == SAMPLEFORMAT_VOID;
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    const bool palette = l.photometric == PHOTOMETRIC_PALETTE;
    const bool rgb = l.photometric == PHOTOMETRIC_RGB && l.spp >= 3;
    // Four samples alone do not make CMYK; the ink set must say so as well. Other ink sets fall
    // through to the RGBA interface.
    const bool cmyk = l.photometric == PHOTOMETRIC_SEPARATED && l.inkSet == INKSET_CMYK && l.spp >= 4;
    if ((l.photometric == PHOTOMETRIC_CIELAB || l.photometric == PHOTOMETRIC_ICCLAB) && l.spp >= 3
        && (l.bps == 8 || l.bps == 16) && (uintSamples || l.sampleFormat == SAMPLEFORMAT_INT))
        return decodeLab(tif, l, file);
    // Integers of any depth up to 16 bits and of 24 and 32 bits, floats of
    // 16, 32 and 64 bits; palettes of up to 16 bits.
    const bool floatSamples = l.sampleFormat == SAMPLEFORMAT_IEEEFP && (l.bps == 16 || l.bps == 32 || l.bps == 64);
    const bool intSamples = uintSamples && (l.bps <= 16 || l.bps == 24 || l.bps == 32);
    // A palette needs integer samples of at most 16 bits, since they become indices into a table
    // of that size. Grey, RGB and CMYK may be integer or float.
    const bool direct = (palette && uintSamples && l.bps <= 16) || ((intSamples || floatSamples) && (grey || rgb || cmyk));
    if (!direct)
        return decodeThroughRgba(tif, l, file);

    const int w = int(l.width), h = int(l.height);
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.spp > 1;
    QVector<QRgb> colormap;
    if (palette)
        colormap = readColormap(tif, l);

    // One bit per pixel, black and white: the rows go straight into a Mono picture.
    const bool bilevel = intSamples && l.bps == 1 && l.spp == 1 && (grey || (palette && isBlackWhite(colormap)));
    if (bilevel) {
        QImage out = raster::newImage(w, h, QImage::Format_Mono, kFormat);
        // The stored bits are kept and the colour table says what they mean, so no row has to be
        // inverted. A palette file brings its own order of black and white.
        if (palette)
            out.setColorTable(colormap);
        else if (l.photometric == PHOTOMETRIC_MINISWHITE)
            out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        else
            out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        // Just the bytes that hold pixels are copied, 2 for a width of 10. QImage pads its rows to
        // four bytes, so its row length can be larger than the file's.
        const std::size_t bytes = (std::size_t(w) + 7) / 8;
        forEachRow(tif, l, file, 1, [&](int y, const std::vector<const std::uint8_t*>& rows) {
            std::memcpy(out.scanLine(y), rows[0], bytes);
        });
        return out;
    }

    const int colourSamples = rgb ? 3 : (cmyk ? 4 : 1);
    const bool alpha = l.alphaSample >= 0;
    // For separate planes this is how many must be read: plain RGB needs 3, RGB with alpha in
    // sample 3 needs 4. Further extra samples are left unread.
    const int needed = std::max(colourSamples, l.alphaSample + 1);
    const int spp = l.spp;
    QImage out = raster::newImage(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888, kFormat);
    // Holds one row with the samples of a pixel side by side. Separate planes are spread into the
    // same arrangement by the stride, so the pixel loop below needs no case for them.
    std::vector<std::uint32_t> samples(checkedMul(std::size_t(w), std::size_t(spp)));
    const SampleKind kind = palette ? SampleKind::Index : (floatSamples ? SampleKind::Float : SampleKind::Scaled);
    forEachRow(tif, l, file, needed, [&](int y, const std::vector<const std::uint8_t*>& rows) {
        if (separate) {
            for (int s = 0; s < needed; ++s)
                extractSamples(rows[std::size_t(s)], std::size_t(w), l.bps, kind, samples.data() + s, std::size_t(spp));
        } else {
            extractSamples(rows[0], std::size_t(w) * std::size_t(spp), l.bps, kind, samples.data(), 1);
        }
        uchar* line = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t* s = samples.data() + std::size_t(x) * std::size_t(spp);
            int r, g, b;
            if (palette) {
                // The colour map has as many entries as the depth allows values. The test still
                // guards the lookup, and an index past the end would give black.
                const QRgb c = s[0] < std::uint32_t(colormap.size()) ? colormap[int(s[0])] : qRgb(0, 0, 0);
                r = qRed(c);
                g = qGreen(c);
                b = qBlue(c);
            } else if (grey) {
                r = g = b = int(l.photometric == PHOTOMETRIC_MINISWHITE ? 255 - s[0] : s[0]);
            } else if (rgb) {
                r = int(s[0]);
                g = int(s[1]);
                b = int(s[2]);
            } else { // CMYK without a profile: the plain subtractive formula
                // k is the light that black ink lets through, and each ink takes its share of it:
                // cyan 55 with black 155 gives (200 * 100 + 127) / 255 = 78 for red. No ink at all
                // gives 255.
                const int k = 255 - int(s[3]);
                r = ((255 - int(s[0])) * k + 127) / 255;
                g = ((255 - int(s[1])) * k + 127) / 255;
                b = ((255 - int(s[2])) * k + 127) / 255;
            }
            if (alpha) {
                const int a = int(s[l.alphaSample]);
                // The target holds straight colours, so premultiplied files are divided back here,
                // after the samples have been brought to 8 bits. With unassociated alpha the
                // colours are used as they are.
                if (l.associatedAlpha) {
                    r = unpremultiply(r, a);
                    g = unpremultiply(g, a);
                    b = unpremultiply(b, a);
                }
                reinterpret_cast<QRgb*>(line)[x] = qRgba(r, g, b, a);
            } else {
                line[3 * x] = uchar(r);
                line[3 * x + 1] = uchar(g);
                line[3 * x + 2] = uchar(b);
            }
        }
    });
    return out;
}

// What reading holds at once on the direct route: the picture, a band of
// rows per plane (a strip or a row of tiles), one tile and the samples of a
// row. (libtiff's RGBA route counts its own 32-bit copy.)
std::uint64_t readingNeed(TIFF* tif, const Layout& l)
{
    const std::uint64_t picture = pictureBytes(l.width, l.height, l.alphaSample >= 0 ? 4 : 3);
    const std::uint64_t scanline = TIFFScanlineSize64(tif);
    // Contiguous strips are read one row at a time, so a single row is counted for them. Tiles and
    // separate planes hold a whole band, as in forEachRow().
    std::uint64_t bandRows = 1, tile = 0;
    if (TIFFIsTiled(tif)) {
        std::uint32_t th = 0;
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        bandRows = std::min(th, l.height);
        tile = TIFFTileSize64(tif);
    } else if (l.planar == PLANARCONFIG_SEPARATE) {
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        bandRows = std::clamp<std::uint32_t>(rowsPerStrip, 1, l.height);
    }
    // The band is multiplied by all samples per pixel. That is an upper estimate, since
    // forEachRow() keeps one band for contiguous data and just the needed planes otherwise.
    const std::uint64_t band = mulBytes(mulBytes(scanline, bandRows), l.spp);
    return addBytes(addBytes(picture, band), addBytes(tile, mulBytes(l.width, 4u * l.spp)));
}

} // namespace

bool probe(Span file)
{
    if (file.size < 4)
        return false;
    const unsigned char* d = file.data;
    // The two letters give the byte order, and the number after them must be stored in that same
    // order: 42 for classic TIFF, 43 for BigTIFF.
    const bool little = d[0] == 'I' && d[1] == 'I' && ((d[2] == 42 && d[3] == 0) || (d[2] == 43 && d[3] == 0));
    const bool big = d[0] == 'M' && d[1] == 'M' && ((d[2] == 0 && d[3] == 42) || (d[2] == 0 && d[3] == 43));
    return little || big;
}

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    // Declared before the handle so that it is destroyed after it; closing the handle still refers
    // to this record.
    MemoryFile memory;
    memory.data = file.data;
    memory.size = file.size;
    TiffPtr tif = openTiff(memory, "r");
    if (!tif)
        damaged(memory);
    const Layout layout = readLayout(tif.get(), memory);
    // The dimensions are checked before fillParams() narrows them to int and before anything is
    // sized by them.
    checkDimensions(layout.width, layout.height, kFormat);
    fillParams(tif.get(), layout, out.params);
    readMetadata(tif.get(), file, out.params.metadata);
    if (headerOnly)
        return;
    // Memory is checked after the header-only return, so the properties of a picture too large to
    // decode can still be shown.
    checkMemory(readingNeed(tif.get(), layout), kFormat);
    out.image = decodePixels(tif.get(), layout, memory);
}

// ---- Writing ------------------------------------------------------------

namespace {

enum class Kind { Bilevel, Palette, Grey, Rgb, Rgba };

// What encode() will store. Which members count depends on kind: a palette plan fills indexed and
// leaves image empty, while the other kinds use image. Rows are later taken from here, not from
// the picture passed in.
struct Plan {
    Kind kind = Kind::Rgb;
    QImage image;              // Mono (bilevel), RGB888 (rgb/grey), ARGB32 (rgba)
    IndexedPicture indexed;    // palette
    bool minIsWhite = false;   // bilevel
    int paletteBits = 8;
};

// Expects an RGB888 picture, three bytes a pixel, and stops at the first pixel whose channels
// differ.
bool isGreyPicture(const QImage& rgb)
{
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* p = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, p += 3)
            if (p[0] != p[1] || p[1] != p[2])
                return false;
    }
    return true;
}

Plan bilevelPlan(const QImage& picture, bool faxConvention)
{
    Plan plan;
    plan.kind = Kind::Bilevel;
    if ((picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_MonoLSB)
        && isBlackWhite(picture.colorTable()) && !faxConvention) {
        plan.image = picture.convertToFormat(QImage::Format_Mono);
        plan.minIsWhite = qRed(plan.image.colorTable()[0]) == 255;
        return plan;
    }
    // ditherToMono keeps black-and-white pictures as they are, with 0 = black.
    plan.image = ditherToMono(picture);
    if (faxConvention) {
        // Fax files store white as 0.
        const int bytes = plan.image.bytesPerLine();
        for (int y = 0; y < plan.image.height(); ++y) {
            uchar* line = plan.image.scanLine(y);
            for (int i = 0; i < bytes; ++i)
                line[i] = uchar(~line[i]);
        }
        // The bits were inverted above and the table is swapped with them, so the picture looks
        // the same: black was 0 and is now 1.
        plan.image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        plan.minIsWhite = true;
    }
    return plan;
}

// Takes the indexed picture by value so that its indices can be moved into the plan instead of
// being copied.
Plan palettePlan(IndexedPicture indexed)
{
    Plan plan;
    if (isBlackWhite(indexed.palette)) {
        // Two entries, black and white: a bilevel picture says it better.
        QImage mono = raster::newImage(indexed.width, indexed.height, QImage::Format_Mono, kFormat);
        mono.setColorTable(indexed.palette);
        for (int y = 0; y < indexed.height; ++y) {
            const std::uint8_t* idx = indexed.indices.data() + std::size_t(y) * std::size_t(indexed.width);
            uchar* dst = mono.scanLine(y);
            // The loop below only sets bits, so the row must start as zeros, padding included.
            // Index 1 at x = 10 sets bit 0x20 of the second byte.
            std::memset(dst, 0, std::size_t(mono.bytesPerLine()));
            for (int x = 0; x < indexed.width; ++x)
                if (idx[x])
                    dst[x >> 3] |= uchar(0x80u >> (x & 7));
        }
        plan.kind = Kind::Bilevel;
        plan.image = mono;
        // The palette is known to be one black and one white entry, so the red channel of the
        // first is enough to tell which it is.
        plan.minIsWhite = qRed(indexed.palette[0]) == 255;
        return plan;
    }
    plan.kind = Kind::Palette;
    const int n = int(indexed.palette.size());
    // The smallest depth that TIFF readers commonly accept and that holds the palette: 3 entries
    // take 2 bits, 5 take 4 and 17 take 8. The count is taken before the palette is moved away.
    plan.paletteBits = n <= 2 ? 1 : (n <= 4 ? 2 : (n <= 16 ? 4 : 8));
    plan.indexed = std::move(indexed);
    return plan;
}

// The order of the tests sets their priority. A fax scheme forces black and white whatever the
// picture is, pictures that already have few colours keep them, alpha comes before a requested
// palette, and the colour count in params is looked at last.
Plan makePlan(const QImage& picture, const EncodingParams& params, bool fax)
{
    if (fax)
        return bilevelPlan(picture, true);
    const QImage::Format format = picture.format();
    if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8)
        return palettePlan(raster::indexedForWriting(picture, 256));
    if (picture.hasAlphaChannel()) {
        // Alpha is worth more than a palette: the picture stays RGBA.
        Plan plan;
        plan.kind = Kind::Rgba;
        plan.image = format == QImage::Format_ARGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
        return plan;
    }
    Plan plan;
    // Implicit sharing makes the first choice free: a picture already in the wanted format is not
    // copied.
    plan.image = format == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    const int colors = params.paletteColors();
    if (colors == 0) {
        plan.kind = Kind::Rgb;
        return plan;
    }
    // A smaller colour count goes on to the palette even for a grey picture, because 8-bit grey
    // would then hold more levels than were asked for.
    if (colors == 256 && isGreyPicture(plan.image)) {
        plan.kind = Kind::Grey; // 256 grey levels: a grey picture, not a palette
        return plan;
    }
    return palettePlan(raster::indexedForWriting(plan.image, colors));
}

// Both Group 3 forms give the same tag here; encode() sets the options tag that tells them apart.
// The return after the switch covers values outside the enumeration.
std::uint16_t compressionTag(TiffCompression c)
{
    switch (c) {
    case TiffCompression::None: return COMPRESSION_NONE;
    case TiffCompression::CcittRle: return COMPRESSION_CCITTRLE;
    case TiffCompression::G3Fax1D:
    case TiffCompression::G3Fax2D: return COMPRESSION_CCITTFAX3;
    case TiffCompression::G4Fax: return COMPRESSION_CCITTFAX4;
    case TiffCompression::Lzw: return COMPRESSION_LZW;
    case TiffCompression::PackBits: return COMPRESSION_PACKBITS;
    case TiffCompression::Deflate: return COMPRESSION_ADOBE_DEFLATE;
    case TiffCompression::Jpeg: return COMPRESSION_JPEG;
    }
    return COMPRESSION_NONE;
}

void setBytesTag(TIFF* tif, ttag_t tag, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    const TIFFField* field = TIFFFieldWithTag(tif, tag);
    if (field && (TIFFFieldDataType(field) == TIFF_LONG || TIFFFieldDataType(field) == TIFF_SLONG)) {
        // A LONG tag holds whole 4-byte units, so the data is padded with zeros and the count is
        // given in units: 10 bytes become 12 and a count of 3. tagBytes() does the reverse
        // multiplication when reading.
        QByteArray padded = bytes;
        while (padded.size() % 4)
            padded.append('\0');
        TIFFSetField(tif, tag, std::uint32_t(padded.size() / 4), padded.constData());
        return;
    }
    TIFFSetField(tif, tag, std::uint32_t(bytes.size()), bytes.constData());
}

void writeMetadata(TIFF* tif, const Metadata& m)
{
    setBytesTag(tif, TIFFTAG_ICCPROFILE, m.icc);
    setBytesTag(tif, TIFFTAG_XMLPACKET, m.xmp);
    setBytesTag(tif, TIFFTAG_RICHTIFFIPTC, m.iptc);
    static const QByteArray photoshopHeader("Photoshop 3.0", 14);
    // The 14-byte prefix is how a usable block is recognised, and it is taken off because the TIFF
    // tag holds the bare resources. A block without it is not written.
    if (m.photoshop.startsWith(photoshopHeader))
        setBytesTag(tif, TIFFTAG_PHOTOSHOP, m.photoshop.mid(photoshopHeader.size()));
    // The first matching entry decides and ends the search, even when its text is empty. The
    // temporary UTF-8 copy lasts until the call returns, and libtiff keeps its own copy of the
    // string.
    for (const TextEntry& t : m.texts)
        if (t.key.compare(QLatin1String("Description"), Qt::CaseInsensitive) == 0
            || t.key.compare(QLatin1String("ImageDescription"), Qt::CaseInsensitive) == 0) {
            if (!t.value.isEmpty())
                TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, t.value.toUtf8().constData());
            break;
        }
}

} // namespace

QByteArray encode(const QImage& picture, const EncodingParams& params)
{
    if (picture.isNull())
        throw ImagingError(QStringLiteral("There is no picture to write."));
    std::uint16_t compression = compressionTag(params.tiffCompression);
    const bool fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3
        || compression == COMPRESSION_CCITTFAX4;
    // The plan is made before the compression is final, because JPEG has to give way when the plan
    // turns out to be bilevel, palette or RGBA.
    const Plan plan = makePlan(picture, params, fax);
    // JPEG holds only grey and colour pictures; anything else keeps its
    // depth and is compressed losslessly instead.
    if (compression == COMPRESSION_JPEG && plan.kind != Kind::Rgb && plan.kind != Kind::Grey)
        compression = COMPRESSION_LZW;

    const int w = picture.width(), h = picture.height();
    QByteArray out;
    MemoryFile memory;
    memory.out = &out;
    // The letter l asks for little-endian byte order, so the files come out alike on all machines.
    TiffPtr tif = openTiff(memory, "wl");
    if (!tif)
        writeFailed(memory);
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, std::uint16_t(exifOrientation(params.metadata.exif)));
    // The compression must be set before the predictor, fax option and JPEG tags below, as libtiff
    // knows those only once their codec has been chosen.
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);

    std::size_t rowBytes = 0;
    switch (plan.kind) {
    case Kind::Bilevel:
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, plan.minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        rowBytes = (std::size_t(w) + 7) / 8;
        break;
    case Kind::Palette: {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, plan.paletteBits);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // The tag takes as many entries as the depth allows values, so a palette of 5 colours at 4
        // bits is filled up to 16 with black.
        const int n = 1 << plan.paletteBits;
        std::vector<std::uint16_t> r(std::size_t(n), 0), g(std::size_t(n), 0), b(std::size_t(n), 0);
        for (int i = 0; i < int(plan.indexed.palette.size()) && i < n; ++i) {
            const QRgb c = plan.indexed.palette[i];
            // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and the
            // full 16-bit range is used. readColormap() turns such values back into the same
            // bytes.
            r[std::size_t(i)] = std::uint16_t(qRed(c) * 257);
            g[std::size_t(i)] = std::uint16_t(qGreen(c) * 257);
            b[std::size_t(i)] = std::uint16_t(qBlue(c) * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        rowBytes = (std::size_t(w) * std::size_t(plan.paletteBits) + 7) / 8;
        break;
    }
    case Kind::Grey:
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        rowBytes = std::size_t(w);
        break;
    case Kind::Rgb:
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        // A JPEG picture is stored as YCbCr, while the rows handed over remain RGB; the colour
        // mode set further down has libtiff convert them.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, compression == COMPRESSION_JPEG ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
        rowBytes = std::size_t(w) * 3;
        break;
    case Kind::Rgba: {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        // ARGB32 holds straight colours, so the alpha is declared unassociated. Without this tag,
        // readers would commonly take the colours as premultiplied.
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
        rowBytes = std::size_t(w) * 4;
        break;
    }
    }

    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS,
                     params.tiffCompression == TiffCompression::G3Fax2D ? GROUP3OPT_2DENCODING : 0);
    // Differences between neighbours help with 8-bit grey and colour, but palette indices and
    // packed bits have no such smoothness. For LZW the tag must agree with the stride used below,
    // since the differences are then made here and not by libtiff.
    const bool predictor = (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE)
        && (plan.kind == Kind::Rgb || plan.kind == Kind::Rgba || plan.kind == Kind::Grey);
    if (predictor)
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, std::clamp(params.jpegQuality, 1, 100));
        if (plan.kind == Kind::Rgb)
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    std::uint32_t rowsPerStrip;
    if (fax) {
        // libtiff starts a new strip each time this many rows are written, so the full height
        // gives exactly one.
        rowsPerStrip = std::uint32_t(h); // one strip a page, as fax readers expect
    } else {
        // About 256 KiB a strip: each strip starts its compression afresh,
        // and below that size the restarts cost LZW half a percent of the
        // file; far larger strips leave too few to encode side by side.
        // JPEG strips hold whole 16-row blocks.
        rowsPerStrip = std::uint32_t(std::clamp<std::size_t>(262144 / std::max<std::size_t>(rowBytes, 1), 1, std::size_t(h)));
        if (compression == COMPRESSION_JPEG)
            rowsPerStrip = std::max<std::uint32_t>(16, (rowsPerStrip + 15) / 16 * 16);
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    // Without a horizontal resolution nothing is written, so readers do not get an invented value.
    // A missing vertical one is taken to be the same as the horizontal.
    if (params.dpiX > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(params.dpiX));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(params.dpiY > 0 ? params.dpiY : params.dpiX));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    writeMetadata(t, params.metadata);

    // libtiff's one-dimensional fax decoders keep room for as many runs as
    // the width rounded up to 32 pixels: at a multiple of 32, a row of
    // one-pixel runs that starts black (a leading white run of length 0,
    // then width runs) cannot be read back. Such a row starts with one white
    // pixel instead, the only row that needs more runs than the width.
    const bool runsLimited = (compression == COMPRESSION_CCITTRLE
                              || (compression == COMPRESSION_CCITTFAX3
                                  && params.tiffCompression != TiffCompression::G3Fax2D))
        && w % 32 == 0;
    // One row as the file stores it, made in `row` (rowBytes long); a
    // true-colour row is the picture's own.
    auto rowAt = [&](int y, std::uint8_t* row) -> const std::uint8_t* {
        // Each call writes to the buffer it is given and just reads the plan, so the parallel
        // tasks below can share this function as long as each brings its own buffer.
        switch (plan.kind) {
        case Kind::Bilevel:
            std::memcpy(row, plan.image.constScanLine(y), rowBytes);
            // With 1 as black, 0xAA is black, white, black, white and so on. 0x2A differs from it
            // in the first bit alone. The change is made in the copied row, so the planned picture
            // stays as it was.
            if (runsLimited && plan.minIsWhite
                && std::all_of(row, row + rowBytes, [](std::uint8_t b) { return b == 0xAA; }))
                row[0] = 0x2A;
            break;
        case Kind::Palette: {
            // Indices are merged in with OR, so the old contents of the row must go first.
            std::fill(row, row + rowBytes, std::uint8_t(0));
            const std::uint8_t* idx = plan.indexed.indices.data() + std::size_t(y) * std::size_t(w);
            // The leftmost pixel takes the highest bits: at 4 bits, indices 5 and 10 are shifted
            // by 4 and 0 and make 0x5A.
            const int bits = plan.paletteBits, perByte = 8 / bits;
            for (int x = 0; x < w; ++x)
                row[std::size_t(x / perByte)] |= std::uint8_t(idx[x] << (8 - bits * (x % perByte + 1)));
            break;
        }
        case Kind::Grey: {
            const uchar* src = plan.image.constScanLine(y);
            for (int x = 0; x < w; ++x)
                row[std::size_t(x)] = src[3 * x];
            break;
        }
        case Kind::Rgb:
            // The returned pointer is not the caller's buffer here, which spares a copy. The plain
            // writer below checks for this before it lets libtiff change the row.
            return plan.image.constScanLine(y);
        case Kind::Rgba: {
            const auto* src = reinterpret_cast<const QRgb*>(plan.image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                row[4 * std::size_t(x)] = std::uint8_t(qRed(src[x]));
                row[4 * std::size_t(x) + 1] = std::uint8_t(qGreen(src[x]));
                row[4 * std::size_t(x) + 2] = std::uint8_t(qBlue(src[x]));
                row[4 * std::size_t(x) + 3] = std::uint8_t(qAlpha(src[x]));
            }
            break;
        }
        }
        return row;
    };
    if (compression == COMPRESSION_LZW) {
        // Our own encoder and predictor: libtiff's hashed encoder took four
        // fifths of a photo's conversion. Strips are independent streams, so
        // runs of them are encoded side by side, a batch at a time, then
        // written in order; only a batch's codes wait beside the file.
        const int stride = !predictor ? 0 : (plan.kind == Kind::Rgb ? 3 : (plan.kind == Kind::Rgba ? 4 : 1));
        // Both divisions round up: 1000 rows in strips of 21 make 48 strips, and those make 12
        // tasks of four.
        const std::uint32_t strips = (std::uint32_t(h) + rowsPerStrip - 1) / rowsPerStrip;
        constexpr std::uint32_t kStripsPerTask = 4;
        const int tasks = int((strips + kStripsPerTask - 1) / kStripsPerTask);
        const int batch = 4 * std::max(1, QThread::idealThreadCount());
        // The strips of one task lie one after another in bytes. With ends 100 and 250, the first
        // strip is bytes 0 to 99 and the second 100 to 249.
        struct Coded {
            std::vector<std::uint8_t> bytes;
            std::vector<std::size_t> ends; // of each strip in bytes
        };
        std::vector<Coded> coded;
        // A photo's codes take about two fifths of its rows: room for half
        // of them spares the file most of its copies to larger buffers.
        out.reserve(qsizetype(std::min<std::size_t>(std::size_t(h) * rowBytes / 2 + 65536, std::size_t(1) << 30)));
        // The strip number runs on across batches, because the strips of all tasks are written in
        // one rising sequence.
        std::uint32_t s = 0;
        for (int first = 0; first < tasks; first += batch) {
            const int count = std::min(batch, tasks - first);
            // All slots exist before the tasks start, and each task fills just its own, so no lock
            // is needed.
            coded.assign(std::size_t(count), Coded{});
            parallelFor(count, [&](int i) {
                // The encoder and both buffers are local to the task, so nothing that is written
                // to is shared between threads.
                codecs::LzwEncoder lzw;
                std::vector<std::uint8_t> strip(std::size_t(rowsPerStrip) * rowBytes), row(rowBytes);
                Coded& c = coded[std::size_t(i)];
                const std::uint32_t from = std::uint32_t(first + i) * kStripsPerTask;
                for (std::uint32_t k = from; k < std::min(strips, from + kStripsPerTask); ++k) {
                    // The last strip of the picture may be shorter, so the number of rows is
                    // worked out for each strip and just those rows are encoded.
                    const std::uint32_t y0 = k * rowsPerStrip;
                    const std::uint32_t rows = std::min<std::uint32_t>(rowsPerStrip, std::uint32_t(h) - y0);
                    for (std::uint32_t r = 0; r < rows; ++r) {
                        const std::uint8_t* src = rowAt(int(y0 + r), row.data());
                        std::uint8_t* dst = strip.data() + std::size_t(r) * rowBytes;
                        if (stride > 0)
                            codecs::horizontalDifference(src, rowBytes, stride, dst);
                        else
                            std::memcpy(dst, src, rowBytes);
                    }
                    lzw.append(strip.data(), std::size_t(rows) * rowBytes, c.bytes);
                    c.ends.push_back(c.bytes.size());
                }
            });
            // The tasks have finished by now. Writing is left to this thread, as a libtiff handle
            // cannot be used from several at once, and going through the slots in order keeps the
            // strips in file order.
            for (Coded& c : coded)
                for (std::size_t k = 0, begin = 0; k < c.ends.size(); begin = c.ends[k++], ++s)
                    if (TIFFWriteRawStrip(t, s, c.bytes.data() + begin, tmsize_t(c.ends[k] - begin)) < 0)
                        writeFailed(memory);
        }
    } else {
        // libtiff's predictors and encoders may change the row they are given.
        std::vector<std::uint8_t> row(rowBytes);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* src = rowAt(y, row.data());
            if (src != row.data())
                std::memcpy(row.data(), src, rowBytes);
            if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0)
                writeFailed(memory);
        }
    }
    // Writes out the last strip and the directory while a failure can still be reported by the
    // return value.
    if (!TIFFFlush(t))
        writeFailed(memory);
    // Closing comes before the last check, because libtiff may still write or report an error
    // then. An error noted earlier without a failed call is also caught here, so a doubtful file
    // is not returned.
    tif.reset();
    if (!memory.firstError.isEmpty())
        writeFailed(memory);
    out.resize(qsizetype(memory.size));
    return out;
}

} // namespace imaging::tiff
