/*
 * Reads PNG files into QImages and writes them back through libpng, carrying resolution, colour
 * profile, EXIF, XMP and texts along in EncodingParams. decode runs readInfo, readRows and readEnd
 * in that order on one Reader and builds the QImage between the first two. encode settles its
 * choices in a WritePlan first and then hands it to runWrite. A libpng error ends in onError,
 * which stores the message in the Reader or Writer and jumps back, so the running step returns
 * false. The caller then throws ImagingError, except after readEnd, whose failure is tolerated.
 */
#include "PngCodec.h"

#include "PngPalette.h"
#include "imaging/codecs/RasterSupport.h"
#include "imaging/codecs/EncoderInput.h"
#include "imaging/Limits.h"
#include "imaging/Metadata.h"
#include "imaging/codecs/jpeg/PhotoshopResources.h"

#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace imaging::png {

namespace {

// Used in both directions: collectMetadata moves a text with this key into metadata.xmp, and
// encode writes the XMP packet under it.
const char kXmpKey[] = "XML:com.adobe.xmp";
// Texts longer than this are worth compressing.
constexpr qsizetype kCompressTextAbove = 1024;

// ---------------------------------------------------------------------------
// libpng plumbing. libpng reports fatal errors by longjmp; the functions that
// call setjmp below are plain C-style code holding no C++ objects.

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    // Stays at or below size; readBytes relies on that when it subtracts the two.
    std::size_t pos = 0;
    // libpng holds this buffer as its error pointer. onError writes up to 256 bytes into it, so
    // the two sizes must agree.
    char message[256] = {};
};

// Also copes with a half-built Reader, where creating png or info failed and the pointer is still
// null.
struct ReaderDelete {
    void operator()(Reader* r) const
    {
        png_destroy_read_struct(r->png ? &r->png : nullptr, r->info ? &r->info : nullptr, nullptr);
        delete r;
    }
};

