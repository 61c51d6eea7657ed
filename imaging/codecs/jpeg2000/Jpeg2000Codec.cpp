#include "Jpeg2000Codec.h"

#include "Jp2Boxes.h"
#include "imaging/codecs/RasterSupport.h"
#include "imaging/Limits.h"
#include "imaging/Quantize.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace imaging::jpeg2000 {

namespace {

constexpr unsigned char kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
// SOC followed by SIZ: every code stream starts so.
constexpr unsigned char kJ2kSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// OpenJPEG talks through callbacks; we keep its first error for the message
// and drop its warnings and chatter.
struct Messages {
    std::string error;
};

void quiet(const char*, void*) {}

void keepError(const char* msg, void* data)
{
    auto* m = static_cast<Messages*>(data);
    if (m->error.empty() && msg) {
        m->error = msg;
        while (!m->error.empty() && (m->error.back() == '\n' || m->error.back() == ' '))
            m->error.pop_back();
    }
}

// The codec keeps a pointer to messages, so messages must outlive it. Callers declare it before
// the codec, which makes it the later of the two to be destroyed.
void silence(opj_codec_t* codec, Messages& messages)
{
    opj_set_info_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_error_handler(codec, keepError, &messages);
}

// Adds OpenJPEG's own first error, if there was one, behind the name of the step that failed.
[[noreturn]] void fail(const char* what, const Messages& messages)
{
    QString text = QStringLiteral("The JPEG 2000 file is damaged (%1).").arg(QLatin1String(what));
    if (!messages.error.empty())
        text += QStringLiteral(" ") + QString::fromStdString(messages.error);
    throw ImagingError(text);
}

// A read stream over the file in memory.
struct MemoryReader {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos = 0;
};

OPJ_SIZE_T readFn(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* r = static_cast<MemoryReader*>(user);
    // OpenJPEG takes (OPJ_SIZE_T)-1 as the end of the stream; a count of 0 would not say that.
    if (r->pos >= r->size)
        return OPJ_SIZE_T(-1);
    const std::size_t n = std::min<std::size_t>(bytes, r->size - r->pos);
    std::memcpy(buffer, r->data + r->pos, n);
    r->pos += n;
    return n;
}

// Moves in either direction, stops at the ends of the data and reports the distance really
// covered. With 100 bytes and pos 90, a skip of 20 returns 10 and leaves pos at 100.
OPJ_OFF_T skipFn(OPJ_OFF_T bytes, void* user)
{
    auto* r = static_cast<MemoryReader*>(user);
    if (bytes < 0) {
        const std::size_t back = std::min<std::size_t>(std::size_t(-bytes), r->pos);
        r->pos -= back;
        return -OPJ_OFF_T(back);
    }
    const std::size_t n = std::min<std::size_t>(std::size_t(bytes), r->size - r->pos);
    r->pos += n;
    return OPJ_OFF_T(n);
}

OPJ_BOOL seekFn(OPJ_OFF_T pos, void* user)
{
    auto* r = static_cast<MemoryReader*>(user);
    // A position equal to the size is allowed: it is the end of the data, where the next read
    // reports the end of the stream.
    if (pos < 0 || std::uint64_t(pos) > r->size)
        return OPJ_FALSE;
    r->pos = std::size_t(pos);
    return OPJ_TRUE;
}

// The stream only borrows the reader: no free function is given, and the reader has to stay alive
// and in place as long as the stream does. decode declares it first for that reason.
StreamPtr makeReadStream(MemoryReader& reader)
{
    StreamPtr stream(opj_stream_create(64 * 1024, OPJ_TRUE));
    if (!stream)
        throw ImagingError(QStringLiteral("Not enough memory to read the JPEG 2000 file."));
    opj_stream_set_user_data(stream.get(), &reader, nullptr);
    opj_stream_set_user_data_length(stream.get(), reader.size);
    opj_stream_set_read_function(stream.get(), readFn);
    opj_stream_set_skip_function(stream.get(), skipFn);
    opj_stream_set_seek_function(stream.get(), seekFn);
    return stream;
}

// A write stream that grows a byte array.
struct MemoryWriter {
    QByteArray bytes;
    std::size_t pos = 0;
};

OPJ_SIZE_T writeFn(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* w = static_cast<MemoryWriter*>(user);
    // The write position may lie inside the bytes already written, since the library seeks back to
    // fill in lengths. Such a write replaces bytes, and the array grows only by what reaches past
    // its end: with 20 bytes, 8 written at 4 change bytes 4 to 11.
    const std::size_t end = w->pos + n;
    if (end > std::size_t(w->bytes.size()))
        w->bytes.resize(qsizetype(end));
    std::memcpy(w->bytes.data() + w->pos, buffer, n);
    w->pos = end;
    return n;
}

OPJ_OFF_T writeSkipFn(OPJ_OFF_T n, void* user)
{
    auto* w = static_cast<MemoryWriter*>(user);
    // A skip to before the start is refused and leaves the position as it was.
    if (n < 0 && std::size_t(-n) > w->pos)
        return -1;
    w->pos = std::size_t(OPJ_OFF_T(w->pos) + n);
    // Growing here as well keeps pos within the array, so writeFn can copy to it without a gap.
    if (w->pos > std::size_t(w->bytes.size()))
        w->bytes.resize(qsizetype(w->pos));
    return n;
}

OPJ_BOOL writeSeekFn(OPJ_OFF_T pos, void* user)
{
    auto* w = static_cast<MemoryWriter*>(user);
    if (pos < 0)
        return OPJ_FALSE;
    w->pos = std::size_t(pos);
    if (w->pos > std::size_t(w->bytes.size()))
        w->bytes.resize(qsizetype(w->pos));
    return OPJ_TRUE;
}

bool startsWith(Span file, const unsigned char* sig, std::size_t n)
{
    // The length is compared first, so a file shorter than the signature is never read past its
    // end.
    return file.size >= n && std::memcmp(file.data, sig, n) == 0;
}

// One component's samples brought to 0..255, whatever its precision and sign,
// scaled with rounding so that the full range of any depth reaches white and
// deeper samples (a 16-bit palette, 12-bit grey) keep their nearest level.
struct Plane {
    long long offset = 0; // 2^(prec-1) for signed data
    int prec = 8;

