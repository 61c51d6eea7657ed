#include "JpegCodec.h"

#include "JpegQuality.h"
#include "PhotoshopResources.h"
#include "imaging/codecs/EncoderInput.h"
#include "imaging/codecs/RasterSupport.h"
#include "imaging/Limits.h"
#include "imaging/Metadata.h"

#include <QStringDecoder>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace imaging::jpeg {

namespace {

// A progressive file may hold any number of scans, each of which makes the
// decoder walk the whole coefficient buffer again; a few hundred bytes could
// keep it busy for minutes. Real files have about ten.
constexpr int kMaxScans = 500;
// The largest payload of one marker segment (the length field counts itself).
constexpr qsizetype kMaxSegment = 65533;
// JPEG stores sizes in 16 bits; libjpeg refuses beyond this.
constexpr int kMaxJpegDimension = 65500;

// The lengths are spelled out because the signatures contain zero bytes, at which a plain C string
// would end.
const QByteArray kExifSignature("Exif\0\0", 6);
const QByteArray kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
const QByteArray kIccSignature("ICC_PROFILE\0", 12);

// ---------------------------------------------------------------------------
// libjpeg plumbing. libjpeg reports fatal errors by calling error_exit, which
// must not return; we longjmp back into the small C-style functions below.
// Those functions hold no C++ objects, so nothing is skipped by the jump.

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool sawEndOfData;   // the file ended before its end marker
    bool lostData;       // a scan needed data the file does not hold; libjpeg leaves those blocks grey
    bool lostFirstRow;   // ...already in the first row of blocks of the first scan
};

// The message is formatted before the jump, into memory that outlives it. The value 1 makes the
// waiting setjmp take its failure branch.
void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace output
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
        err->sawEndOfData = true;
        break;
    case JWRN_HIT_MARKER:   // a scan ran into the end or into the next marker
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:  // a restart marker was lost; blocks up to the next one are skipped
        if (!cinfo->is_decompressor)
            break;
        if (!err->lostData) {
            const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
            err->lostFirstRow = d->input_scan_number <= 1 && d->input_iMCU_row == 0;
        }
        err->lostData = true;
        break;
    default:
        break;
    }
    cinfo->err->num_warnings++;
}

// Replaces the default handler, which would print to stderr.
void onOutput(j_common_ptr) {}

void installErrorManager(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.pub.output_message = onOutput;
    err.message[0] = '\0';
    err.sawEndOfData = false;
    err.lostData = false;
    err.lostFirstRow = false;
}

struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    bool damaged; // set by readPixels: part of the picture is missing or corrupt
};

struct DecoderDelete {
    void operator()(Decoder* d) const
    {
        jpeg_destroy_decompress(&d->cinfo); // harmless when creation never happened
        delete d;
    }
};

// libjpeg calls this repeatedly while it works through the scans. It stops at scan 501 by jumping
// to the setjmp in readPixels, with a message of its own in place of a libjpeg one.
void limitScans(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "it holds more than %d scans", kMaxScans);
        std::longjmp(err->jump, 1);
    }
}

// The error manager has to be in place before jpeg_create_decompress, which may already fail.
// jpeg_mem_src does not copy the data, so the file's bytes must remain valid until readPixels is
// done.
bool readHeader(Decoder* d, const unsigned char* data, std::size_t size)
{
    installErrorManager(d->err);
    d->cinfo.err = &d->err.pub;
    if (setjmp(d->err.jump))
        return false;
    jpeg_create_decompress(&d->cinfo);
    jpeg_mem_src(&d->cinfo, data, static_cast<unsigned long>(size));
    // Markers are kept only if asked for before the header is read. The limit of 0xFFFF is above
    // the longest possible segment, so none is cut short for collectMetadata.
    jpeg_save_markers(&d->cinfo, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&d->cinfo, JPEG_APP0 + m, 0xFFFF);
    jpeg_read_header(&d->cinfo, TRUE);
    return true;
}

// Sets the output size from the chosen scale; false on a libjpeg error.
bool computeOutputSize(Decoder* d)
{
    if (setjmp(d->err.jump))
        return false;
    jpeg_calc_output_dimensions(&d->cinfo);
    return true;
}

// Where decoded rows go: straight into the picture's rows, or into a few
// scratch rows that convert() turns into picture rows (CMYK).
struct PixelSink {
    // One pointer per picture row. Null selects the other way, through scratch and convert.
    JSAMPARRAY rows;
    JSAMPARRAY scratch;
    JDIMENSION scratchRows;
    // Receives count decoded rows, of which the first belongs to picture row number first.
    void (*convert)(const void* ctx, JSAMPARRAY rows, JDIMENSION first, JDIMENSION count);
    const void* ctx;
};