// Must not return, because libpng cannot continue after a fatal error. The text is copied before
// the jump, as it may live in a stack frame that the jump abandons; snprintf cuts it to 255
// characters and a terminator.
void onError(png_structp png, png_const_charp message)
{
    auto* buffer = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(buffer, 256, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// The length of the file up to the first chunk that claims more bytes than
// the file still holds. libpng allocates (and clears) a chunk's declared size
// before it finds out the data is missing, so a few bytes claiming a
// gigabyte-long text chunk would cost that much; cut there instead, as if the
// file were truncated at that chunk.
std::size_t plausibleLength(Span file)
{
    // Starts behind the 8-byte signature. Each chunk takes 12 bytes besides its data: length, type
    // and checksum.
    std::size_t pos = 8;
    while (pos + 12 <= file.size) {
        const unsigned char* p = file.data + pos;
        const std::size_t length = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
        // The loop condition keeps this subtraction from wrapping. In a 1000-byte file, a chunk at
        // 33 that claims 2000000 bytes exceeds the 955 left, so the usable length becomes 33 and
        // readBytes later reports truncation.
        if (length > file.size - pos - 12)
            return pos;
        if (std::memcmp(p + 4, "IEND", 4) == 0)
            return file.size;
        pos += 12 + length;
    }
    return file.size;
}

// Delivers the full n bytes or fails; png_error leaves through onError and does not come back
// here.
void readBytes(png_structp png, png_bytep out, png_size_t n)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (n > r->size - r->pos)
        png_error(png, "the file is truncated");
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
}

bool readInfo(Reader* r)
{
    // Each step arms the jump anew, because a jump buffer is valid only while the function that
    // called setjmp is still running.
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    png_set_read_fn(r->png, r, readBytes);
    // Our own size check is the limit; libpng's default would refuse large scans.
    png_set_user_limits(r->png, 1u << 30, 1u << 30);
    png_set_chunk_malloc_max(r->png, png_alloc_size_t(Limits::maxHeaderBytes));
    // A bad CRC or profile in an ancillary chunk costs that chunk, not the picture.
    png_set_benign_errors(r->png, 1);
    png_set_option(r->png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    // Stops in front of the first pixel data, so chunks stored behind the pixels are not known
    // until readEnd has run.
    png_read_info(r->png, r->info);
    return true;
}

// How the rows are to arrive in the picture.
struct ReadPlan {
    bool expand;      // palette and low-bit grey to 8 bits, tRNS to alpha
    bool toRgb;       // grey to RGB
    bool bgr;         // ARGB32 is B, G, R, A in memory on little-endian machines
    bool swapAlpha;   // ... and A, R, G, B on big-endian ones
    // Bytes of pixel data expected per row, without the padding QImage adds at the end of its
    // rows.
    png_size_t rowBytes;
    png_bytepp rows;
};

// Transformations have to be requested before png_read_update_info, which works out the resulting
// row layout. A plan with every flag off, as decode makes for black and white, leaves 1-bit rows
// packed as they are in the file.
bool readRows(Reader* r, const ReadPlan* plan)
{
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    if (plan->expand) {
        png_set_expand(r->png);
        // Brings 16-bit samples down to 8 bits by scaling, where plain stripping would just drop
        // the low byte.
        png_set_scale_16(r->png);
    }
    if (plan->toRgb)
        png_set_gray_to_rgb(r->png);
    if (plan->bgr)
        png_set_bgr(r->png);
    if (plan->swapAlpha)
        png_set_swap_alpha(r->png);
    // Lets png_read_image run the passes of an interlaced file itself and leave complete rows.
    png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    // The last check before libpng writes into the QImage's memory. If the transformations gave
    // wider rows than decode planned for, reading would run past the end of each row.
    if (png_get_rowbytes(r->png, r->info) != plan->rowBytes)
        png_error(r->png, "unexpected row layout");
    png_read_image(r->png, plan->rows);
    return true;
}

// The chunks after the pixels (texts, EXIF). A file cut off after its last
// pixel row keeps its picture; only these are lost.
bool readEnd(Reader* r)
{
    if (setjmp(png_jmpbuf(r->png)))
        return false;
    png_read_end(r->png, r->info);
    return true;
}

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Grown with realloc and released with free, so the two must stay a pair. realloc reports
    // failure as null, which writeBytes can pass to png_error; an exception would have to cross
    // libpng's C frames.
    unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    char message[256] = {};
};

struct WriterDelete {
    void operator()(Writer* w) const
    {
        png_destroy_write_struct(w->png ? &w->png : nullptr, w->info ? &w->info : nullptr);
        std::free(w->data);
        delete w;
    }
};

void writeBytes(png_structp png, png_bytep bytes, png_size_t n)
{
    auto* w = static_cast<Writer*>(png_get_io_ptr(png));
    if (n > w->capacity - w->size) {
        // Doubles from at least 64 KiB until the new bytes fit. An empty buffer receiving 200000
        // bytes goes from 65536 through 131072 to 262144.
        std::size_t grown = std::max<std::size_t>(w->capacity * 2, 65536);
        while (grown - w->size < n)
            grown *= 2;
        auto* bigger = static_cast<unsigned char*>(std::realloc(w->data, grown));
        // After a failed realloc the old block is still valid and still held in w->data, so
        // WriterDelete frees it.
        if (!bigger)
            png_error(png, "out of memory");
        w->data = bigger;
        w->capacity = grown;
    }
    std::memcpy(w->data + w->size, bytes, n);
    w->size += n;
}

// There is nothing to flush in memory, but libpng needs a function here: given null it would use
// its default, which treats the io pointer as a FILE.
void flushBytes(png_structp) {}

// Plain values and borrowed pointers, so that runWrite needs no C++ objects. What the pointers
// refer to belongs to encode or its parameters and must outlive the call. A count, length or ppmX
// of zero leaves the matching chunk out.
struct WritePlan {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    bool bgr;
    bool swapAlpha;
    bool stripFiller; // 4-byte pixels written as RGB
    bool fillerFirst;
    bool packing;     // one byte per pixel packed into 1/2/4 bits
    bool invertMono;
    const png_color* palette;
    int paletteSize;
    const png_byte* trans;
    int transCount;
    int level;
    png_uint_32 ppmX;
    png_uint_32 ppmY;
    const png_byte* icc;
    png_uint_32 iccLength;
    png_bytep exif;
    png_uint_32 exifLength;
    png_textp texts;
    int textCount;
    png_bytepp rows;
};

// The order is fixed by libpng: the header and the descriptive chunks are set first,
// png_write_info writes them, and the transformations that describe the layout of the rows in
// memory follow before the first row.
bool runWrite(Writer* w, const WritePlan* p)
{
    if (setjmp(png_jmpbuf(w->png)))
        return false;
    png_set_write_fn(w->png, w, writeBytes, flushBytes);
    png_set_benign_errors(w->png, 1);
    png_set_option(w->png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_IHDR(w->png, w->info, p->width, p->height, p->bitDepth, p->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(w->png, p->level);
    if (p->level == 0)
        png_set_filter(w->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE); // filtering cannot pay off when nothing is compressed
    if (p->paletteSize > 0)
        png_set_PLTE(w->png, w->info, p->palette, p->paletteSize);
    if (p->transCount > 0)
        png_set_tRNS(w->png, w->info, p->trans, p->transCount, nullptr);
    if (p->ppmX > 0)
        png_set_pHYs(w->png, w->info, p->ppmX, p->ppmY, PNG_RESOLUTION_METER);
    if (p->iccLength > 0)
        png_set_iCCP(w->png, w->info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, p->icc, p->iccLength);
    if (p->exifLength > 0)
        png_set_eXIf_1(w->png, w->info, p->exifLength, p->exif);
    if (p->textCount > 0)
        png_set_text(w->png, w->info, p->texts, p->textCount);
    png_write_info(w->png, w->info);
    if (p->bgr)
        png_set_bgr(w->png);
    if (p->swapAlpha)
        png_set_swap_alpha(w->png);
    // When writing, a filler means that the fourth byte of each pixel in memory is skipped, not
    // added.
    if (p->stripFiller)
        png_set_filler(w->png, 0, p->fillerFirst ? PNG_FILLER_BEFORE : PNG_FILLER_AFTER);
    if (p->packing)
        png_set_packing(w->png);
    // PNG grey has 0 as black, so a picture whose 0 bit is white is flipped on its way out and the
    // QImage stays untouched.
    if (p->invertMono)
        png_set_invert_mono(w->png);
    png_write_image(w->png, p->rows);
    // A null info writes just the end chunk; the texts already went out with png_write_info.
    png_write_end(w->png, nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// Reading.

[[noreturn]] void failRead(const char* reason)
{
    throw ImagingError(QStringLiteral("The PNG file cannot be read: %1.").arg(QString::fromLocal8Bit(reason)));
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// ImageMagick and ExifTool keep profiles in text chunks named "Raw profile
// type <name>": a newline, the name, a newline, the length, then hex digits.
QByteArray rawProfile(const QByteArray& text)
{
    // Works through text such as a newline, exif, a newline, 4, a newline and 4d4d002a, which
    // yields the four bytes 4D 4D 00 2A. The result is empty when the length is implausible or too
    // few digits follow.
    qsizetype pos = 0;
    auto skipSpace = [&] {
        while (pos < text.size() && (text[pos] == '\n' || text[pos] == ' ' || text[pos] == '\r' || text[pos] == '\t'))
            ++pos;
    };
    skipSpace();
    while (pos < text.size() && text[pos] != '\n')
        ++pos; // the profile's name
    skipSpace();
    qsizetype length = 0;
    // Stopping once length exceeds the text size keeps a long row of digits from overflowing it.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && length <= text.size())
        length = length * 10 + (text[pos++] - '0');
    // Each byte takes two hex digits, so a valid length is at most half the text. This also bounds
    // the reserve below.
    if (length <= 0 || length > text.size() / 2)
        return {};
    QByteArray out;
    out.reserve(length);
    // The first digit of a pair waits here, and -1 means none is waiting. Line breaks between
    // digits are skipped without disturbing it.
    int high = -1;
    for (; pos < text.size() && out.size() < length; ++pos) {
        const int v = hexValue(text[pos]);
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.append(char(high * 16 + v));
            high = -1;
        }
    }
    return out.size() == length ? out : QByteArray();
}

QString latin1OrUtf8(const char* bytes, std::size_t length, bool utf8)
{
    if (utf8)
        return QString::fromUtf8(bytes, qsizetype(length));
    return QString::fromLatin1(bytes, qsizetype(length));
}

// decode calls this after readInfo and again after readEnd, so it must give the right result when
// repeated. The iCCP and eXIf chunks are taken first; the profiles in text chunks then fill just
// the fields that are still empty.
void collectMetadata(png_structp png, png_infop info, EncodingParams& p)
{
    Metadata& meta = p.metadata;
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // Without a unit, pHYs gives merely the shape of a pixel, so the resolution is left alone.
    // 3780 pixels per metre times 0.0254 is 96.01, hence 96 dpi.
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
        p.dpiX = int(std::lround(resX * 0.0254));
        p.dpiY = int(std::lround(resY * 0.0254));
    }
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile && profileLength)
        meta.icc = QByteArray(reinterpret_cast<const char*>(profile), qsizetype(profileLength));
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif && exifLength)
        meta.exif = QByteArray(reinterpret_cast<const char*>(exif), qsizetype(exifLength));

    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    // libpng returns the texts from before and after the pixels together, so without this the
    // second call would list the early ones twice.
    meta.texts.clear();
    for (int i = 0; i < count; ++i) {
        const png_text& t = texts[i];
        if (!t.key)
            continue;
        const QByteArray key(t.key);
        // libpng numbers the iTXt kinds from this constant upwards and tEXt and zTXt below it. The
        // kind decides which length field is filled and whether the bytes are UTF-8 or Latin-1.
        const bool itxt = t.compression >= PNG_ITXT_COMPRESSION_NONE;
        const std::size_t length = itxt ? t.itxt_length : t.text_length;
        const QByteArray value(t.text ? t.text : "", qsizetype(t.text ? length : 0));
        if (key == kXmpKey) {
            if (meta.xmp.isEmpty())
                meta.xmp = value;
            continue;
        }
        if (key.startsWith("Raw profile type ")) {
            // 17 is the length of the prefix tested above, including its final space.
            const QByteArray kind = key.mid(17).toLower();
            QByteArray data = rawProfile(value);
            if (kind == "exif" || kind == "app1") {
                // Drops the prefix of a JPEG segment so that the data starts with the TIFF
                // structure, as in eXIf. The literal macro keeps the two zero bytes, which an
                // ordinary C string would lose.
                if (data.startsWith(QByteArrayLiteral("Exif\0\0")))
                    data = data.mid(6);
                if (meta.exif.isEmpty())
                    meta.exif = data;
            } else if (kind == "xmp") {
                if (meta.xmp.isEmpty())
                    meta.xmp = data;
            } else if (kind == "icc" || kind == "icm") {
                if (meta.icc.isEmpty())
                    meta.icc = data;
            } else if (kind == "iptc" || kind == "8bim") {
                // A Photoshop resource block fills two fields: the block goes to photoshop and the
                // IPTC data taken from it to iptc. Data without either signature is stored as IPTC
                // unchanged.
                if (data.startsWith("8BIM") || data.startsWith(jpeg::photoshopSignature())) {
                    if (meta.photoshop.isEmpty())
                        meta.photoshop = jpeg::resourcesWithIptc(data, jpeg::iptcFromResources(data));
                    data = jpeg::iptcFromResources(data);
                }
                if (meta.iptc.isEmpty())
                    meta.iptc = data;
            } else {
                // A profile kind not handled above survives as an ordinary text, still in its hex
                // form.
                meta.texts.append({QString::fromLatin1(key), latin1OrUtf8(value.constData(), std::size_t(value.size()), itxt)});
            }
            continue;
        }
        meta.texts.append({QString::fromLatin1(key), latin1OrUtf8(value.constData(), std::size_t(value.size()), itxt)});
    }
}

bool isBlack(const png_color& c) { return c.red == 0 && c.green == 0 && c.blue == 0; }
bool isWhite(const png_color& c) { return c.red == 255 && c.green == 255 && c.blue == 255; }

// ---------------------------------------------------------------------------
// Writing.

QByteArray latin1Key(const QString& key)
{
    // Keywords are 1 to 79 printable Latin-1 characters without leading,
    // trailing or double spaces.
    QByteArray out;
    for (const QChar c : key.simplified()) {
        const ushort u = c.unicode();
        if ((u >= 32 && u <= 126) || (u >= 161 && u <= 255))
            out.append(char(u));
        if (out.size() == 79)
            break;
    }
    // The cut at 79 can leave a space at the end. A key with no usable character comes out empty,
    // and TextStore::add then drops the entry.
    return out.trimmed();
}

// Decides between a Latin-1 chunk and iTXt. Control characters other than the newline also count
// as not fitting, so a single tab sends the text to UTF-8.
bool fitsLatin1(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() > 255 || (c.unicode() < 32 && c != QLatin1Char('\n')))
            return false;
    return true;
}

struct TextStore {
    std::vector<QByteArray> bytes; // keeps every key and value alive for libpng
    std::vector<png_text> entries;

    // Picks the chunk type from the value. 3000 Latin-1 characters become zTXt, while 600 Cyrillic
    // letters are 1200 bytes of UTF-8 and become compressed iTXt, since the limit applies to
    // encoded bytes.
    void add(const QByteArray& key, const QString& value, bool forceItxt = false, bool neverCompress = false)
    {
        if (key.isEmpty())
            return;
        const bool latin1 = !forceItxt && fitsLatin1(value);
        bytes.push_back(key);
        // data() detaches the stored copy from the caller's key. The pointer leads to the heap
        // block of the QByteArray, which stays in place even if the vector moves its elements.
        char* k = bytes.back().data();
        bytes.push_back(latin1 ? value.toLatin1() : value.toUtf8());
        QByteArray& v = bytes.back();
        png_text t{};
        const bool compress = !neverCompress && v.size() > kCompressTextAbove;
        if (latin1)
            t.compression = compress ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
        else
            t.compression = compress ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE;
        t.key = k;
        t.text = v.data();
        if (latin1)
            t.text_length = std::size_t(v.size());
        else
            t.itxt_length = std::size_t(v.size());
        t.lang = const_cast<char*>("");
        t.lang_key = const_cast<char*>("");
        entries.push_back(t);
    }
};

// 96 dpi gives 3779.5, rounded to 3780, which collectMetadata reads back as 96. Zero means unknown
// and suppresses pHYs.
png_uint_32 pixelsPerMetre(int dpi)
{
    return dpi > 0 ? png_uint_32(std::lround(dpi / 0.0254)) : 0;
}

// The smallest index depth PNG offers that holds the palette; five colours already take 4 bits.
int bitDepthFor(int paletteSize)
{
    if (paletteSize <= 2)
        return 1;
    if (paletteSize <= 4)
        return 2;
    if (paletteSize <= 16)
        return 4;
    return 8;
}

} // namespace