    explicit Plane(const opj_image_comp_t* c)
    {
        prec = int(std::clamp<OPJ_UINT32>(c->prec, 1, 31));
        offset = c->sgnd ? (1LL << (prec - 1)) : 0;
    }
    int value(OPJ_INT32 v) const
    {
        const long long top = (1LL << prec) - 1;
        const long long x = std::clamp<long long>((long long)v + offset, 0, top);
        if (prec == 8)
            return int(x);
        return int((x * 255 + top / 2) / top);
    }
};

// The output picture's grid: the sample grid of its finest component. A
// writer may subsample every component (the reference grid is then larger
// than the picture), or only the chroma ones.
// Decoded at a lower resolution level (reduce > 0), every component and so
// the grid shrink by 2^reduce on each axis.
struct Grid {
    OPJ_UINT32 dx = 1, dy = 1;
    OPJ_UINT32 x0 = 0, y0 = 0; // in grid units
    std::int64_t width = 0, height = 0;
};

// Rounds up, as the standard does for component sizes: ceilDiv(5, 2) is 3. The sum is taken in 64
// bits because a can be close to the 32-bit limit; b must not be 0.
OPJ_UINT32 ceilDiv(OPJ_UINT32 a, OPJ_UINT32 b)
{
    return OPJ_UINT32((std::uint64_t(a) + b - 1) / b);
}

Grid gridOf(const opj_image_t* image, OPJ_UINT32 reduce = 0)
{
    Grid g;
    g.dx = g.dy = 0;
    const OPJ_UINT32 n = std::min<OPJ_UINT32>(image->numcomps, 4);
    for (OPJ_UINT32 i = 0; i < n; ++i) {
        const OPJ_UINT32 dx = std::max<OPJ_UINT32>(image->comps[i].dx, 1), dy = std::max<OPJ_UINT32>(image->comps[i].dy, 1);
        g.dx = g.dx ? std::min(g.dx, dx) : dx;
        g.dy = g.dy ? std::min(g.dy, dy) : dy;
    }
    g.dx = std::max<OPJ_UINT32>(g.dx, 1);
    g.dy = std::max<OPJ_UINT32>(g.dy, 1);
    const OPJ_UINT32 level = OPJ_UINT32(1) << reduce;
    g.x0 = ceilDiv(ceilDiv(image->x0, g.dx), level);
    g.y0 = ceilDiv(ceilDiv(image->y0, g.dy), level);
    g.width = std::int64_t(ceilDiv(ceilDiv(image->x1, g.dx), level)) - g.x0;
    g.height = std::int64_t(ceilDiv(ceilDiv(image->y1, g.dy), level)) - g.y0;
    return g;
}

// The samples of a component decoded at 2^reduce times less on each axis.
std::uint64_t samplesAt(const opj_image_comp_t& c, OPJ_UINT32 reduce)
{
    const OPJ_UINT32 level = OPJ_UINT32(1) << reduce;
    return std::uint64_t(ceilDiv(c.w, level)) * ceilDiv(c.h, level);
}

// Sample index in a component of every output column (or row), so the inner
// loop only looks up.
std::vector<OPJ_UINT32> sampleIndex(OPJ_UINT32 gridOrigin, OPJ_UINT32 count, OPJ_UINT32 gridStep, OPJ_UINT32 step,
                                    OPJ_UINT32 compOrigin, OPJ_UINT32 compCount)
{
    std::vector<OPJ_UINT32> idx(count);
    const OPJ_UINT32 s = std::max<OPJ_UINT32>(step, 1);
    for (OPJ_UINT32 i = 0; i < count; ++i) {
        // Goes from the output column to the reference grid and on to the component's own samples.
        // With grid step 1 and component step 2, columns 4 and 5 both give 2, so a subsampled
        // plane is shown by repeating its samples.
        const std::uint64_t at = (std::uint64_t(gridOrigin) + i) * gridStep / s;
        std::int64_t k = std::int64_t(at) - std::int64_t(compOrigin);
        // Columns beyond the component's edge repeat its first or last sample. compCount must be
        // at least 1, or the bounds of the clamp would cross.
        k = std::clamp<std::int64_t>(k, 0, std::int64_t(compCount) - 1);
        idx[i] = OPJ_UINT32(k);
    }
    return idx;
}

int clamp255(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

QImage toQImage(const opj_image_t* image, OPJ_UINT32 reduce, bool& hasAlphaOut)
{
    const Grid grid = gridOf(image, reduce);
    const auto width = OPJ_UINT32(grid.width);
    const auto height = OPJ_UINT32(grid.height);
    const OPJ_UINT32 n = image->numcomps;

    // Which components carry colour and which one is alpha.
    int alphaIndex = -1;
    for (OPJ_UINT32 i = 0; i < n; ++i)
        if (image->comps[i].alpha && alphaIndex < 0)
            alphaIndex = int(i);
    std::vector<int> colour;
    for (OPJ_UINT32 i = 0; i < n && colour.size() < 4; ++i)
        if (int(i) != alphaIndex)
            colour.push_back(int(i));
    const bool cmyk = image->color_space == OPJ_CLRSPC_CMYK && colour.size() >= 4;
    if (!cmyk && colour.size() > 3)
        colour.resize(3);
    // Without a channel definition (a bare code stream), the component after
    // grey or RGB is alpha, as every writer puts it there.
    if (alphaIndex < 0 && !cmyk && (n == 2 || n == 4)) {
        alphaIndex = int(n - 1);
        colour.resize(n == 2 ? 1 : 3);
    }
    if (colour.size() == 2) // two colour planes and no alpha: show the first as grey
        colour.resize(1);
    for (int c : colour)
        if (!image->comps[c].data)
            throw ImagingError(QStringLiteral("The JPEG 2000 file is damaged (a component has no data)."));
    if (alphaIndex >= 0 && !image->comps[alphaIndex].data)
        alphaIndex = -1;

    const bool hasAlpha = alphaIndex >= 0;
    hasAlphaOut = hasAlpha;
    const bool mono = !hasAlpha && colour.size() == 1 && image->comps[colour[0]].prec == 1;
    const bool ycc = (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC)
                     && colour.size() == 3;

    QImage out = raster::newImage(int(width), int(height),
                                  mono ? QImage::Format_Mono : (hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB888),
                                  "JPEG 2000");
    if (mono)
        out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});