// Every coefficient of every component refined to its last bit: the
// progression is complete, whatever followed it.
bool progressionComplete(const jpeg_decompress_struct& ci)
{
    if (!ci.coef_bits)
        return false;
    for (int c = 0; c < ci.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (ci.coef_bits[c][k] != 0)
                return false;
    return true;
}

// A file cut short or with a corrupt segment is decoded as far as it goes:
// libjpeg leaves the blocks it has no data for grey (or, in a progressive
// file, without their later refinements) and readPixels says so in
// d->damaged. Only a file that ends before its first row of blocks is
// refused: there is nothing of the picture to show.
bool readPixels(Decoder* d, const PixelSink* sink)
{
    if (setjmp(d->err.jump))
        return false;
    if (d->cinfo.progressive_mode) {
        d->progress.progress_monitor = limitScans;
        d->cinfo.progress = &d->progress;
    }
    const auto nothingToShow = [d] {
        if (!d->err.lostFirstRow || !d->err.sawEndOfData)
            return false;
        std::snprintf(d->err.message, sizeof d->err.message, "the file ends before the first row of the picture");
        return true;
    };
    // A file in several scans is read whole here.
    jpeg_start_decompress(&d->cinfo);
    if (nothingToShow())
        return false;
    const bool multiScan = d->cinfo.progressive_mode || d->cinfo.comps_in_scan < d->cinfo.num_components;
    // Ending without the end marker harms a one-scan file only when a scan
    // ran out of data (lostData); after several scans it harms when scans
    // are missing, which a progressive file shows in its refinement state.
    const bool scansMissing = multiScan && d->err.sawEndOfData
                              && (!d->cinfo.progressive_mode || !progressionComplete(d->cinfo));
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        const JDIMENSION y = d->cinfo.output_scanline;
        JDIMENSION n;
        if (sink->rows) {
            n = jpeg_read_scanlines(&d->cinfo, sink->rows + y, d->cinfo.output_height - y);
        } else {
            n = jpeg_read_scanlines(&d->cinfo, sink->scratch, sink->scratchRows);
            sink->convert(sink->ctx, sink->scratch, y, n);
        }
        if (nothingToShow())
            return false;
        if (n == 0) {
            std::snprintf(d->err.message, sizeof d->err.message, "the file is truncated");
            return false;
        }
    }
    d->damaged = d->err.lostData || scansMissing;
    // What follows the last row (the end marker, trailing bytes, further
    // pictures such as a gain map) adds nothing.
    jpeg_abort_decompress(&d->cinfo);
    return true;
}

// A destination that grows a malloc'd buffer; freed by the Encoder's owner.
struct Destination {
    // First member for the same reason as in ErrorManager: the callbacks cast cinfo->dest back to
    // Destination.
    jpeg_destination_mgr pub;
    unsigned char* data;
    // Must be set to more than zero before encoding starts; it is the size of the first allocation
    // and the base for doubling.
    std::size_t capacity;
    std::size_t used;
};

// libjpeg calls this from jpeg_start_compress. A failed allocation goes through the error manager
// and so ends in runEncode returning false.
void destinationInit(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    if (!dest->data) {
        dest->data = static_cast<unsigned char*>(std::malloc(dest->capacity));
        if (!dest->data)
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    }
    dest->pub.next_output_byte = dest->data;
    dest->pub.free_in_buffer = dest->capacity;
}

// Called when the buffer is completely full, so writing resumes at the old capacity: 65536 bytes
// grow to 131072, with the second half free. If realloc fails, the old block is still held by
// dest->data and is freed with the Encoder.
boolean destinationGrow(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    const std::size_t grown = dest->capacity * 2;
    auto* bigger = static_cast<unsigned char*>(std::realloc(dest->data, grown));
    if (!bigger)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    dest->data = bigger;
    dest->pub.next_output_byte = bigger + dest->capacity;
    dest->pub.free_in_buffer = grown - dest->capacity;
    dest->capacity = grown;
    return TRUE;
}

// Called at the end of compression. Whatever is not free has been written, and used is the length
// that encode copies.
void destinationTerm(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->used = dest->capacity - dest->pub.free_in_buffer;
}

// Created zeroed, which leaves dest.data null until destinationInit and lets the deleter run even
// if compression was never set up.
struct Encoder {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    Destination dest;
};

// libjpeg does not own the output buffer, so it is freed separately from the compressor.
struct EncoderDelete {
    void operator()(Encoder* e) const
    {
        jpeg_destroy_compress(&e->cinfo);
        std::free(e->dest.data);
        delete e;
    }
};

// Borrows its bytes; the arrays in encode's payloads own them.
struct MarkerOut {
    int code;
    const JOCTET* data;
    unsigned int length;
};

// A plain struct of borrowed pointers, so that runEncode holds no C++ object a jump would skip. If
// rows is null, scratch and fill must be set.
struct EncodeJob {
    JDIMENSION width;
    JDIMENSION height;
    int components;
    J_COLOR_SPACE inSpace;
    int quality;
    bool fullChroma;
    // 1 means dots per inch; 0 means the two densities give just the shape of a pixel.
    UINT8 densityUnit;
    UINT16 densityX;
    UINT16 densityY;
    const MarkerOut* markers;
    std::size_t markerCount;
    // Either every row of the picture as it can be handed over...
    JSAMPARRAY rows;
    // ...or one scratch row that fill() prepares for each line.
    JSAMPROW scratch;
    void (*fill)(const void* ctx, JDIMENSION y, JSAMPROW out);
    const void* ctx;
};

