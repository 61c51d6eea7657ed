/*
 * Converts between WebP files and QImage with libwebp, carrying EXIF, XMP and ICC data along.
 * decode takes the features from the header, the metadata through a demuxer, and the pixels either
 * straight into the QImage or, for an animation, through firstFrame. encode compresses into a
 * memory writer and wraps the result with a muxer only when there is metadata to store. Errors
 * leave as exceptions at many points, so the library's objects are mostly held by owners that free
 * them on the way out.
 */
#include "WebpCodec.h"

#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/codecs/RasterSupport.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace imaging::webp {

namespace {

// Deleters that let unique_ptr own the library's C objects, so that a throw between creation and
// use still frees them.
struct DemuxDelete {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDelete {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};
struct MuxDelete {
    void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};

// WebP stores sizes in 14 bits.
constexpr int kMaxSide = WEBP_MAX_DIMENSION;

// Returns a copy of the first chunk with this four-character name, or an empty array if there is
// none. The copy matters because the iterator points into memory that the result may outlive.
QByteArray chunk(WebPDemuxer* demux, const char* fourcc)
{
    WebPChunkIterator it;
    if (!WebPDemuxGetChunk(demux, fourcc, 1, &it))
        return {};
    QByteArray bytes(reinterpret_cast<const char*>(it.chunk.bytes), qsizetype(it.chunk.size));
    WebPDemuxReleaseChunkIterator(&it);
    return bytes;
}

Metadata readMetadata(WebPDemuxer* demux)
{
    Metadata meta;
    // The flags come from the extended header, so a chunk it does not announce is not looked for.
    const std::uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    if (flags & EXIF_FLAG) {
        meta.exif = chunk(demux, "EXIF");
        // The chunk holds the TIFF structure; some writers keep the JPEG prefix.
        if (meta.exif.startsWith(QByteArrayLiteral("Exif\0\0")))
            meta.exif = meta.exif.mid(6);
    }
    if (flags & XMP_FLAG)
        meta.xmp = chunk(demux, "XMP ");
    if (flags & ICCP_FLAG)
        meta.icc = chunk(demux, "ICCP");
    return meta;
}

// Never returns, so code after a failed check can rely on what was checked.
[[noreturn]] void damaged(const char* what)
{
    throw ImagingError(QStringLiteral("The WebP file is damaged (%1).").arg(QLatin1String(what)));
}

// Into an ARGB32 picture: QRgb words are B, G, R, A in memory on little-endian machines.
WEBP_CSP_MODE argbMode()
{
    return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? MODE_BGRA : MODE_ARGB;
}

// Has the animation decoder compose the first frame on the full canvas and copies it into an
// ARGB32 picture. The size passed in comes from the header features, and a canvas of another size
// is refused because the copy loop relies on it.
QImage firstFrame(const WebPData& data, int width, int height)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        damaged("decoder set-up");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, AnimDelete> anim(WebPAnimDecoderNew(&data, &options));
    if (!anim)
        damaged("animation");
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(anim.get(), &info) || int(info.canvas_width) != width
        || int(info.canvas_height) != height)
        damaged("animation canvas");
    // This buffer will belong to the decoder, which is freed on return, hence the copy below.
    std::uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(anim.get(), &rgba, &timestamp) || !rgba)
        damaged("first frame");
    QImage picture = raster::newImage(width, height, QImage::Format_ARGB32, "WebP");
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = rgba + std::size_t(y) * std::size_t(width) * 4;
        auto* dst = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // RGBA is a fixed byte order, and qRgba builds the word from it on machines of either
        // endianness.
        for (int x = 0; x < width; ++x, src += 4)
            dst[x] = qRgba(src[0], src[1], src[2], src[3]);
    }
    return picture;
}

} // namespace