    struct Source {
        Plane plane;
        std::vector<OPJ_UINT32> cols;
        std::vector<OPJ_UINT32> rows;
        const opj_image_comp_t* comp;
    };
    std::vector<int> planes = colour;
    if (hasAlpha)
        planes.push_back(alphaIndex);
    std::vector<Source> src;
    for (int c : planes) {
        const opj_image_comp_t* comp = &image->comps[c];
        if (comp->w == 0 || comp->h == 0)
            throw ImagingError(QStringLiteral("The JPEG 2000 file is damaged (an empty component)."));
        src.push_back({Plane(comp), sampleIndex(grid.x0, width, grid.dx, comp->dx, comp->x0, comp->w),
                       sampleIndex(grid.y0, height, grid.dy, comp->dy, comp->y0, comp->h), comp});
    }

    std::vector<int> v(src.size());
    for (OPJ_UINT32 y = 0; y < height; ++y) {
        std::vector<const OPJ_INT32*> rows(src.size());
        for (std::size_t k = 0; k < src.size(); ++k)
            rows[k] = src[k].comp->data + std::size_t(src[k].rows[y]) * src[k].comp->w;
        uchar* line = out.scanLine(int(y));
        if (mono) {
            std::memset(line, 0, std::size_t(out.bytesPerLine()));
            for (OPJ_UINT32 x = 0; x < width; ++x)
                if (src[0].plane.value(rows[0][src[0].cols[x]]) >= 128)
                    line[x >> 3] |= uchar(0x80 >> (x & 7));
            continue;
        }
        for (OPJ_UINT32 x = 0; x < width; ++x) {
            for (std::size_t k = 0; k < src.size(); ++k)
                v[k] = src[k].plane.value(rows[k][src[k].cols[x]]);
            int r, g, b;
            if (colour.size() == 1) {
                r = g = b = v[0];
            } else if (cmyk) {
                r = (255 - v[0]) * (255 - v[3]) / 255;
                g = (255 - v[1]) * (255 - v[3]) / 255;
                b = (255 - v[2]) * (255 - v[3]) / 255;
            } else if (ycc) {
                // sYCC to RGB, fixed point with 16 fractional bits.
                const int Y = v[0], cb = v[1] - 128, cr = v[2] - 128;
                r = clamp255(Y + ((91881 * cr + 32768) >> 16));
                g = clamp255(Y - ((22554 * cb + 46802 * cr - 32768) >> 16));
                b = clamp255(Y + ((116130 * cb + 32768) >> 16));
            } else {
                r = v[0];
                g = v[1];
                b = v[2];
            }
            if (hasAlpha) {
                reinterpret_cast<QRgb*>(line)[x] = qRgba(r, g, b, v.back());
            } else {
                line[3 * x] = uchar(r);
                line[3 * x + 1] = uchar(g);
                line[3 * x + 2] = uchar(b);
            }
        }
    }
    return out;
}

} // namespace

