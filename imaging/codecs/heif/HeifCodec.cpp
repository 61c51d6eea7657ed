/*
 * Reads HEIF and AVIF pictures and writes AVIF ones through libheif, whose functions are looked up
 * at run time and called through one shared table. Reading opens the file in a context, takes the
 * primary image's handle, collects metadata and size, and only then decodes, converts to 8 bits
 * and turns the pixels upright. Writing goes the other way: pixels and colour profile into a
 * libheif image, then the encoder, then EXIF and XMP attached to the encoded item, and at last the
 * container into a byte array. libheif objects are held by owning pointers, and error codes that
 * matter become ImagingError.
 */
#include "HeifCodec.h"

#include "HeifBoxes.h"

#include "imaging/ColorManagement.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/Orientation.h"
#include "imaging/codecs/RasterSupport.h"
#include "imaging/codecs/SharedLibrary.h"

#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace imaging::heif {

namespace {

// Every libheif function this codec calls, looked up when the first HEIF or
// AVIF picture is read or written.
#define ORVANE_HEIF_FUNCTIONS(F)                                                                                    \
    F(heif_init) F(heif_context_alloc) F(heif_context_free) F(heif_context_read_from_memory_without_copy)            \
    F(heif_context_get_primary_image_handle) F(heif_image_handle_release) F(heif_image_handle_get_width)             \
    F(heif_image_handle_get_height) F(heif_image_handle_has_alpha_channel) F(heif_image_handle_get_luma_bits_per_pixel) \
    F(heif_image_handle_get_number_of_metadata_blocks) F(heif_image_handle_get_list_of_metadata_block_IDs)          \
    F(heif_image_handle_get_metadata_size) F(heif_image_handle_get_metadata_type)                                   \
    F(heif_image_handle_get_metadata_content_type) F(heif_image_handle_get_metadata)                                \
    F(heif_image_handle_get_raw_color_profile_size) F(heif_image_handle_get_raw_color_profile)                      \
    F(heif_image_handle_get_nclx_color_profile) F(heif_nclx_color_profile_free) F(heif_decoding_options_alloc)      \
    F(heif_decoding_options_free) F(heif_decode_image) F(heif_image_release) F(heif_image_get_width)                \
    F(heif_image_get_height) F(heif_image_get_bits_per_pixel_range) F(heif_image_get_plane_readonly)                \
    F(heif_image_is_premultiplied_alpha) F(heif_have_encoder_for_format) F(heif_context_get_encoder_for_format)     \
    F(heif_encoder_release) F(heif_encoder_set_lossy_quality) F(heif_encoder_set_parameter_integer)                 \
    F(heif_image_create) F(heif_image_add_plane) F(heif_image_get_plane) F(heif_image_set_raw_color_profile)        \
    F(heif_encoding_options_alloc) F(heif_encoding_options_free) F(heif_context_encode_image)                       \
    F(heif_context_add_exif_metadata) F(heif_context_add_XMP_metadata) F(heif_context_write)

// One member for each name in the list above. The same list drives the lookup below, so a function
// added there is both declared and resolved.
struct Heif {
    ORVANE_HEIF_FUNCTIONS(ORVANE_LIBRARY_MEMBER)
};

LibraryFunctions<Heif> libheif("libheif", ORVANE_LIBHEIF_FILE, [](SharedLibrary& library, Heif& table) {
    ORVANE_HEIF_FUNCTIONS(ORVANE_LIBRARY_RESOLVE)
    // libheif registers its decoders and encoders here, once: pictures are
    // read on several threads at once. A codec it could not register shows
    // as that codec's error when a picture needs it.
    if (table.heif_init)
        table.heif_init(nullptr);
});

// format: "HEIF" or "AVIF", for the message when libheif cannot be loaded.
const Heif& heifFor(const char* format)
{
    // The name only words the message; both formats share the same library and table.
    return libheif.get(std::strcmp(format, "AVIF") == 0 ? "AVIF files" : "HEIF files");
}

// The deleters are handed nothing but the pointer to free, so they reach the function table
// through the global libheif object. They run only for pointers that are not null, which the
// library produced after it was loaded.
struct ContextFree {
    void operator()(heif_context* c) const { libheif.loaded().heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { libheif.loaded().heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { libheif.loaded().heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { libheif.loaded().heif_decoding_options_free(o); }
};
struct EncoderRelease {
    void operator()(heif_encoder* e) const { libheif.loaded().heif_encoder_release(e); }
};
struct EncodingOptionsFree {
    void operator()(heif_encoding_options* o) const { libheif.loaded().heif_encoding_options_free(o); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* n) const { libheif.loaded().heif_nclx_color_profile_free(n); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextFree>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleRelease>;
using ImagePtr = std::unique_ptr<heif_image, ImageRelease>;

const char* nameOf(Span file)
{
    // Names the format for messages. Anything that is not AVIF is called HEIF, a file without a
    // known brand included.
    return brandOf(file) == Brand::Avif ? "AVIF" : "HEIF";
}

// The library's own message is put into the exception's text, with a fallback because the message
// pointer may be null.
[[noreturn]] void damaged(const char* format, const heif_error& e)
{
    throw ImagingError(QStringLiteral("The %1 file is damaged or not supported (%2).")
                           .arg(QLatin1String(format), QString::fromUtf8(e.message ? e.message : "unknown error")));
}

void check(const char* format, const heif_error& e)
{
    if (e.code != heif_error_Ok)
        damaged(format, e);
}

// Fills the EXIF, XMP and colour profile of meta from the image handle. A block or profile that
// can't be fetched is passed over, but its claimed size goes through checkHeaderBytes before a
// buffer is allocated for it.
void readMetadata(const Heif& lib, const heif_image_handle* handle, Metadata& meta, const char* format)
{
    const int count = lib.heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
    if (count > 0) {
        std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
        lib.heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
        for (const heif_item_id id : ids) {
            const std::size_t size = lib.heif_image_handle_get_metadata_size(handle, id);
            if (size == 0)
                continue;
            checkHeaderBytes(size, format);
            const QByteArray type = lib.heif_image_handle_get_metadata_type(handle, id);
            const QByteArray content = lib.heif_image_handle_get_metadata_content_type(handle, id);
            const bool exif = type == "Exif";
            const bool xmp = type == "mime" && content == "application/rdf+xml";
            // Skips blocks of other kinds and those whose place is already filled, so the first
            // readable EXIF block and the first readable XMP block win. If an earlier block failed
            // to load, its field is still empty and a later one can fill it.
            if ((!exif || !meta.exif.isEmpty()) && (!xmp || !meta.xmp.isEmpty()))
                continue;
            QByteArray block(qsizetype(size), Qt::Uninitialized);
            if (lib.heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
                continue;  // metadata is never a reason to refuse the picture
            // The stored EXIF block begins with an offset field, so it goes through
            // exifFromOffsetBlock, while XMP is kept as it is.
            if (exif)
                meta.exif = exifFromOffsetBlock(block);
            else
                meta.xmp = block;
        }
    }
    // An ICC profile wins over the nclx description when a file has both.
    const std::size_t iccSize = lib.heif_image_handle_get_raw_color_profile_size(handle);
    if (iccSize > 0) {
        checkHeaderBytes(iccSize, format);
        QByteArray icc(qsizetype(iccSize), Qt::Uninitialized);
        // On failure meta.icc stays empty, and the nclx description below still gets its chance.
        if (lib.heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            meta.icc = icc;
    }
    heif_color_profile_nclx* raw = nullptr;
    const heif_error got = lib.heif_image_handle_get_nclx_color_profile(handle, &raw);
    // libheif may hand out a description together with an error; it is ours to free either way.
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
    // Without a profile, the colour description (Display P3 on phones) is made
    // one, so that the pixels travel with what their colours mean.
    if (meta.icc.isEmpty() && got.code == heif_error_Ok && nclx)
        meta.icc = iccProfileFromNclx(int(nclx->color_primaries), int(nclx->transfer_characteristics));
}

// What decoding holds at once besides our picture: the decoder's planes
// (taken as full-resolution chroma, and once more for its own reference
// picture) and libheif's interleaved copy.
std::uint64_t decodeNeed(int width, int height, int bits, bool alpha)
{
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const std::uint64_t sampleBytes = bits > 8 ? 2 : 1;
    const std::uint64_t channels = alpha ? 4 : 3;
    // Twice the channels: one set for the decoder's planes and one for its reference picture. An
    // 8-bit picture without alpha takes 6 bytes a pixel here and 3 for the interleaved copy; a
    // 10-bit one with alpha takes 16 and 8. The sums go through mulBytes and addBytes rather than
    // plain operators, since the dimensions come from the file.
    const std::uint64_t planes = mulBytes(pixels, mulBytes(sampleBytes, 2 * channels));
    const std::uint64_t interleaved = mulBytes(pixels, mulBytes(sampleBytes, channels));
    return addBytes(addBytes(planes, interleaved), pictureBytes(std::uint64_t(width), std::uint64_t(height), unsigned(channels)));
}

// libheif's interleaved rows into our picture, high bit depths rounded to 8.
void copyPixels(const Heif& lib, const heif_image* img, int bits, bool alpha, QImage& picture)
{
    // The row step is the library's choice and may be larger than the pixels need, so source rows
    // are found by stride and destination rows by scanLine.
    int stride = 0;
    const std::uint8_t* plane = lib.heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
    if (!plane || stride <= 0)
        throw ImagingError(QStringLiteral("The HEIF decoder gave no picture."));
    const int w = picture.width();
    const int channels = alpha ? 4 : 3;
    // The largest sample value at this depth, for example 1023 at 10 bits.
    const std::uint32_t maxValue = (std::uint32_t(1) << bits) - 1;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* src = plane + std::size_t(y) * std::size_t(stride);
        uchar* dst = picture.scanLine(y);
        if (bits <= 8) {
            if (!alpha) {
                // Both sides hold R, G, B bytes in this order, so a row can be copied whole. Only
                // the pixels' bytes are copied, because the padding may differ.
                std::memcpy(dst, src, std::size_t(w) * 3);
                continue;
            }
            auto* px = reinterpret_cast<QRgb*>(dst);
            for (int x = 0; x < w; ++x, src += 4)
                px[x] = qRgba(src[0], src[1], src[2], src[3]);
            continue;
        }
        // At high bit depths each sample fills two bytes, with the value in the low bits.
        const auto* s16 = reinterpret_cast<const std::uint16_t*>(src);
        auto to8 = [maxValue](std::uint16_t v) {
            // A sample above the maximum would scale past 255 and wrap around in the cast to a
            // byte, so it is capped first. Adding half the maximum rounds to nearest: at 10 bits,
            // 512 gives (130560 + 511) / 1023 = 128, and 1023 gives 255.
            const std::uint32_t value = std::min<std::uint32_t>(v, maxValue);
            return uchar((value * 255 + maxValue / 2) / maxValue);
        };
        if (!alpha) {
            for (int i = 0; i < w * channels; ++i)
                dst[i] = to8(s16[i]);
        } else {
            auto* px = reinterpret_cast<QRgb*>(dst);
            for (int x = 0; x < w; ++x, s16 += 4)
                px[x] = qRgba(to8(s16[0]), to8(s16[1]), to8(s16[2]), to8(s16[3]));
        }
    }
}

// Divides the colours by alpha in place, for a QImage whose format expects them unmultiplied. The
// pixels must be 32-bit QRgb values.
void unpremultiply(QImage& picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int a = qAlpha(px[x]);
            // With alpha 0 there is no colour to recover and the division would fail; with 255 the
            // values are already right.
            if (a == 0 || a == 255)
                continue;
            // Rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. A colour
            // larger than its alpha would come out above 255, hence the cap.
            const auto un = [a](int c) { return std::min(255, (c * 255 + a / 2) / a); };
            px[x] = qRgba(un(qRed(px[x])), un(qGreen(px[x])), un(qBlue(px[x])), a);
        }
    }
}

} // namespace

bool probeHeif(Span file)
{
    return brandOf(file) == Brand::Heif;
}

bool probeAvif(Span file)
{
    return brandOf(file) == Brand::Avif;
}

// Fills out.params first and, unless headerOnly is set, out.image as well. An ImagingError may
// leave out partly filled.
void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    const char* format = nameOf(file);
    const Heif& lib = heifFor(format);
    if (file.size > std::size_t(INT_MAX))
        throw ImagingError(QStringLiteral("The %1 file is too large.").arg(QLatin1String(format)));
    ContextPtr ctx(lib.heif_context_alloc());
    if (!ctx)
        throw ImagingError(QStringLiteral("Not enough memory to read the %1 file.").arg(QLatin1String(format)));
    // The context keeps pointing into the caller's bytes, so they must stay in place while it
    // lives. That is until this function returns, as the context is local.
    check(format, lib.heif_context_read_from_memory_without_copy(ctx.get(), file.data, file.size, nullptr));
    heif_image_handle* rawHandle = nullptr;
    check(format, lib.heif_context_get_primary_image_handle(ctx.get(), &rawHandle));
    // Declared after the context, so it is released before it.
    const HandlePtr handle(rawHandle);

    // libheif turns the picture by its rotation and mirror properties. A file
    // without them whose EXIF block holds an orientation (as heif-enc writes
    // from a turned JPEG) is turned here by that; either way the pixels come
    // upright and the EXIF block says so, so nothing turns them again.
    Metadata meta;
    readMetadata(lib, handle.get(), meta, format);
    // Must run before the next line, which sets the orientation in the EXIF block to 1. When
    // libheif does the turning, the EXIF value is ignored, or the picture would be turned twice.
    // An orientation below 1 counts as 1, upright.
    const int exifTurn = primaryItemTransformed(file) ? 1 : std::max(1, exifOrientation(meta.exif));
    meta.exif = exifWithOrientation(meta.exif, 1);

    int width = lib.heif_image_handle_get_width(handle.get());
    int height = lib.heif_image_handle_get_height(handle.get());
    checkDimensions(width, height, format);
    const bool alpha = lib.heif_image_handle_has_alpha_channel(handle.get()) != 0;
    // A depth below 8, a negative answer included, counts as 8, so the shifts and the choice of
    // layout below stay in range.
    const int bits = std::clamp(lib.heif_image_handle_get_luma_bits_per_pixel(handle.get()), 8, 16);

    EncodingParams& p = out.params;
    // The params describe the upright picture, while the handle gives the size before the EXIF
    // turn. A 4000 x 3000 picture with orientation 6, a quarter turn, is reported as 3000 x 4000.
    p.width = orientationSwapsAxes(exifTurn) ? height : width;
    p.height = orientationSwapsAxes(exifTurn) ? width : height;
    p.bitsPerSample = bits;
    p.samplesPerPixel = alpha ? 4 : 3;
    if (bits > 8)
        p.typeDetail = QStringLiteral("%1-bit").arg(bits);
    p.metadata = meta;
    // Everything up to here comes from the file's structure, so a header read decodes no pixels
    // and skips the memory check.
    if (headerOnly)
        return;

    // Comes before the decode call, because the decoder allocates its planes inside it.
    checkMemory(decodeNeed(width, height, bits, alpha), format);
    // One interleaved plane in either case: a byte for each sample up to 8 bits, two bytes in
    // little-endian order above that. copyPixels relies on this layout.
    const heif_chroma chroma = bits > 8 ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                        : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const std::unique_ptr<heif_decoding_options, OptionsFree> options(lib.heif_decoding_options_alloc());
    heif_image* rawImage = nullptr;
    check(format, lib.heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, options.get()));
    const ImagePtr img(rawImage);
    // The decoded size is what counts; with a crop it may differ by a pixel.
    width = lib.heif_image_get_width(img.get(), heif_channel_interleaved);
    height = lib.heif_image_get_height(img.get(), heif_channel_interleaved);
    const int decodedBits = lib.heif_image_get_bits_per_pixel_range(img.get(), heif_channel_interleaved);
    // The format must agree with copyPixels, which writes QRgb values with alpha and three bytes a
    // pixel without.
    QImage picture = raster::newImage(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888, format);
    copyPixels(lib, img.get(), std::clamp(decodedBits, 8, 16), alpha, picture);
    // Has to follow the copy and come before the turn, as it works on the picture in our own
    // format.
    if (alpha && lib.heif_image_is_premultiplied_alpha(img.get()))
        unpremultiply(picture);
    out.image = uprightImage(picture, exifTurn);
    // Replaces the size from the header with that of the real pixels, already turned, so the
    // params and the image agree.
    p.width = out.image.width();
    p.height = out.image.height();
}

bool canEncodeAvif()
{
    return heifFor("AVIF").heif_have_encoder_for_format(heif_compression_AV1) != 0;
}

// Writes 8 bits per channel. Alpha is kept only when the picture really has transparent pixels, so
// an opaque picture with an alpha channel is written as plain RGB.
QByteArray encodeAvif(const QImage& picture, const EncodingParams& params)
{
    if (!canEncodeAvif())
        throw ImagingError(QStringLiteral("AVIF cannot be written: this libheif has no AV1 encoder."));
    const Heif& lib = heifFor("AVIF");
    const bool alpha = raster::hasTransparency(picture);
    const QImage rows = raster::trueColor(picture, alpha);
    const int w = rows.width(), h = rows.height();

    ContextPtr ctx(lib.heif_context_alloc());
    if (!ctx)
        throw ImagingError(QStringLiteral("Not enough memory to write the AVIF file."));
    // Turns a failed libheif call into an exception. The owning pointers then free what has been
    // built so far.
    auto fail = [](const heif_error& e) {
        if (e.code != heif_error_Ok)
            throw ImagingError(QStringLiteral("The AVIF file cannot be written (%1).").arg(QString::fromUtf8(e.message)));
    };
    heif_encoder* rawEncoder = nullptr;
    fail(lib.heif_context_get_encoder_for_format(ctx.get(), heif_compression_AV1, &rawEncoder));
    const std::unique_ptr<heif_encoder, EncoderRelease> encoder(rawEncoder);
    fail(lib.heif_encoder_set_lossy_quality(encoder.get(), std::clamp(params.avifQuality, 0, 100)));
    // Only libaom's plugin knows "speed"; another AV1 encoder keeps its own pace.
    lib.heif_encoder_set_parameter_integer(encoder.get(), "speed", std::clamp(params.avifSpeed, 0, 9));

    heif_image* rawImage = nullptr;
    fail(lib.heif_image_create(w, h, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                           &rawImage));
    const ImagePtr img(rawImage);
    fail(lib.heif_image_add_plane(img.get(), heif_channel_interleaved, w, h, 8));
    int stride = 0;
    std::uint8_t* plane = lib.heif_image_get_plane(img.get(), heif_channel_interleaved, &stride);
    if (!plane)
        throw ImagingError(QStringLiteral("Not enough memory to write the AVIF file."));
    for (int y = 0; y < h; ++y) {
        // As in reading, the plane's rows may be padded, so each one is found by the stride that
        // libheif returned.
        std::uint8_t* dst = plane + std::size_t(y) * std::size_t(stride);
        const uchar* src = rows.constScanLine(y);
        if (!alpha) {
            std::memcpy(dst, src, std::size_t(w) * 3);
            continue;
        }
        const auto* px = reinterpret_cast<const QRgb*>(src);
        for (int x = 0; x < w; ++x, dst += 4) {
            // A QRgb is one packed integer whose byte order in memory depends on the machine,
            // while libheif wants R, G, B, A bytes. The channels are therefore taken out one by
            // one.
            dst[0] = uchar(qRed(px[x]));
            dst[1] = uchar(qGreen(px[x]));
            dst[2] = uchar(qBlue(px[x]));
            dst[3] = uchar(qAlpha(px[x]));
        }
    }
    const Metadata& meta = params.metadata;
    // The profile belongs to the image and must be set before encoding. EXIF and XMP belong to the
    // encoded item, so they have to wait for the handle that encoding returns.
    if (!meta.icc.isEmpty())
        fail(lib.heif_image_set_raw_color_profile(img.get(), "prof", meta.icc.constData(), std::size_t(meta.icc.size())));

    const std::unique_ptr<heif_encoding_options, EncodingOptionsFree> options(lib.heif_encoding_options_alloc());
    heif_image_handle* rawHandle = nullptr;
    fail(lib.heif_context_encode_image(ctx.get(), img.get(), encoder.get(), options.get(), &rawHandle));
    const HandlePtr handle(rawHandle);
    if (!meta.exif.isEmpty()) {
        // Sized to the pixels written; libheif puts the offset field in front.
        const QByteArray exif = exifForNewPixels(meta.exif, w, h);
        fail(lib.heif_context_add_exif_metadata(ctx.get(), handle.get(), exif.constData(), int(exif.size())));
    }
    if (!meta.xmp.isEmpty())
        fail(lib.heif_context_add_XMP_metadata(ctx.get(), handle.get(), meta.xmp.constData(), int(meta.xmp.size())));

    QByteArray out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // A lambda without captures, since libheif takes a plain function pointer. The target array
    // arrives through the user argument, and each call appends, so the data may come in several
    // pieces.
    writer.write = [](heif_context*, const void* data, size_t size, void* user) {
        static_cast<QByteArray*>(user)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
    };
    // Comes last, once the picture and its metadata are all in the context.
    fail(lib.heif_context_write(ctx.get(), &writer, &out));
    return out;
}

} // namespace imaging::heif