bool probe(Span file)
{
    // The seven letters match all three kinds of first chunk: "VP8 ", "VP8L" and "VP8X". Bytes 4
    // to 7 hold the RIFF size and are not compared.
    return file.size >= 16 && std::memcmp(file.data, "RIFF", 4) == 0 && std::memcmp(file.data + 8, "WEBPVP8", 7) == 0;
}

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(file.data, file.size, &features) != VP8_STATUS_OK)
        damaged("header");
    const int width = features.width, height = features.height;
    checkDimensions(width, height, "WebP");
    // Only points at the file's bytes, so they must stay valid as long as the demuxer and the
    // animation decoder use them.
    const WebPData data{file.data, file.size};
    // A file cut short still shows its chunks up to the cut; the decoder
    // below then says it is truncated.
    const std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemuxPartial(&data, nullptr));
    if (!demux)
        damaged("chunks");

    EncodingParams& p = out.params;
    p.width = width;
    p.height = height;
    p.bitsPerSample = 8;
    p.samplesPerPixel = features.has_alpha ? 4 : 3;
    // The format is 1 for lossy, 2 for lossless and 0 for undefined or mixed. An animation reports
    // 0, so it counts as not lossless here and its detail is just "Animated".
    p.webpLossless = features.format == 2;
    QStringList detail;
    if (features.format == 1)
        detail << QStringLiteral("Lossy");
    else if (features.format == 2)
        detail << QStringLiteral("Lossless");
    if (features.has_animation)
        detail << QStringLiteral("Animated");
    p.typeDetail = detail.join(QLatin1Char(' '));
    // Done before the early return, so a header-only call delivers the metadata too.
    p.metadata = readMetadata(demux.get());
    if (headerOnly)
        return;

    // Lossless decoding keeps the whole picture as ARGB words besides ours;
    // an animation keeps its canvas twice.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    // Bytes needed on top of the picture itself: for 1000 x 1000 pixels an animation adds
    // 8,000,000, a lossless still 4,000,000 and a lossy one nothing.
    const std::uint64_t besides = features.has_animation ? mulBytes(pixels, 8) : (features.format == 2 ? mulBytes(pixels, 4) : 0);
    checkMemory(addBytes(pictureBytes(std::uint64_t(width), std::uint64_t(height), features.has_alpha ? 4 : 3), besides),
                "WebP");
    if (features.has_animation) {
        const QImage frame = firstFrame(data, width, height);
        // The frame always arrives with an alpha channel; it is dropped when the header announces
        // none.
        out.image = features.has_alpha ? frame : raster::trueColor(frame, false);
        return;
    }
    QImage picture = raster::newImage(width, height, features.has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888,
                                      "WebP");
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        damaged("decoder set-up");
    config.output.colorspace = features.has_alpha ? argbMode() : MODE_RGB;
    // The decoder writes straight into the QImage. The stride has to be passed because QImage pads
    // its lines: 5 RGB pixels are 15 bytes but occupy 16.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = picture.bits();
    config.output.u.RGBA.stride = int(picture.bytesPerLine());
    config.output.u.RGBA.size = std::size_t(picture.sizeInBytes());
    const VP8StatusCode status = WebPDecode(file.data, file.size, &config);
    // Runs before the status is looked at, so the throws below leak nothing. It does not free
    // external memory, so the picture stays intact.
    WebPFreeDecBuffer(&config.output);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA)
        throw ImagingError(QStringLiteral("The WebP file is truncated."));
    if (status != VP8_STATUS_OK)
        damaged(status == VP8_STATUS_UNSUPPORTED_FEATURE ? "a feature this decoder does not know" : "picture data");
    out.image = picture;
}