bool probeJp2(Span file)
{
    return startsWith(file, kJp2Signature, sizeof kJp2Signature);
}

bool probeJ2k(Span file)
{
    return startsWith(file, kJ2kSignature, sizeof kJ2kSignature);
}

namespace {

void decodeWith(Span file, DecodedPicture& out, bool headerOnly, const SizeHint* hint)
{
    const bool jp2 = probeJp2(file);
    if (!jp2 && !probeJ2k(file))
        throw ImagingError(QStringLiteral("The file is not a JPEG 2000 picture."));

    Messages messages;
    CodecPtr codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec)
        throw ImagingError(QStringLiteral("Not enough memory to read the JPEG 2000 file."));
    silence(codec.get(), messages);
    opj_dparameters_t dparams;
    opj_set_default_decoder_parameters(&dparams);
    if (!opj_setup_decoder(codec.get(), &dparams))
        fail("decoder set-up", messages);

    MemoryReader reader{file.data, file.size};
    StreamPtr stream = makeReadStream(reader);
    opj_image_t* rawImage = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &rawImage))
        fail("header", messages);
    ImagePtr image(rawImage);
    if (image->numcomps == 0 || image->x1 <= image->x0 || image->y1 <= image->y0)
        throw ImagingError(QStringLiteral("The JPEG 2000 file has no picture."));
    const Grid grid = gridOf(image.get());
    const std::int64_t width = grid.width, height = grid.height;
    checkDimensions(width, height, "JPEG 2000");

    Jp2Extras extras;
    if (jp2)
        extras = readJp2Boxes(file);

    EncodingParams& p = out.params;
    p.width = int(width);
    p.height = int(height);
    p.dpiX = extras.dpiX;
    p.dpiY = extras.dpiY;
    const OPJ_UINT32 prec = image->comps[0].prec;
    p.bitsPerSample = int(std::clamp<OPJ_UINT32>(prec, 1, 16));
    p.samplesPerPixel = int(std::min<OPJ_UINT32>(image->numcomps, 4));
    p.metadata.xmp = extras.xmp;
    p.metadata.exif = extras.exif;
    p.metadata.iptc = extras.iptc;
    p.metadata.icc = extras.icc;

    QStringList detail;
    // What the code stream allows: the levels of resolution that can be left
    // out, and the samples of one tile, which the decoder of a tiled picture
    // keeps beside the whole.
    OPJ_UINT32 levels = 1;
    std::uint64_t tileSamples = 0;
    if (opj_codestream_info_v2_t* info = opj_get_cstr_info(codec.get())) {
        if (const opj_tccp_info_t* tccp = info->m_default_tile_info.tccp_info) {
            detail << (tccp[0].qmfbid == 1 ? QStringLiteral("Lossless") : QStringLiteral("Lossy"));
            levels = tccp[0].numresolutions;
            for (OPJ_UINT32 i = 1; i < info->nbcomps; ++i)
                levels = std::min(levels, tccp[i].numresolutions);
        }
        // A picture of one tile is decoded straight into the picture's buffers.
        if (std::uint64_t(info->tw) * info->th > 1)
            tileSamples = std::uint64_t(info->tdx) * info->tdy;
        opj_destroy_cstr_info(&info);
    }
    if (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC)
        detail << QStringLiteral("YCC");
    else if (image->color_space == OPJ_CLRSPC_CMYK)
        detail << QStringLiteral("CMYK");
    p.typeDetail = detail.join(QLatin1Char(' '));
    if (headerOnly) {
        return;
    }

    // With a size hint, the lowest resolution level still at least as large
    // as asked for: each level left out halves both sides.
    OPJ_UINT32 reduce = 0;
    if (hint) {
        const QSize want = (*hint)(p);
        if (want.width() > 0 && want.height() > 0)
            while (reduce + 1 < levels && reduce + 1 < 31) {
                const Grid smaller = gridOf(image.get(), reduce + 1);
                if (smaller.width < want.width() || smaller.height < want.height())
                    break;
                ++reduce;
            }
    }
    if (reduce > 0 && !opj_set_decoded_resolution_factor(codec.get(), reduce))
        fail("resolution level", messages);

    // Only the first four components are ever shown; the rest is not decoded.
    const OPJ_UINT32 decodedComps = std::min<OPJ_UINT32>(image->numcomps, 4);
    if (image->numcomps > 4) {
        const OPJ_UINT32 wanted[4] = {0, 1, 2, 3};
        if (!opj_set_decoded_components(codec.get(), 4, wanted, OPJ_FALSE))
            fail("components", messages);
    }
    // The decoder keeps 32 bits for every sample of every component it
    // decodes (and of the tile it works on); the picture comes on top. All of
    // it is counted before the first allocation.
    std::uint64_t samples = 0;
    for (OPJ_UINT32 i = 0; i < decodedComps; ++i)
        samples = addBytes(samples, samplesAt(image->comps[i], reduce));
    if (samples > 4 * Limits::maxPixels)
        throw ImagingError(QStringLiteral("The JPEG 2000 picture is too large."));
    const Grid shown = gridOf(image.get(), reduce);
    const std::uint64_t decoderNeed =
        mulBytes(addBytes(samples, std::min(mulBytes(tileSamples, decodedComps), samples)), sizeof(OPJ_INT32));
    checkMemory(addBytes(decoderNeed, pictureBytes(std::uint64_t(shown.width), std::uint64_t(shown.height), 4)),
                "JPEG 2000");

    if (!opj_decode(codec.get(), stream.get(), image.get()))
        fail("picture data", messages);
    if (!opj_end_decompress(codec.get(), stream.get()))
        fail("end of the code stream", messages);
    const Grid decoded = gridOf(image.get(), reduce);
    if (decoded.width != shown.width || decoded.height != shown.height)
        throw ImagingError(QStringLiteral("The JPEG 2000 file is damaged (inconsistent size)."));
    bool hasAlpha = false;
    out.image = toQImage(image.get(), reduce, hasAlpha);
    if (reduce > 0)
        out.fullSize = QSize(p.width, p.height);
    out.image.setDotsPerMeterX(extras.dpiX > 0 ? qRound(extras.dpiX / 0.0254) : 0);
    out.image.setDotsPerMeterY(extras.dpiY > 0 ? qRound(extras.dpiY / 0.0254) : 0);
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