// Runs a whole compression. On false the reason is in e->err.message; on true the file is in
// e->dest, with its length in used.
bool runEncode(Encoder* e, const EncodeJob* job)
{
    installErrorManager(e->err);
    e->cinfo.err = &e->err.pub;
    if (setjmp(e->err.jump))
        return false;
    jpeg_create_compress(&e->cinfo);
    // The destination is attached after jpeg_create_compress, because that call clears cinfo apart
    // from the error manager.
    e->dest.pub.init_destination = destinationInit;
    e->dest.pub.empty_output_buffer = destinationGrow;
    e->dest.pub.term_destination = destinationTerm;
    e->cinfo.dest = &e->dest.pub;

    e->cinfo.image_width = job->width;
    e->cinfo.image_height = job->height;
    e->cinfo.input_components = job->components;
    e->cinfo.in_color_space = job->inSpace;
    // The defaults depend on in_color_space, so that comes first. They also reset sampling, the
    // JFIF header and the density, so the settings below have to follow.
    jpeg_set_defaults(&e->cinfo);
    // TRUE limits the quantiser values to 255, which baseline decoders need at low qualities.
    jpeg_set_quality(&e->cinfo, job->quality, TRUE);
    // Colour pictures get half-resolution chroma by default; factors of 1 for the components keep
    // it at full size.
    if (job->fullChroma)
        for (int i = 0; i < e->cinfo.num_components; ++i)
            e->cinfo.comp_info[i].h_samp_factor = e->cinfo.comp_info[i].v_samp_factor = 1;
    e->cinfo.write_JFIF_header = TRUE;
    e->cinfo.density_unit = job->densityUnit;
    e->cinfo.X_density = job->densityX;
    e->cinfo.Y_density = job->densityY;

    jpeg_start_compress(&e->cinfo, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first row. They are
    // written in the order of the array, after the JFIF header.
    for (std::size_t i = 0; i < job->markerCount; ++i)
        jpeg_write_marker(&e->cinfo, job->markers[i].code, job->markers[i].data, job->markers[i].length);
    while (e->cinfo.next_scanline < e->cinfo.image_height) {
        if (job->rows) {
            jpeg_write_scanlines(&e->cinfo, job->rows + e->cinfo.next_scanline,
                                 e->cinfo.image_height - e->cinfo.next_scanline);
        } else {
            JSAMPROW row = job->scratch;
            // fill is asked for one row at a time, so the scratch row can be used again once it
            // has been written.
            job->fill(job->ctx, e->cinfo.next_scanline, row);
            jpeg_write_scanlines(&e->cinfo, &row, 1);
        }
    }
    jpeg_finish_compress(&e->cinfo);
    return true;
}

// ---------------------------------------------------------------------------
// Reading.

[[noreturn]] void failRead(const char* reason)
{
    throw ImagingError(QStringLiteral("The JPEG file cannot be read: %1.").arg(QString::fromLocal8Bit(reason)));
}

// Divides by 255 with rounding and without a division, for values up to 255 * 255. 65025 gives
// 65153 after the addition, then (65153 + 254) >> 8 = 255.
inline unsigned div255(unsigned v)
{
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// Describes the picture that cmykToRgb writes into; the image owning bits must outlive readPixels.
struct CmykTarget {
    uchar* bits;
    qsizetype bytesPerLine;
    JDIMENSION width;
    bool adobeInverted;
};

// Naive CMYK to RGB, as every viewer without colour management does. Adobe's
// writers store the channels inverted (255 = no ink) and say so in APP14.
void cmykToRgb(const void* ctx, JSAMPARRAY rows, JDIMENSION first, JDIMENSION count)
{
    const auto* t = static_cast<const CmykTarget*>(ctx);
    for (JDIMENSION r = 0; r < count; ++r) {
        const JSAMPLE* src = rows[r];
        uchar* dst = t->bits + qsizetype(first + r) * t->bytesPerLine;
        // Both branches compute light times light. Without ink, an inverted pixel holds 255
        // throughout and gives 255 * 255 / 255 = 255, which is white; a plain one holds 0 and is
        // turned round first.
        if (t->adobeInverted) {
            for (JDIMENSION x = 0; x < t->width; ++x, src += 4, dst += 3) {
                const unsigned k = src[3];
                dst[0] = uchar(div255(src[0] * k));
                dst[1] = uchar(div255(src[1] * k));
                dst[2] = uchar(div255(src[2] * k));
            }
        } else {
            for (JDIMENSION x = 0; x < t->width; ++x, src += 4, dst += 3) {
                const unsigned k = 255u - src[3];
                dst[0] = uchar(div255((255u - src[0]) * k));
                dst[1] = uchar(div255((255u - src[1]) * k));
                dst[2] = uchar(div255((255u - src[2]) * k));
            }
        }
    }
}

// Trailing zero bytes are dropped, then the text is read as UTF-8. Bytes that are not valid UTF-8
// are taken as Latin-1, which accepts any byte.
QString commentText(const QByteArray& bytes)
{
    QByteArray b = bytes;
    while (b.endsWith('\0'))
        b.chop(1);
    // Stateless makes a sequence cut off at the end count as an error at once, where the decoder
    // would otherwise wait for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(b);
    return utf8.hasError() ? QString::fromLatin1(b) : text;
}

struct IccChunk {
    int sequence;
    QByteArray data;
};

// Sorts the saved segments into the fields of meta. In the switch, continue means the segment was
// used or dropped on purpose, while break lets it reach otherMarkers, so unknown segments are
// kept.
void collectMetadata(const jpeg_decompress_struct& ci, Metadata& meta)
{
    std::vector<IccChunk> icc;
    const QByteArray& psSig = photoshopSignature();
    for (jpeg_saved_marker_ptr m = ci.marker_list; m; m = m->next) {
        const QByteArray data(reinterpret_cast<const char*>(m->data), qsizetype(m->data_length));
        switch (m->marker) {
        case JPEG_APP0:
            // JFIF is rewritten by the encoder; its extension holds a thumbnail of the old pixels.
            if (data.startsWith(QByteArrayLiteral("JFIF\0")) || data.startsWith(QByteArrayLiteral("JFXX\0")))
                continue;
            break;
        case JPEG_APP0 + 1:
            // Just the first five bytes are compared, so the sixth may have any value. A second
            // EXIF or XMP segment is not merged; it stays among the other markers.
            if (data.startsWith(kExifSignature.left(5)) && data.size() > 6 && meta.exif.isEmpty()) {
                meta.exif = data.mid(6);
                continue;
            }
            if (data.startsWith(kXmpSignature) && meta.xmp.isEmpty()) {
                meta.xmp = data.mid(kXmpSignature.size());
                continue;
            }
            break;
        case JPEG_APP0 + 2:
            if (data.startsWith(kIccSignature) && data.size() > 14) {
                // After the 12-byte signature come the chunk's number and the total count; the
                // profile data starts at byte 14. The total is not used.
                icc.push_back({uchar(data[12]), data.mid(14)});
                continue;
            }
            break;
        case JPEG_APP0 + 13:
            if (data.startsWith(psSig)) {
                // A block too large for one segment continues in the next ones.
                meta.photoshop += meta.photoshop.isEmpty() ? data : data.mid(psSig.size());
                continue;
            }
            break;
        case JPEG_APP0 + 14:
            if (data.startsWith(QByteArrayLiteral("Adobe")))
                continue; // describes the colour transform of this file only
            break;
        case JPEG_COM:
            meta.comments.append(commentText(data));
            continue;
        default:
            break;
        }
        meta.otherMarkers.append(JpegMarker{m->marker, data});
    }
    if (!icc.empty()) {
        // Chunks may be stored out of order, so they are joined by number. A stable sort leaves
        // chunks with equal numbers in file order.
        std::stable_sort(icc.begin(), icc.end(), [](const IccChunk& a, const IccChunk& b) { return a.sequence < b.sequence; });
        for (const auto& c : icc)
            meta.icc += c.data;
    }
    // Done after the loop, because the resources may be spread over several segments.
    if (!meta.photoshop.isEmpty())
        meta.iptc = iptcFromResources(meta.photoshop);
}

QString colourSpaceWord(J_COLOR_SPACE space)
{
    switch (space) {
    case JCS_GRAYSCALE: return QStringLiteral("Grey");
    case JCS_YCbCr: return QStringLiteral("YCbCr");
    case JCS_RGB: return QStringLiteral("RGB");
    case JCS_CMYK: return QStringLiteral("CMYK");
    case JCS_YCCK: return QStringLiteral("YCCK");
    default: return QString();
    }
}

// The JFIF density comes first, EXIF second. Needs p.metadata.exif to be filled already, so decode
// calls it after collectMetadata.
void readDensity(const jpeg_decompress_struct& ci, EncodingParams& p)
{
    if (ci.saw_JFIF_marker && ci.X_density > 0 && ci.Y_density > 0) {
        if (ci.density_unit == 1) {
            p.dpiX = ci.X_density;
            p.dpiY = ci.Y_density;
        } else if (ci.density_unit == 2) {
            // Unit 2 is dots per centimetre: 118 becomes 299.72 and is rounded to 300.
            p.dpiX = int(std::lround(ci.X_density * 2.54));
            p.dpiY = int(std::lround(ci.Y_density * 2.54));
        }
    }
    // Also reached when JFIF gives only a pixel shape (unit 0), since nothing has been set then.
    if (p.dpiX == 0 && p.dpiY == 0 && !p.metadata.exif.isEmpty()) {
        const ExifResolution r = exifResolution(p.metadata.exif);
        p.dpiX = r.dpiX;
        p.dpiY = r.dpiY;
    }
}

// Estimates the quality setting from the tables of the first two components, normally brightness
// and colour. Returns 0 when the first has no table, and decode then leaves jpegQuality as it was.
int quantTableQuality(const jpeg_decompress_struct& ci)
{
    const JQUANT_TBL* tables[2] = {nullptr, nullptr};
    for (int c = 0; c < std::min(ci.num_components, 2); ++c) {
        const int no = ci.comp_info[c].quant_tbl_no;
        if (no >= 0 && no < NUM_QUANT_TBLS)
            tables[c] = ci.quant_tbl_ptrs[no];
    }
    if (!tables[0])
        return 0;
    // If both components share one table it says nothing separate about colour, so it is passed
    // once.
    const bool chroma = tables[1] && tables[1] != tables[0];
    return estimateQuality(tables[0]->quantval, chroma ? tables[1]->quantval : nullptr);
}

constexpr JDIMENSION kCmykScratchRows = 16;

std::uint64_t roundUp(std::uint64_t v, std::uint64_t step)
{
    return step == 0 ? v : (v + step - 1) / step * step;
}

// A file whose picture comes in several scans (progressive, or components in
// scans of their own) is read whole before the first row comes out: libjpeg
// keeps every DCT coefficient of every component, at any output scale. One
// interleaved scan needs only a row of blocks at a time.
std::uint64_t coefficientBytes(const jpeg_decompress_struct& ci)
{
    if (!ci.progressive_mode && ci.comps_in_scan >= ci.num_components)
        return 0;
    std::uint64_t total = 0;
    for (int c = 0; c < ci.num_components; ++c) {
        const jpeg_component_info& comp = ci.comp_info[c];
        const std::uint64_t blocks = mulBytes(roundUp(comp.width_in_blocks, std::uint64_t(comp.h_samp_factor)),
                                              roundUp(comp.height_in_blocks, std::uint64_t(comp.v_samp_factor)));
        total = addBytes(total, mulBytes(blocks, DCTSIZE2 * sizeof(JCOEF)));
    }
    return total;
}

// The rows libjpeg and we keep while the picture streams out: a few rows of
// blocks per component for the inverse DCT, upsampling and colour conversion
// (generously counted), and the CMYK rows converted here.
std::uint64_t rowBufferBytes(const jpeg_decompress_struct& ci, bool cmyk)
{
    const std::uint64_t rowsOfSamples = std::uint64_t(ci.max_v_samp_factor) * DCTSIZE * 4;
    std::uint64_t total = mulBytes(mulBytes(ci.image_width, std::uint64_t(ci.num_components)), rowsOfSamples);
    if (cmyk)
        total = addBytes(total, mulBytes(ci.output_width, 4 * kCmykScratchRows));
    return total;
}

// ---------------------------------------------------------------------------
// Writing.

enum class RowKind { RgbToGrey, ArgbToRgb, ArgbToGrey, MonoToRgb, MonoToGrey, IndexedToRgb, IndexedToGrey };

// What fillRow needs for a row. The image is borrowed and must live until runEncode returns.
struct RowSource {
    const QImage* image;
    RowKind kind;
    int width;
    uchar lut[256][3]; // colour table of Mono and Indexed8 pictures
};

// Writes width bytes for the grey kinds and three times as many for the colour kinds; out must
// have room for that.
void fillRow(const void* ctx, JDIMENSION y, JSAMPROW out)
{
    const auto* s = static_cast<const RowSource*>(ctx);
    const uchar* in = s->image->constScanLine(int(y));
    const int w = s->width;
    switch (s->kind) {
    case RowKind::RgbToGrey:
        for (int x = 0; x < w; ++x)
            out[x] = in[3 * x];
        break;
    case RowKind::ArgbToRgb:
    case RowKind::ArgbToGrey: {
        // Transparent areas come out white, as on a page, rather than black.
        const auto* px = reinterpret_cast<const QRgb*>(in);
        const bool grey = s->kind == RowKind::ArgbToGrey;
        for (int x = 0; x < w; ++x) {
            const QRgb p = px[x];
            // For black at alpha 128, white is 255 * 127 = 32385, and div255 gives 127, a medium
            // grey.
            const unsigned a = qAlpha(p), white = 255u * (255u - a);
            if (grey) {
                out[x] = uchar(div255(qRed(p) * a + white));
            } else {
                out[3 * x] = uchar(div255(qRed(p) * a + white));
                out[3 * x + 1] = uchar(div255(qGreen(p) * a + white));
                out[3 * x + 2] = uchar(div255(qBlue(p) * a + white));
            }
        }
        break;
    }
    case RowKind::MonoToRgb:
    case RowKind::MonoToGrey:
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel is the highest bit of the byte.
            const int bit = (in[x >> 3] >> (7 - (x & 7))) & 1;
            if (s->kind == RowKind::MonoToGrey) {
                out[x] = s->lut[bit][0];
            } else {
                std::memcpy(out + 3 * x, s->lut[bit], 3);
            }
        }
        break;
    case RowKind::IndexedToRgb:
        for (int x = 0; x < w; ++x)
            std::memcpy(out + 3 * x, s->lut[in[x]], 3);
        break;
    case RowKind::IndexedToGrey:
        for (int x = 0; x < w; ++x)
            out[x] = s->lut[in[x]][0];
        break;
    }
}

// Handles RGB888 and, in the other branch, 32-bit pixels; callers must not pass another format.
// The alpha of a pixel is ignored, since blending over white keeps equal channels equal.
bool rowsAreGrey(const QImage& img)
{
    const int w = img.width();
    for (int y = 0; y < img.height(); ++y) {
        const uchar* p = img.constScanLine(y);
        if (img.format() == QImage::Format_RGB888) {
            for (int x = 0; x < w; ++x, p += 3)
                if (p[0] != p[1] || p[1] != p[2])
                    return false;
        } else {
            const auto* q = reinterpret_cast<const QRgb*>(p);
            for (int x = 0; x < w; ++x)
                if (qRed(q[x]) != qGreen(q[x]) || qGreen(q[x]) != qBlue(q[x]))
                    return false;
        }
    }
    return true;
}

// Fills the lookup table from the colour table; true when every entry is grey.
bool fillLut(const QImage& img, RowSource& src)
{
    const QList<QRgb> table = img.colorTable();
    bool grey = true;
    for (int i = 0; i < 256; ++i) {
        // The table is filled to 256 entries, so that any index byte finds a colour; indices
        // beyond the colour table become black. A Mono picture lacking entries falls back to black
        // for 0 and white for 1.
        QRgb c;
        if (i < table.size())
            c = table[i];
        else if (img.format() == QImage::Format_Mono && table.size() < 2)
            c = i == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        else
            c = qRgb(0, 0, 0);
        // Palette entries with alpha are shown over white as well.
        const unsigned a = qAlpha(c), white = 255u * (255u - a);
        src.lut[i][0] = uchar(div255(qRed(c) * a + white));
        src.lut[i][1] = uchar(div255(qGreen(c) * a + white));
        src.lut[i][2] = uchar(div255(qBlue(c) * a + white));
        if (i < table.size() && (src.lut[i][0] != src.lut[i][1] || src.lut[i][1] != src.lut[i][2]))
            grey = false;
    }
    return grey;
}

// Adds to both lists together, since encode pairs them by index.
void addSegments(std::vector<QByteArray>& store, std::vector<int>& codes, int code, const QByteArray& payload)
{
    store.push_back(payload);
    codes.push_back(code);
}

} // namespace