QByteArray encode(const QImage& picture, const EncodingParams& params)
{
    if (picture.width() > kMaxSide || picture.height() > kMaxSide)
        throw ImagingError(QStringLiteral("WebP holds at most %1 x %1 pixels; the picture has %2 x %3.")
                               .arg(kMaxSide)
                               .arg(picture.width())
                               .arg(picture.height()));
    // An alpha channel is written only if the picture really uses it. The same flag later selects
    // the import function, which must match the row format made here.
    const bool alpha = raster::hasTransparency(picture);
    const QImage rows = raster::trueColor(picture, alpha);

    WebPConfig config;
    if (!WebPConfigInit(&config))
        throw ImagingError(QStringLiteral("The WebP encoder cannot be set up."));
    config.lossless = params.webpLossless ? 1 : 0;
    // Lossless keeps even the colours of invisible pixels.
    config.exact = config.lossless;
    // In lossless mode the library reads quality as compression effort, so the lossy setting is
    // not passed on and the default stays.
    if (!params.webpLossless)
        config.quality = float(std::clamp(params.webpQuality, 0, 100));
    if (!WebPValidateConfig(&config))
        throw ImagingError(QStringLiteral("The WebP encoder cannot be set up."));

    WebPPicture pic;
    if (!WebPPictureInit(&pic))
        throw ImagingError(QStringLiteral("The WebP encoder cannot be set up."));
    // Must be set before the import: with 0 the import converts to YUV, which would already lose
    // colour in a lossless file. The import needs the size as well.
    pic.use_argb = config.lossless;
    pic.width = rows.width();
    pic.height = rows.height();
    // Frees the picture's buffers on every way out, including a failed import.
    struct PictureFree {
        WebPPicture* p;
        ~PictureFree() { WebPPictureFree(p); }
    } freePicture{&pic};
    const int stride = int(rows.bytesPerLine());
    const bool imported = alpha ? (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? WebPPictureImportBGRA(&pic, rows.constBits(), stride)
                                                                   : WebPPictureImportRGBA(&pic, rows.constBits(), stride))
                                : WebPPictureImportRGB(&pic, rows.constBits(), stride);
    if (!imported)
        throw ImagingError(QStringLiteral("Not enough memory to write the WebP file."));
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    // Owns the encoded bytes until encode returns, so whatever is returned has to be a copy.
    struct WriterFree {
        WebPMemoryWriter* w;
        ~WriterFree() { WebPMemoryWriterClear(w); }
    } freeWriter{&writer};
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    if (!WebPEncode(&config, &pic))
        throw ImagingError(QStringLiteral("The WebP file cannot be written (encoder error %1).").arg(int(pic.error_code)));

    const Metadata& meta = params.metadata;
    // Without metadata the encoder's output is already a complete file.
    if (meta.exif.isEmpty() && meta.xmp.isEmpty() && meta.icc.isEmpty())
        return QByteArray(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size));
    // The metadata chunks go around the picture in an extended file.
    const std::unique_ptr<WebPMux, MuxDelete> mux(WebPMuxNew());
    if (!mux)
        throw ImagingError(QStringLiteral("Not enough memory to write the WebP file."));
    const WebPData image{writer.mem, writer.size};
    // The 1 makes the muxer keep its own copy of the data, here and in the chunks below.
    bool ok = WebPMuxSetImage(mux.get(), &image, 1) == WEBP_MUX_OK;
    // Skips empty blocks, and after a first failure does nothing more, so a single test of ok
    // after the last call covers all of them.
    const auto add = [&](const char* fourcc, const QByteArray& bytes) {
        if (bytes.isEmpty() || !ok)
            return;
        const WebPData d{reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
        ok = WebPMuxSetChunk(mux.get(), fourcc, &d, 1) == WEBP_MUX_OK;
    };
    // The chunk holds the TIFF structure, sized to the pixels written.
    const QByteArray exif = exifForNewPixels(
        meta.exif.startsWith(QByteArrayLiteral("Exif\0\0")) ? meta.exif.mid(6) : meta.exif, rows.width(), rows.height());
    add("ICCP", meta.icc);
    add("EXIF", exif);
    add("XMP ", meta.xmp);
    WebPData assembled{nullptr, 0};
    if (!ok || WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
        throw ImagingError(QStringLiteral("The WebP file cannot be written (metadata chunks)."));
    QByteArray out(reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
    // The assembled file was allocated by the library and has no owner object, so it is freed by
    // hand once copied.
    WebPDataClear(&assembled);
    return out;
}

} // namespace imaging::webp
