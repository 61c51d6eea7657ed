/*
 * Recognises JPEG XL data and turns its first frame into an upright 8-bit picture through libjxl,
 * whose functions are looked up at run time. decode() hands the decoder the whole file and answers
 * its events in a loop: the header fixes size and channels, the colour event settles the profile,
 * the buffer request allocates the picture, and the finished frame is put into the picture's own
 * pixel order. Metadata boxes may come before or after the frame, so BoxSink carries one at a time
 * from event to event. Picture and metadata reach the result only after the loop has ended
 * normally.
 */
#include "JxlCodec.h"

#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/Orientation.h"
#include "imaging/codecs/RasterSupport.h"
#include "imaging/codecs/SharedLibrary.h"

#include <jxl/decode.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace imaging::jxl {

namespace {

// Every libjxl function this codec calls, looked up when the first JPEG XL
// picture is read.
#define ORVANE_JXL_FUNCTIONS(F)                                                                                     \
    F(JxlDecoderCreate) F(JxlDecoderDestroy) F(JxlDecoderSubscribeEvents) F(JxlDecoderSetDecompressBoxes)           \
    F(JxlDecoderSetUnpremultiplyAlpha) F(JxlDecoderSetInput) F(JxlDecoderCloseInput) F(JxlDecoderProcessInput)      \
    F(JxlDecoderGetBasicInfo) F(JxlDecoderGetColorAsEncodedProfile) F(JxlDecoderSetPreferredColorProfile)          \
    F(JxlDecoderGetICCProfileSize) F(JxlDecoderGetColorAsICCProfile) F(JxlDecoderImageOutBufferSize)               \
    F(JxlDecoderSetImageOutBuffer) F(JxlDecoderSkipFrames) F(JxlDecoderGetBoxType) F(JxlDecoderSetBoxBuffer)        \
    F(JxlDecoderReleaseBoxBuffer)

struct Jxl {
    ORVANE_JXL_FUNCTIONS(ORVANE_LIBRARY_MEMBER)
};

LibraryFunctions<Jxl> libjxl("libjxl", ORVANE_LIBJXL_FILE,
                             [](SharedLibrary& library, Jxl& table) { ORVANE_JXL_FUNCTIONS(ORVANE_LIBRARY_RESOLVE) });

// Uses loaded() and not get(), because a decoder to destroy exists only after decode() has fetched
// the library.
struct DecoderDestroy {
    void operator()(JxlDecoder* d) const { libjxl.loaded().JxlDecoderDestroy(d); }
};

[[noreturn]] void damaged(const char* what)
{
    throw ImagingError(QStringLiteral("The JPEG XL file is damaged (%1).").arg(QLatin1String(what)));
}

bool isSrgb(const JxlColorEncoding& c)
{
    const bool rgb = c.color_space == JXL_COLOR_SPACE_RGB && c.primaries == JXL_PRIMARIES_SRGB;
    return (rgb || c.color_space == JXL_COLOR_SPACE_GRAY) && c.white_point == JXL_WHITE_POINT_D65
        && c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

JxlColorEncoding srgb(bool grey)
{
    JxlColorEncoding c{};
    c.color_space = grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    c.white_point = JXL_WHITE_POINT_D65;
    c.primaries = JXL_PRIMARIES_SRGB;
    c.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    c.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    return c;
}

// Collects one metadata box through the decoder's box buffer.
class BoxSink {
public:
    explicit BoxSink(const Jxl& lib) : m_lib(lib) {}
    // An earlier box must be finished first, because the decoder holds one box buffer at a time.
    // The target is written only by finish(), so it must stay alive until then.
    void start(JxlDecoder* dec, QByteArray* target)
    {
        m_target = target;
        m_buffer.resize(4096);
        m_filled = 0;
        m_lib.JxlDecoderSetBoxBuffer(dec, m_buffer.data(), m_buffer.size());
    }
    // More room for the same box.
    void grow(JxlDecoder* dec)
    {
        // Releasing returns the number of unused bytes and must come before the resize, which may
        // move the storage the decoder writes to. With a full 4096-byte buffer, left is 0,
        // m_filled becomes 4096, and the decoder goes on in the second half of 8192 bytes.
        const std::size_t left = m_lib.JxlDecoderReleaseBoxBuffer(dec);
        m_filled = m_buffer.size() - left;
        // Compressed boxes can expand to far more than their size in the file, so the new size is
        // checked before memory is taken.
        checkHeaderBytes(m_buffer.size() * 2, "JPEG XL");
        m_buffer.resize(m_buffer.size() * 2);
        m_lib.JxlDecoderSetBoxBuffer(dec, m_buffer.data() + m_filled, m_buffer.size() - m_filled);
    }
    void finish(JxlDecoder* dec)
    {
        // Does nothing when no wanted box is open, which lets decode() call it at each box event
        // and again at the end.
        if (!m_target)
            return;
        const std::size_t left = m_lib.JxlDecoderReleaseBoxBuffer(dec);
        *m_target = QByteArray(reinterpret_cast<const char*>(m_buffer.data()), qsizetype(m_buffer.size() - left));
        m_target = nullptr;
    }

private:
    const Jxl& m_lib;
    QByteArray* m_target = nullptr;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_filled = 0;
};

// What libjxl keeps beside our picture: the frame as floating-point planes
// and about as much again while it renders.
std::uint64_t decodeNeed(const JxlBasicInfo& info, int width, int height, bool alpha)
{
    // Eight bytes per channel stand for two 4-byte floats. A 1000 x 1000 RGB picture with one
    // extra channel for alpha needs 1,000,000 x 4 x 8 = 32,000,000 bytes, to which our own picture
    // is added.
    const std::uint64_t pixels = std::uint64_t(info.xsize) * std::uint64_t(info.ysize);
    const std::uint64_t channels = std::uint64_t(info.num_color_channels) + info.num_extra_channels;
    return addBytes(mulBytes(pixels, mulBytes(channels, 8)),
                    pictureBytes(std::uint64_t(width), std::uint64_t(height), alpha ? 4 : 3));
}

// The decoded rows as our picture holds them: R, G, B, A bytes become QRgb
// words, and grey (with or without alpha) becomes colour.
void finishPixels(QImage& picture, const std::vector<std::uint8_t>& greyRows, bool grey, bool alpha)
{
    const int w = picture.width();
    const std::size_t step = alpha ? 2 : 1;
    for (int y = 0; y < picture.height(); ++y) {
        uchar* row = picture.scanLine(y);
        if (grey) {
            // Grey rows come packed without padding because decode() sets their alignment to 0. At
            // a width of 5 with alpha, row 2 starts at byte 2 x 5 x 2 = 20.
            const std::uint8_t* src = greyRows.data() + std::size_t(y) * std::size_t(w) * step;
            for (int x = 0; x < w; ++x, src += step) {
                if (alpha)
                    reinterpret_cast<QRgb*>(row)[x] = qRgba(src[0], src[0], src[0], src[1]);
                else
                    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = src[0];
            }
        } else if (alpha) {
            auto* px = reinterpret_cast<QRgb*>(row);
            for (int x = 0; x < w; ++x) {
                // Source and target are the same four bytes; this works because the four are read
                // as arguments before the word is stored. RGB888 rows need no such step, as their
                // bytes are already in place.
                const uchar* c = row + 4 * x;
                px[x] = qRgba(c[0], c[1], c[2], c[3]);
            }
        }
    }
}

} // namespace

bool probe(Span file)
{
    // A bare code stream starts with its marker, the container with its
    // signature box.
    static const std::uint8_t container[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    return (file.size >= 2 && file.data[0] == 0xFF && file.data[1] == 0x0A)
        || (file.size >= sizeof container && std::memcmp(file.data, container, sizeof container) == 0);
}

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    const Jxl& lib = libjxl.get("JPEG XL files");
    const std::unique_ptr<JxlDecoder, DecoderDestroy> dec(lib.JxlDecoderCreate(nullptr));
    if (!dec)
        throw ImagingError(QStringLiteral("Not enough memory to read the JPEG XL file."));
    // A header-only read subscribes to the basic information alone, so no colour, box or picture
    // event comes before the early return.
    int events = JXL_DEC_BASIC_INFO;
    if (!headerOnly)
        events |= JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE | JXL_DEC_BOX;
    if (lib.JxlDecoderSubscribeEvents(dec.get(), events) != JXL_DEC_SUCCESS)
        damaged("decoder set-up");
    lib.JxlDecoderSetDecompressBoxes(dec.get(), JXL_TRUE);
    // Straight alpha, as every picture of ours has it.
    lib.JxlDecoderSetUnpremultiplyAlpha(dec.get(), JXL_TRUE);
    if (lib.JxlDecoderSetInput(dec.get(), file.data, file.size) != JXL_DEC_SUCCESS)
        damaged("input");
    lib.JxlDecoderCloseInput(dec.get());

    JxlBasicInfo info{};
    EncodingParams& p = out.params;
    Metadata meta;
    QImage picture;
    bool grey = false, alpha = false, haveFrame = false;
    int width = 0, height = 0;
    BoxSink box(lib);
    JxlPixelFormat format{};
    std::vector<std::uint8_t> greyRows;
    for (;;) {
        const JxlDecoderStatus status = lib.JxlDecoderProcessInput(dec.get());
        // The input is closed, so a file cut short ends in an error as well.
        if (status == JXL_DEC_ERROR || status == JXL_DEC_NEED_MORE_INPUT)
            throw ImagingError(QStringLiteral("The JPEG XL file is truncated or damaged."));
        if (status == JXL_DEC_SUCCESS)
            break;
        if (status == JXL_DEC_BASIC_INFO) {
            if (lib.JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS)
                damaged("header");
            // The decoder turns the picture by the orientation of its header.
            const bool swap = orientationSwapsAxes(int(info.orientation));
            // The header's sizes are unsigned 32-bit, so they are capped before the conversion to
            // int; otherwise a huge one could turn negative. A stored 4000 x 3000 picture whose
            // orientation swaps the axes gives 3000 x 4000.
            width = int(std::min<std::uint32_t>(swap ? info.ysize : info.xsize, INT_MAX));
            height = int(std::min<std::uint32_t>(swap ? info.xsize : info.ysize, INT_MAX));
            checkDimensions(width, height, "JPEG XL");
            grey = info.num_color_channels == 1;
            alpha = info.alpha_bits > 0;
            p.width = width;
            p.height = height;
            p.bitsPerSample = int(info.bits_per_sample);
            p.samplesPerPixel = int(info.num_color_channels) + (alpha ? 1 : 0);
            QStringList detail;
            if (info.bits_per_sample > 8)
                detail << QStringLiteral("%1-bit").arg(info.bits_per_sample);
            if (info.have_animation)
                detail << QStringLiteral("Animated");
            p.typeDetail = detail.join(QLatin1Char(' '));
            if (headerOnly)
                return;
            checkMemory(decodeNeed(info, width, height, alpha), "JPEG XL");
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            // Pixels kept in the encoder's own colours (XYB) with an ICC
            // profile as their original would come as linear sRGB, which eight
            // bits cannot hold without banding: ask for sRGB instead.
            JxlColorEncoding original{};
            if (!info.uses_original_profile
                && lib.JxlDecoderGetColorAsEncodedProfile(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &original)
                       != JXL_DEC_SUCCESS) {
                const JxlColorEncoding wanted = srgb(grey);
                // A refusal needs no handling: the profile read next is that of the data the
                // decoder will really deliver.
                lib.JxlDecoderSetPreferredColorProfile(dec.get(), &wanted);
            }
            JxlColorEncoding data{};
            const bool encoded = lib.JxlDecoderGetColorAsEncodedProfile(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                                    &data) == JXL_DEC_SUCCESS;
            std::size_t iccSize = 0;
            // A grey profile would not describe the colour picture we make of grey pixels.
            if (!grey && !(encoded && isSrgb(data))
                && lib.JxlDecoderGetICCProfileSize(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &iccSize)
                       == JXL_DEC_SUCCESS
                && iccSize > 0) {
                checkHeaderBytes(iccSize, "JPEG XL");
                QByteArray icc(qsizetype(iccSize), Qt::Uninitialized);
                if (lib.JxlDecoderGetColorAsICCProfile(dec.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                   reinterpret_cast<std::uint8_t*>(icc.data()), iccSize)
                    == JXL_DEC_SUCCESS)
                    meta.icc = icc;
            }
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            // Colour goes straight into the picture's rows; grey comes as one
            // or two channels and is widened once the frame is complete.
            picture = raster::newImage(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888, "JPEG XL");
            format.num_channels = (grey ? 1u : 3u) + (alpha ? 1u : 0u);
            format.data_type = JXL_TYPE_UINT8;
            format.endianness = JXL_NATIVE_ENDIAN;
            // The decoder rounds its row length up to a multiple of align, so passing the
            // picture's own stride makes both layouts agree. Five RGB pixels take 15 bytes, and
            // with a stride of 16 the next row starts at byte 16.
            format.align = grey ? 0 : std::size_t(picture.bytesPerLine());
            std::size_t needed = 0;
            if (lib.JxlDecoderImageOutBufferSize(dec.get(), &format, &needed) != JXL_DEC_SUCCESS)
                damaged("picture size");
            void* target = picture.bits();
            std::size_t size = std::size_t(picture.sizeInBytes());
            if (grey) {
                greyRows.resize(needed);
                target = greyRows.data();
                size = greyRows.size();
            }
            if (needed > size || lib.JxlDecoderSetImageOutBuffer(dec.get(), &format, target, size) != JXL_DEC_SUCCESS)
                damaged("picture buffer");
        } else if (status == JXL_DEC_FULL_IMAGE) {
            // Must run once only: a second pass could exchange red and blue again, and the grey
            // rows are released just below.
            if (!haveFrame)
                finishPixels(picture, greyRows, grey, alpha);
            haveFrame = true;
            greyRows = {};
            // Of an animation only the first frame counts; the rest of the
            // file is still read for the metadata boxes behind it.
            lib.JxlDecoderSkipFrames(dec.get(), std::size_t(1) << 30);
        } else if (status == JXL_DEC_BOX) {
            // A new box means the previous one is complete, so its bytes are taken out before
            // another buffer is set.
            box.finish(dec.get());
            JxlBoxType type;
            if (lib.JxlDecoderGetBoxType(dec.get(), type, JXL_TRUE) == JXL_DEC_SUCCESS) {
                // The type has four characters and no terminating zero. The first box of a kind
                // with content wins; later ones are left unread.
                if (std::memcmp(type, "Exif", 4) == 0 && meta.exif.isEmpty())
                    box.start(dec.get(), &meta.exif);
                else if (std::memcmp(type, "xml ", 4) == 0 && meta.xmp.isEmpty())
                    box.start(dec.get(), &meta.xmp);
            }
        } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
            box.grow(dec.get());
        }
    }
    // No further box event follows the last box, so it is closed here.
    box.finish(dec.get());
    if (!haveFrame)
        damaged("no picture");
    // The decoder has already turned the pixels, so the EXIF orientation is set to 1; a viewer
    // that obeyed the old value would turn them twice. The content of an Exif box begins with an
    // offset to the TIFF data, which is dealt with first.
    meta.exif = exifWithOrientation(exifFromOffsetBlock(meta.exif), 1);
    p.metadata = meta;
    out.image = picture;
}

} // namespace imaging::jxl