bool probe(Span file)
{
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return file.size >= 8 && std::memcmp(file.data, sig, 8) == 0;
}

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    std::unique_ptr<Reader, ReaderDelete> r(new Reader);
    r->data = file.data;
    r->size = plausibleLength(file);
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r->message, onError, onWarning);
    if (!r->png || !(r->info = png_create_info_struct(r->png)))
        throw ImagingError(QStringLiteral("Not enough memory to read the PNG file."));
    if (!readInfo(r.get()))
        failRead(r->message);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(r->png, r->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    checkDimensions(width, height, "PNG");

    EncodingParams& p = out.params;
    p.width = int(width);
    p.height = int(height);
    // Describes the file, not the decoded image: a 16-bit PNG reports 16 here although its pixels
    // arrive as 8-bit samples.
    p.bitsPerSample = bitDepth;
    p.samplesPerPixel = png_get_channels(r->png, r->info);
    p.progressive = interlace != PNG_INTERLACE_NONE;
    p.typeDetail = p.progressive ? QStringLiteral("Interlaced") : QString();
    collectMetadata(r->png, r->info, p);
    // A header-only call ends with out.image untouched and without the texts or EXIF stored behind
    // the pixels.
    if (headerOnly)
        return;

    const bool trns = png_get_valid(r->png, r->info, PNG_INFO_tRNS);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || trns;
    png_colorp palette = nullptr;
    int paletteSize = 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_get_PLTE(r->png, r->info, &palette, &paletteSize);
    const bool blackAndWhitePalette = colorType == PNG_COLOR_TYPE_PALETTE && paletteSize == 2
        && ((isBlack(palette[0]) && isWhite(palette[1])) || (isWhite(palette[0]) && isBlack(palette[1])));
    // Only grey or a pure black and white palette stays at one bit. A 1-bit file with two other
    // colours, or with transparency, is expanded to RGB888 or ARGB32.
    const bool mono = !alpha && bitDepth == 1 && (colorType == PNG_COLOR_TYPE_GRAY || blackAndWhitePalette);

    QImage image;
    ReadPlan plan{};
    if (mono) {
        image = raster::newImage(p.width, p.height, QImage::Format_Mono, "PNG");
        // The bits are read without translation, so the colour table has to give them the meaning
        // they have in the file. A palette with white first therefore keeps that order.
        if (colorType == PNG_COLOR_TYPE_GRAY)
            image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        else
            image.setColorTable({qRgb(palette[0].red, palette[0].green, palette[0].blue),
                                 qRgb(palette[1].red, palette[1].green, palette[1].blue)});
        plan.rowBytes = (width + 7) / 8;
    } else if (alpha) {
        image = raster::newImage(p.width, p.height, QImage::Format_ARGB32, "PNG");
        plan.expand = true;
        plan.toRgb = !(colorType & PNG_COLOR_MASK_COLOR);
        plan.bgr = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
        plan.swapAlpha = Q_BYTE_ORDER == Q_BIG_ENDIAN;
        plan.rowBytes = checkedMul(width, 4);
    } else {
        image = raster::newImage(p.width, p.height, QImage::Format_RGB888, "PNG");
        plan.expand = true;
        plan.toRgb = !(colorType & PNG_COLOR_MASK_COLOR);
        plan.rowBytes = checkedMul(width, 3);
    }
    std::vector<png_bytep> rows(std::size_t(p.height));
    uchar* bits = image.bits();
    // Rows are bytesPerLine apart, which can exceed plan.rowBytes because QImage aligns its rows.
    // The pointers hold only as long as image keeps this memory, so it must not be modified or
    // detached before readRows is done.
    for (int y = 0; y < p.height; ++y)
        rows[std::size_t(y)] = bits + qsizetype(y) * image.bytesPerLine();
    plan.rows = rows.data();
    if (!readRows(r.get(), &plan))
        failRead(r->message);
    // A failure here is no error: the pixels are complete, and the metadata from the first call
    // stays.
    if (readEnd(r.get()))
        collectMetadata(r->png, r->info, p);
    out.image = std::move(image);
}