// The start marker FF D8 must be followed by the first byte of another marker.
bool probe(Span file)
{
    return file.size >= 3 && file.data[0] == 0xFF && file.data[1] == 0xD8 && file.data[2] == 0xFF;
}

namespace {

// The smallest scale M/8 whose output is at least `want` on both axes; 8
// (the full size) when no smaller one is.
unsigned scaleEighths(const jpeg_decompress_struct& ci, QSize want)
{
    if (want.width() <= 0 || want.height() <= 0)
        return 8;
    for (unsigned m = 1; m < 8; ++m) {
        const std::uint64_t w = (std::uint64_t(ci.image_width) * m + 7) / 8;
        const std::uint64_t h = (std::uint64_t(ci.image_height) * m + 7) / 8;
        if (w >= std::uint64_t(want.width()) && h >= std::uint64_t(want.height()))
            // libjpeg-turbo has vector code for the reduced transforms of 1/4
            // and 1/2 only: 3/8 decodes slower than 4/8, 7/8 slower than the
            // full size (bench_decode_size), and the larger one loses nothing.
            return m == 3 || m == 7 ? m + 1 : m;
    }
    return 8;
}

void decodeWith(Span file, DecodedPicture& out, bool headerOnly, const SizeHint* hint)
{
    std::unique_ptr<Decoder, DecoderDelete> d(new Decoder{});
    if (!readHeader(d.get(), file.data, file.size))
        failRead(d->err.message);
    const jpeg_decompress_struct& ci = d->cinfo;
    checkDimensions(ci.image_width, ci.image_height, "JPEG");

    EncodingParams& p = out.params;
    p.width = int(ci.image_width);
    p.height = int(ci.image_height);
    p.bitsPerSample = 8;
    p.samplesPerPixel = ci.num_components;
    p.progressive = ci.progressive_mode;
    QStringList words;
    if (const QString w = colourSpaceWord(ci.jpeg_color_space); !w.isEmpty())
        words << w;
    if (ci.progressive_mode)
        words << QStringLiteral("Progressive");
    p.typeDetail = words.join(QLatin1Char(' '));
    if (const int q = quantTableQuality(ci); q > 0)
        p.jpegQuality = q;
    collectMetadata(ci, p.metadata);
    readDensity(ci, p);
    if (headerOnly)
        return;

    const bool cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
    if (!cmyk && ci.jpeg_color_space != JCS_GRAYSCALE && ci.jpeg_color_space != JCS_YCbCr
        && ci.jpeg_color_space != JCS_RGB)
        failRead("its colour space is not supported");
    d->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGB;
    if (hint) {
        d->cinfo.scale_num = scaleEighths(ci, (*hint)(p));
        d->cinfo.scale_denom = 8;
    }
    if (!computeOutputSize(d.get()))
        failRead(d->err.message);
    const JDIMENSION outW = ci.output_width, outH = ci.output_height;

    // Everything this picture holds at once, before any of it is allocated.
    const std::uint64_t pictureNeed = pictureBytes(outW, outH, 3);
    const std::uint64_t decoderNeed = addBytes(coefficientBytes(ci), rowBufferBytes(ci, cmyk));
    const std::uint64_t budget = checkMemory(addBytes(pictureNeed, decoderNeed), "JPEG");
    // libjpeg's own pools stay within what is left, should our estimate miss one.
    const std::uint64_t rest = budget - pictureNeed;
    d->cinfo.mem->max_memory_to_use = long(std::min<std::uint64_t>(rest, std::uint64_t(LONG_MAX)));

    QImage image = raster::newImage(int(outW), int(outH), QImage::Format_RGB888, "JPEG");
    uchar* bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();

    PixelSink sink{};
    std::vector<JSAMPROW> rows;
    std::vector<JSAMPLE> scratch;
    std::vector<JSAMPROW> scratchRows;
    CmykTarget target{bits, bpl, outW, bool(ci.saw_Adobe_marker)};
    if (cmyk) {
        scratch.resize(checkedMul(checkedMul(outW, 4), kCmykScratchRows));
        for (JDIMENSION r = 0; r < kCmykScratchRows; ++r)
            scratchRows.push_back(scratch.data() + std::size_t(r) * outW * 4);
        sink.scratch = scratchRows.data();
        sink.scratchRows = kCmykScratchRows;
        sink.convert = cmykToRgb;
        sink.ctx = &target;
    } else {
        rows.resize(std::size_t(outH));
        for (JDIMENSION y = 0; y < outH; ++y)
            rows[std::size_t(y)] = bits + qsizetype(y) * bpl;
        sink.rows = rows.data();
    }
    if (!readPixels(d.get(), &sink)) {
        if (d->err.pub.msg_code == JERR_NO_BACKING_STORE)
            checkMemory(std::numeric_limits<std::uint64_t>::max(), "JPEG");
        failRead(d->err.message);
    }
    out.image = std::move(image);
    out.damaged = d->damaged;
    if (outW != ci.image_width || outH != ci.image_height)
        out.fullSize = QSize(p.width, p.height);
}

} // namespace

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    decodeWith(file, out, headerOnly, nullptr);
}