namespace {

// Expects Format_RGB888, three bytes per pixel, and stops at the first pixel whose channels
// differ. An image without pixels counts as grey.
bool isGrey(const QImage& rgb)
{
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* s = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, s += 3)
            if (s[0] != s[1] || s[1] != s[2])
                return false;
    }
    return true;
}

// Brings the picture to one of four kinds, copies it into OpenJPEG planes and compresses them into
// memory. Any failure throws, so a returned array is a finished stream.
QByteArray encodeAs(OPJ_CODEC_FORMAT format, const QImage& picture, const EncodingParams& params)
{
    // What to write: 1-bit grey for black and white, 8-bit grey, RGB or RGBA.
    QImage img;
    const int colours = params.paletteColors();
    enum class Kind { Mono, Grey, Rgb, Rgba } kind;
    // The order of the tests decides: a picture that is already 1-bit stays so, and one with alpha
    // keeps its full colours even when params ask for a palette.
    if (picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_MonoLSB) {
        img = picture.convertToFormat(QImage::Format_RGB888);
        kind = Kind::Mono;
    } else if (picture.hasAlphaChannel()) {
        img = picture.convertToFormat(QImage::Format_ARGB32);
        kind = Kind::Rgba;
    } else if (colours == 2) {
        // Black and white goes back to RGB888, so the copy loops need to know only two pixel
        // layouts.
        img = ditherToMono(picture).convertToFormat(QImage::Format_RGB888);
        kind = Kind::Mono;
    } else {
        img = picture.convertToFormat(QImage::Format_RGB888);
        // JPEG 2000 has no palettes we can write: a reduced depth becomes the
        // reduced colours, stored as grey when the picture has no colour.
        if (colours > 2)
            img = reduceColors(img, colours).convertToFormat(QImage::Format_RGB888);
        // Tested after the reduction, so the colours that are really stored decide.
        kind = isGrey(img) ? Kind::Grey : Kind::Rgb;
    }
    if (img.isNull())
        throw ImagingError(QStringLiteral("Not enough memory to write the JPEG 2000 file."));

    const OPJ_UINT32 w = OPJ_UINT32(img.width()), h = OPJ_UINT32(img.height());
    const OPJ_UINT32 ncomp = kind == Kind::Rgba ? 4 : (kind == Kind::Rgb ? 3 : 1);
    std::vector<opj_image_cmptparm_t> cp(ncomp);
    for (auto& c : cp) {
        // Clearing the struct also sets the component origins to 0, in line with the image origin
        // below.
        std::memset(&c, 0, sizeof c);
        c.dx = c.dy = 1;
        c.w = w;
        c.h = h;
        c.prec = kind == Kind::Mono ? 1 : 8;
        c.sgnd = 0;
    }
    ImagePtr image(opj_image_create(ncomp, cp.data(), ncomp >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
    if (!image)
        throw ImagingError(QStringLiteral("Not enough memory to write the JPEG 2000 file."));
    image->x0 = image->y0 = 0;
    // With steps of 1, the reference grid equals the pixel grid, so the far edge is simply the
    // size.
    image->x1 = w;
    image->y1 = h;
    // Marks the fourth plane as opacity; toQImage looks for this flag when the file is read back.
    if (kind == Kind::Rgba)
        image->comps[3].alpha = 1;

    for (OPJ_UINT32 y = 0; y < h; ++y) {
        const uchar* s = img.constScanLine(int(y));
        // Planes are packed without gaps, while QImage rows are padded, so the source is fetched
        // per row and the target index is computed.
        const std::size_t at = std::size_t(y) * w;
        if (kind == Kind::Rgba) {
            const QRgb* px = reinterpret_cast<const QRgb*>(s);
            for (OPJ_UINT32 x = 0; x < w; ++x) {
                image->comps[0].data[at + x] = qRed(px[x]);
                image->comps[1].data[at + x] = qGreen(px[x]);
                image->comps[2].data[at + x] = qBlue(px[x]);
                image->comps[3].data[at + x] = qAlpha(px[x]);
            }
        } else if (kind == Kind::Rgb) {
            for (OPJ_UINT32 x = 0; x < w; ++x) {
                image->comps[0].data[at + x] = s[3 * x];
                image->comps[1].data[at + x] = s[3 * x + 1];
                image->comps[2].data[at + x] = s[3 * x + 2];
            }
        } else if (kind == Kind::Grey) {
            // The three channels are equal here, so the first one is the grey value.
            for (OPJ_UINT32 x = 0; x < w; ++x)
                image->comps[0].data[at + x] = s[3 * x];
        } else {
            // The plane has a precision of 1 bit, so it may hold only 0 and 1.
            for (OPJ_UINT32 x = 0; x < w; ++x)
                image->comps[0].data[at + x] = s[3 * x] >= 128 ? 1 : 0;
        }
    }

    opj_cparameters_t cparams;
    opj_set_default_encoder_parameters(&cparams);
    // Lossless reversible 5/3 wavelet, one layer: the picture comes back exactly.
    cparams.irreversible = 0;
    cparams.tcp_numlayers = 1;
    // A rate of 0 sets no size limit for the layer; a limit would cut data away and break the
    // lossless promise.
    cparams.tcp_rates[0] = 0;
    cparams.cp_disto_alloc = 1;
    // The colour transform works on the first three planes together, so it needs at least three;
    // alpha is left out of it.
    cparams.tcp_mct = ncomp >= 3 ? 1 : 0;
    // The number of resolutions must leave every level at least one sample.
    int levels = 6;
    // Each further resolution halves the picture. For 20 x 300, 20 >> 5 is 0 but 20 >> 4 is 1, so
    // levels ends at 5; a side of 1 leaves just 1.
    while (levels > 1 && ((w >> (levels - 1)) == 0 || (h >> (levels - 1)) == 0))
        --levels;
    cparams.numresolution = levels;

    Messages messages;
    CodecPtr codec(opj_create_compress(format));
    if (!codec)
        throw ImagingError(QStringLiteral("Not enough memory to write the JPEG 2000 file."));
    silence(codec.get(), messages);
    // Always throws, so the code after a failed step is not reached.
    auto failWrite = [&messages](const char* what) {
        QString text = QStringLiteral("Cannot write the JPEG 2000 file (%1).").arg(QLatin1String(what));
        if (!messages.error.empty())
            text += QStringLiteral(" ") + QString::fromStdString(messages.error);
        throw ImagingError(text);
    };
    if (!opj_setup_encoder(codec.get(), &cparams, image.get()))
        failWrite("encoder set-up");

    MemoryWriter writer;
    // Writer is declared first because the stream holds a bare pointer to it and must be destroyed
    // before it.
    StreamPtr stream(opj_stream_create(64 * 1024, OPJ_FALSE));
    if (!stream)
        throw ImagingError(QStringLiteral("Not enough memory to write the JPEG 2000 file."));
    opj_stream_set_user_data(stream.get(), &writer, nullptr);
    opj_stream_set_write_function(stream.get(), writeFn);
    opj_stream_set_skip_function(stream.get(), writeSkipFn);
    opj_stream_set_seek_function(stream.get(), writeSeekFn);
    if (!opj_start_compress(codec.get(), image.get(), stream.get()))
        failWrite("start");
    if (!opj_encode(codec.get(), stream.get()))
        failWrite("picture data");
    if (!opj_end_compress(codec.get(), stream.get()))
        failWrite("end");
    // The stream goes first, so nothing refers to the writer any more when its bytes are cut to
    // the final write position.
    stream.reset();
    writer.bytes.resize(qsizetype(writer.pos));

    // A 1-bit picture keeps its plain grey colour box; the other kinds may carry the profile from
    // the metadata.
    if (format == OPJ_CODEC_JP2)
        return addJp2Boxes(writer.bytes, params.dpiX, params.dpiY, params.metadata, kind != Kind::Mono);
    return writer.bytes;
}

} // namespace

QByteArray encodeJp2(const QImage& picture, const EncodingParams& params)
{
    return encodeAs(OPJ_CODEC_JP2, picture, params);
}

// A bare code stream has no boxes, so the resolution and metadata in params are not written.
QByteArray encodeJ2k(const QImage& picture, const EncodingParams& params)
{
    return encodeAs(OPJ_CODEC_J2K, picture, params);
}

} // namespace imaging::jpeg2000