// Chooses colour type, depth and row source from the picture's format, attaches the metadata and
// runs the writer. The locals that plan points into are declared here so that they last until
// runWrite returns.
QByteArray encode(const QImage& input, const EncodingParams& params)
{
    QImage converted;
    const QImage* picture = &codecs::inEncoderLayout(input, converted);
    const int w = picture->width(), h = picture->height();
    if (w <= 0 || h <= 0)
        throw ImagingError(QStringLiteral("There is no picture to write."));

    WritePlan plan{};
    plan.width = png_uint_32(w);
    plan.height = png_uint_32(h);
    // Level 0 is a valid choice and means no compression; a value outside 0 to 9 selects zlib's
    // default.
    plan.level = params.pngCompression >= 0 && params.pngCompression <= 9 ? params.pngCompression : Z_DEFAULT_COMPRESSION;

    std::vector<png_bytep> rows(static_cast<std::size_t>(h));
    auto rowsFromPicture = [&] {
        // libpng asks for non-const rows but applies its transformations to its own copy of each
        // row, so the picture is not changed.
        for (int y = 0; y < h; ++y)
            rows[std::size_t(y)] = const_cast<uchar*>(picture->constScanLine(y));
    };
    PalettePicture indexed; // palette output: 1 byte per pixel, or grey levels
    auto rowsFromIndexed = [&] {
        for (int y = 0; y < h; ++y)
            rows[std::size_t(y)] = indexed.pixels.data() + std::size_t(y) * std::size_t(w);
    };
    std::vector<png_color> pngPalette;
    std::vector<png_byte> trans;
    // Appends to both vectors, so it may run once per picture. The Mono case and the indexed
    // branch below exclude each other, which ensures that.
    auto usePalette = [&](const QList<QRgb>& colours) {
        for (const QRgb c : colours)
            pngPalette.push_back({png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
        for (const QRgb c : colours)
            trans.push_back(png_byte(qAlpha(c)));
        // tRNS may be shorter than the palette, and missing entries count as opaque. Alphas of
        // 255, 0, 255 leave two entries; a fully opaque palette leaves none, and the chunk is
        // omitted.
        while (!trans.empty() && trans.back() == 255)
            trans.pop_back();
        plan.colorType = PNG_COLOR_TYPE_PALETTE;
        plan.palette = pngPalette.data();
        plan.paletteSize = int(pngPalette.size());
        plan.trans = trans.data();
        plan.transCount = int(trans.size());
    };

    switch (picture->format()) {
    case QImage::Format_Mono: {
        const QList<QRgb> table = picture->colorTable();
        const QRgb c0 = table.value(0, qRgb(0, 0, 0)), c1 = table.value(1, qRgb(255, 255, 255));
        plan.bitDepth = 1;
        rowsFromPicture();
        if (c0 == qRgb(0, 0, 0) && c1 == qRgb(255, 255, 255)) {
            plan.colorType = PNG_COLOR_TYPE_GRAY;
        } else if (c0 == qRgb(255, 255, 255) && c1 == qRgb(0, 0, 0)) {
            plan.colorType = PNG_COLOR_TYPE_GRAY;
            plan.invertMono = true;
        } else {
            // Two other colours need a palette, but the rows are already packed to one bit, so
            // packing stays off here.
            usePalette({c0, c1});
        }
        break;
    }
    case QImage::Format_Indexed8:
        indexed = palettePictureFromIndexed8(*picture);
        break;
    case QImage::Format_RGB888:
    case QImage::Format_ARGB32:
    default:
        if (params.paletteColors() > 0) {
            indexed = palettePicture(*picture, params.paletteColors());
        } else if (picture->format() == QImage::Format_RGB888) {
            plan.bitDepth = 8;
            plan.colorType = PNG_COLOR_TYPE_RGB;
            rowsFromPicture();
        } else {
            // Pictures that only carry an alpha channel without using it are
            // written as plain RGB: a quarter smaller, the same pixels.
            plan.bitDepth = 8;
            plan.colorType = isOpaque(*picture) ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
            plan.bgr = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
            plan.swapAlpha = Q_BYTE_ORDER == Q_BIG_ENDIAN && plan.colorType == PNG_COLOR_TYPE_RGB_ALPHA;
            plan.stripFiller = plan.colorType == PNG_COLOR_TYPE_RGB;
            plan.fillerFirst = Q_BYTE_ORDER == Q_BIG_ENDIAN;
            rowsFromPicture();
        }
        break;
    }
    // Reached with pixels by Indexed8 input and by a requested palette depth alike; the direct
    // formats have set up their rows already.
    if (!indexed.pixels.empty()) {
        rowsFromIndexed();
        // Here the pixels are the grey levels themselves, so no palette is written and each byte
        // is one sample.
        if (indexed.grey) {
            plan.colorType = PNG_COLOR_TYPE_GRAY;
            plan.bitDepth = 8;
        } else {
            usePalette(indexed.palette);
            plan.bitDepth = bitDepthFor(plan.paletteSize);
            plan.packing = plan.bitDepth < 8;
        }
    }
    plan.rows = rows.data();

    // A resolution known in one direction stands in for the other. With neither known, both become
    // 0 and pHYs is left out.
    const int dpiX = params.dpiX > 0 ? params.dpiX : params.dpiY;
    const int dpiY = params.dpiY > 0 ? params.dpiY : params.dpiX;
    plan.ppmX = pixelsPerMetre(dpiX);
    plan.ppmY = pixelsPerMetre(dpiY);

    const Metadata& meta = params.metadata;
    plan.icc = reinterpret_cast<const png_byte*>(meta.icc.constData());
    plan.iccLength = png_uint_32(meta.icc.size());
    QByteArray exif;
    if (!meta.exif.isEmpty()) {
        // eXIf holds the TIFF structure itself, without the JPEG segment's prefix.
        const bool prefixed = meta.exif.startsWith(QByteArrayLiteral("Exif\0\0"));
        exif = exifForNewPixels(prefixed ? meta.exif.mid(6) : meta.exif, w, h);
    }
    plan.exif = reinterpret_cast<png_bytep>(exif.data());
    plan.exifLength = png_uint_32(exif.size());

    TextStore texts;
    texts.bytes.reserve(2 * std::size_t(meta.texts.size() + meta.comments.size() + 1));
    for (const QString& c : meta.comments)
        texts.add("Comment", c);
    for (const TextEntry& t : meta.texts)
        texts.add(latin1Key(t.key), t.value);
    // XMP is forced into iTXt and left uncompressed whatever its size, so that programs scanning a
    // file for the plain packet can find it.
    if (!meta.xmp.isEmpty())
        texts.add(kXmpKey, QString::fromUtf8(meta.xmp), true, true);
    // Taken after the last add, because adding an entry can move the array.
    plan.texts = texts.entries.data();
    plan.textCount = int(texts.entries.size());

    std::unique_ptr<Writer, WriterDelete> wr(new Writer);
    wr->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, wr->message, onError, onWarning);
    if (!wr->png || !(wr->info = png_create_info_struct(wr->png)))
        throw ImagingError(QStringLiteral("Not enough memory to write the PNG file."));
    if (!runWrite(wr.get(), &plan))
        throw ImagingError(QStringLiteral("The PNG file cannot be written: %1.").arg(QString::fromLocal8Bit(wr->message)));
    // Copies the bytes, since the buffer is freed together with wr on return.
    return QByteArray(reinterpret_cast<const char*>(wr->data), qsizetype(wr->size));
}

} // namespace imaging::png