void decodeReduced(Span file, DecodedPicture& out, const SizeHint& hint)
{
    decodeWith(file, out, false, &hint);
}

// Picks the row source from the layout of the picture, builds the marker segments, then compresses
// into memory. Failures are reported as ImagingError.
QByteArray encode(const QImage& input, const EncodingParams& params)
{
    QImage converted;
    const QImage* picture = &codecs::inEncoderLayout(input, converted);
    const int w = picture->width(), h = picture->height();
    if (w <= 0 || h <= 0)
        throw ImagingError(QStringLiteral("There is no picture to write."));
    if (w > kMaxJpegDimension || h > kMaxJpegDimension)
        throw ImagingError(QStringLiteral("A JPEG file cannot hold a picture of %1 x %2 pixels (at most %3 on each side).")
                               .arg(w).arg(h).arg(kMaxJpegDimension));

    // On the heap because of its lookup table, and zeroed. The colour RGB888 path does not use it,
    // as its rows are passed on directly.
    auto source = std::make_unique<RowSource>();
    source->image = picture;
    source->width = w;
    // A depth of one sample per pixel asks for grey or palette output; JPEG has
    // no palettes, so a grey picture is written as grey and anything else in colour.
    const bool wantsFewColours = params.paletteColors() > 0;
    bool grey = false;
    std::vector<JSAMPROW> rows;
    switch (picture->format()) {
    case QImage::Format_RGB888:
        // The pixels are scanned only if few colours are wanted, so a grey-looking RGB picture is
        // otherwise written in colour.
        grey = wantsFewColours && rowsAreGrey(*picture);
        if (grey) {
            source->kind = RowKind::RgbToGrey;
        } else {
            rows.resize(std::size_t(h));
            // The cast is there because libjpeg's row type is not const; compression just reads
            // the rows.
            for (int y = 0; y < h; ++y)
                rows[std::size_t(y)] = const_cast<uchar*>(picture->constScanLine(y));
        }
        break;
    case QImage::Format_ARGB32:
        grey = wantsFewColours && rowsAreGrey(*picture);
        source->kind = grey ? RowKind::ArgbToGrey : RowKind::ArgbToRgb;
        break;
    case QImage::Format_Mono:
        // For pictures with a colour table the table alone decides, whatever depth the parameters
        // ask for.
        grey = fillLut(*picture, *source);
        source->kind = grey ? RowKind::MonoToGrey : RowKind::MonoToRgb;
        break;
    default: // Indexed8
        grey = fillLut(*picture, *source);
        source->kind = grey ? RowKind::IndexedToGrey : RowKind::IndexedToRgb;
        break;
    }

    // Marker segments, in the order readers expect: JFIF (written by libjpeg),
    // EXIF, XMP, ICC, Photoshop/IPTC, the other APPn, then comments.
    const Metadata& meta = params.metadata;
    std::vector<QByteArray> payloads;
    std::vector<int> codes;
    if (!meta.exif.isEmpty()) {
        // The block may come with or without the signature; it is stripped here, so that it is not
        // written twice.
        const QByteArray block = meta.exif.startsWith(kExifSignature) ? meta.exif.mid(kExifSignature.size()) : meta.exif;
        const QByteArray fitted = exifForJpegSegment(exifForNewPixels(block, w, h));
        if (!fitted.isEmpty())
            addSegments(payloads, codes, JPEG_APP0 + 1, kExifSignature + fitted);
    }
    if (!meta.xmp.isEmpty()) {
        // A packet too long for one segment is left out, not split.
        const QByteArray xmp = kXmpSignature + meta.xmp;
        if (xmp.size() <= kMaxSegment)
            addSegments(payloads, codes, JPEG_APP0 + 1, xmp);
    }
    if (!meta.icc.isEmpty()) {
        // Each segment gives 14 bytes to the signature, number and count, leaving 65519. A profile
        // of 100000 bytes takes two segments, with 65519 and 34481 bytes.
        constexpr qsizetype chunk = kMaxSegment - 14;
        const qsizetype count = (meta.icc.size() + chunk - 1) / chunk;
        // Number and count are single bytes, so a profile needing more than 255 segments is left
        // out. Numbering starts at 1.
        if (count <= 255) {
            for (qsizetype i = 0; i < count; ++i) {
                QByteArray seg = kIccSignature;
                seg.append(char(i + 1)).append(char(count)).append(meta.icc.mid(i * chunk, chunk));
                addSegments(payloads, codes, JPEG_APP0 + 2, seg);
            }
        }
    }
    if (!meta.photoshop.isEmpty() || !meta.iptc.isEmpty()) {
        const QByteArray& sig = photoshopSignature();
        // The signature is cut off here and put in front of every piece instead, which is the form
        // collectMetadata joins again.
        const QByteArray resources = resourcesWithIptc(meta.photoshop, meta.iptc).mid(sig.size());
        const qsizetype chunk = kMaxSegment - sig.size();
        for (qsizetype at = 0; at < resources.size(); at += chunk)
            addSegments(payloads, codes, JPEG_APP0 + 13, sig + resources.mid(at, chunk));
    }
    for (const JpegMarker& m : meta.otherMarkers) {
        const bool app = m.marker >= JPEG_APP0 && m.marker <= JPEG_APP0 + 15;
        // The multi-picture index points at pictures after the end of this
        // one, which are not written; kept, it would point into nothing.
        const bool mpf = m.marker == JPEG_APP0 + 2 && m.data.startsWith(QByteArrayLiteral("MPF\0"));
        if ((app || m.marker == JPEG_COM) && !mpf && m.data.size() <= kMaxSegment)
            addSegments(payloads, codes, m.marker, m.data);
    }
    for (const QString& c : meta.comments)
        addSegments(payloads, codes, JPEG_COM, c.toUtf8().left(kMaxSegment));

    // These entries point into payloads, which must therefore stay alive and unchanged until
    // runEncode returns.
    std::vector<MarkerOut> markers;
    markers.reserve(payloads.size());
    for (std::size_t i = 0; i < payloads.size(); ++i)
        markers.push_back({codes[i], reinterpret_cast<const JOCTET*>(payloads[i].constData()),
                           static_cast<unsigned int>(payloads[i].size())});

    const int quality = std::clamp(params.jpegQuality, 1, 100);
    // Large enough for a colour row; a grey row uses the first third.
    std::vector<JSAMPLE> scratch(checkedMul(std::size_t(w), 3));
    EncodeJob job{};
    job.width = JDIMENSION(w);
    job.height = JDIMENSION(h);
    job.components = grey ? 1 : 3;
    // Rows that come straight from an RGB888 picture are declared as JCS_EXT_RGB, rows prepared by
    // fillRow as JCS_RGB; both are red, green, blue.
    job.inSpace = grey ? JCS_GRAYSCALE : (rows.empty() ? JCS_RGB : JCS_EXT_RGB);
    job.quality = quality;
    // Chroma at half resolution is invisible in photos at ordinary qualities;
    // from 90 up the user asks for fidelity, and fine coloured detail shows.
    job.fullChroma = quality >= 90;
    // If only one direction is given, it serves for both. JFIF stores densities in 16 bits, hence
    // the limit of 65535 below.
    const int dpiX = params.dpiX > 0 ? params.dpiX : params.dpiY;
    const int dpiY = params.dpiY > 0 ? params.dpiY : params.dpiX;
    if (dpiX > 0) {
        job.densityUnit = 1;
        job.densityX = UINT16(std::min(dpiX, 65535));
        job.densityY = UINT16(std::min(dpiY, 65535));
    } else {
        job.densityUnit = 0;
        job.densityX = job.densityY = 1;
    }
    job.markers = markers.data();
    job.markerCount = markers.size();
    // An empty list means fillRow has to prepare the rows. As h is above zero, the list is
    // non-empty whenever the direct path was chosen.
    job.rows = rows.empty() ? nullptr : rows.data();
    job.scratch = scratch.data();
    job.fill = fillRow;
    job.ctx = source.get();

    std::unique_ptr<Encoder, EncoderDelete> e(new Encoder{});
    // Photos at ordinary qualities compress to well under a byte per pixel.
    e->dest.capacity = std::max<std::size_t>(65536, std::size_t(w) * std::size_t(h) / 2);
    if (!runEncode(e.get(), &job))
        throw ImagingError(QStringLiteral("The JPEG file cannot be written: %1.").arg(QString::fromLocal8Bit(e->err.message)));
    // Makes a copy, because the buffer is freed together with e on return.
    return QByteArray(reinterpret_cast<const char*>(e->dest.data), qsizetype(e->dest.used));
}

} // namespace imaging::jpeg
