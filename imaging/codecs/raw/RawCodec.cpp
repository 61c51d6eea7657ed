#include "RawCodec.h"

#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/codecs/RasterSupport.h"
#include "imaging/codecs/SharedLibrary.h"
#include "imaging/codecs/tiff/TiffExif.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace imaging::raw {

namespace {

// Signatures may hold zero bytes, so their length is their literal's.
template <std::size_t N>
bool startsWith(Span file, std::size_t at, const char (&text)[N])
{
    return file.size >= at + N - 1 && std::memcmp(file.data + at, text, N - 1) == 0;
}

// What the first directory of a TIFF-structured file says of where it comes
// from: a camera's files name the camera (Make) or the DNG version; scans
// and exported pictures rarely do.
enum class TiffOrigin { Unknown, Camera, Dng };

TiffOrigin tiffOrigin(Span file)
{
    TiffOrigin origin = TiffOrigin::Unknown;
    try {
        ByteReader r(file, "TIFF");
        const bool little = file.size >= 2 && file.data[0] == 'I';
        auto u16 = [&] { return little ? r.u16le() : r.u16be(); };
        auto u32 = [&] { return little ? r.u32le() : r.u32be(); };
        r.seek(4);
        r.seek(u32());
        const unsigned count = u16();
        for (unsigned i = 0; i < count; ++i) {
            const unsigned tag = u16();
            if (tag == 0xC612)
                return TiffOrigin::Dng;
            if (tag == 0x010F)
                origin = TiffOrigin::Camera;
            r.skip(10);
        }
    } catch (const ImagingError&) {
    }
    return origin;
}

// Every LibRaw function this codec calls (its C interface, which can be
// looked up by name), looked up when the first camera RAW file is met.
#define ORVANE_LIBRAW_FUNCTIONS(F)                                                                                  \
    F(libraw_init) F(libraw_close) F(libraw_set_dataerror_handler) F(libraw_set_memerror_handler)                   \
    F(libraw_open_buffer) F(libraw_adjust_sizes_info_only) F(libraw_unpack) F(libraw_dcraw_process)                \
    F(libraw_dcraw_make_mem_image) F(libraw_dcraw_clear_mem) F(libraw_strerror)

struct Raw {
    ORVANE_LIBRAW_FUNCTIONS(ORVANE_LIBRARY_MEMBER)
};

LibraryFunctions<Raw> libraw("LibRaw", ORVANE_LIBRAW_FILE,
                             [](SharedLibrary& library, Raw& table) { ORVANE_LIBRAW_FUNCTIONS(ORVANE_LIBRARY_RESOLVE) });

const char* const kFormats = "Camera RAW files";

struct Close {
    void operator()(libraw_data_t* d) const { libraw.loaded().libraw_close(d); }
};
struct ClearMem {
    void operator()(libraw_processed_image_t* i) const { libraw.loaded().libraw_dcraw_clear_mem(i); }
};

struct Developer {
    const Raw& lib = libraw.get(kFormats);
    std::unique_ptr<libraw_data_t, Close> raw;
    bool dataError = false;

    Developer() : raw(lib.libraw_init(0))
    {
        if (!raw)
            throw ImagingError(QStringLiteral("Not enough memory to develop the camera RAW file."));
        // LibRaw's own handlers print to the terminal; the error is ours to report.
        lib.libraw_set_dataerror_handler(
            raw.get(), [](void* self, const char*, int) { static_cast<Developer*>(self)->dataError = true; }, this);
        lib.libraw_set_memerror_handler(raw.get(), [](void*, const char*, const char*) {}, nullptr);
        libraw_output_params_t& o = raw->params;
        o.use_camera_wb = 1;
        o.output_color = 1;  // sRGB primaries
        o.output_bps = 8;
        // and the sRGB curve rather than dcraw's BT.709 one
        o.gamm[0] = 1.0 / 2.4;
        o.gamm[1] = 12.92;
        o.max_raw_memory_mb = unsigned(std::min<std::uint64_t>(memoryBudget() >> 20, 1u << 30));
    }
    Developer(const Developer&) = delete;
    Developer& operator=(const Developer&) = delete;

    // LibRaw only reads the buffer, whatever its signature says.
    int open(Span file) { return lib.libraw_open_buffer(raw.get(), const_cast<unsigned char*>(file.data), file.size); }
};

[[noreturn]] void fail(const Developer& d, int code)
{
    if (code == LIBRAW_UNSUFFICIENT_MEMORY || code == LIBRAW_MEMPOOL_OVERFLOW)
        throw ImagingError(QStringLiteral("Not enough memory to develop the camera RAW file."));
    if (code == LIBRAW_FILE_UNSUPPORTED)
        throw ImagingError(QStringLiteral("This camera RAW file is not supported."));
    throw ImagingError(
        QStringLiteral("The camera RAW file is damaged (%1).").arg(QLatin1String(d.lib.libraw_strerror(code))));
}

void open(Developer& d, Span file)
{
    const int code = d.open(file);
    if (code != LIBRAW_SUCCESS)
        fail(d, code);
}

// The size the developed picture has at full size, turned as the file says.
QSize fullSize(Span file)
{
    Developer d;
    open(d, file);
    if (d.lib.libraw_adjust_sizes_info_only(d.raw.get()) != LIBRAW_SUCCESS)
        return {};
    return QSize(d.raw->sizes.iwidth, d.raw->sizes.iheight);
}

void fillHeader(const Developer& d, QSize size, EncodingParams& p)
{
    p.width = size.width();
    p.height = size.height();
    p.bitsPerSample = 8;
    p.samplesPerPixel = 3;
    const libraw_iparams_t& id = d.raw->idata;
    QString camera = QString::fromLatin1(id.make).trimmed();
    const QString model = QString::fromLatin1(id.model).trimmed();
    if (!model.isEmpty())
        camera += (camera.isEmpty() ? QString() : QStringLiteral(" ")) + model;
    p.typeDetail = id.dng_version ? (QStringLiteral("DNG ") + camera).trimmed() : camera;
}

void develop(Span file, DecodedPicture& out, bool half)
{
    Developer d;
    d.raw->params.half_size = half ? 1 : 0;
    open(d, file);
    const libraw_image_sizes_t& s = d.raw->sizes;
    checkDimensions(s.width, s.height, "camera RAW");
    // The sensor data (a few samples a pixel at most), the four-channel
    // working picture and the eight-bit result, with ours beside it.
    const std::uint64_t shrink = half ? 4 : 1;
    const std::uint64_t sensor = mulBytes(mulBytes(s.raw_width, s.raw_height), 2 * 4);
    const std::uint64_t working = mulBytes(mulBytes(s.width, s.height), 8) / shrink;
    const std::uint64_t result = 2 * pictureBytes(s.width, s.height, 3) / shrink;
    checkMemory(addBytes(addBytes(sensor, working), result), "camera RAW");
    int code = d.lib.libraw_unpack(d.raw.get());
    if (code != LIBRAW_SUCCESS)
        fail(d, code);
    code = d.lib.libraw_dcraw_process(d.raw.get());
    if (code != LIBRAW_SUCCESS)
        fail(d, code);
    code = LIBRAW_SUCCESS;
    const std::unique_ptr<libraw_processed_image_t, ClearMem> developed(
        d.lib.libraw_dcraw_make_mem_image(d.raw.get(), &code));
    if (!developed)
        fail(d, code == LIBRAW_SUCCESS ? LIBRAW_UNSUFFICIENT_MEMORY : code);
    const int width = developed->width, height = developed->height;
    if (developed->type != LIBRAW_IMAGE_BITMAP || developed->colors != 3 || developed->bits != 8)
        throw ImagingError(QStringLiteral("This camera RAW file is not supported (%1 channels of %2 bits).")
                               .arg(developed->colors)
                               .arg(developed->bits));
    // LibRaw's rows are packed; ours are aligned to four bytes.
    const std::size_t rowBytes = std::size_t(width) * 3;
    if (std::uint64_t(developed->data_size) < std::uint64_t(rowBytes) * std::uint64_t(height))
        throw ImagingError(QStringLiteral("The camera RAW file is damaged (picture size)."));
    QImage picture = raster::newImage(width, height, QImage::Format_RGB888, "camera RAW");
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.scanLine(y), developed->data + std::size_t(y) * rowBytes, rowBytes);
    out.image = picture;
    out.damaged = d.dataError;
    fillHeader(d, picture.size(), out.params);
    // The camera's EXIF block, upright like the pixels now are.
    out.params.metadata.exif = exifWithOrientation(tiff::exifBlockFromTiff(file), 1);
}

} // namespace

bool probe(Span file)
{
    if (startsWith(file, 0, "FUJIFILMCCD-RAW") || startsWith(file, 0, "IIRO") || startsWith(file, 0, "IIRS")
        || startsWith(file, 0, "MMOR") || startsWith(file, 0, "IIU\x00") || startsWith(file, 6, "HEAPCCDR")
        || startsWith(file, 0, "\x00MRM") || startsWith(file, 0, "FOVb") || startsWith(file, 4, "ftypcrx "))
        return true;
    const bool tiff = startsWith(file, 0, "II*") || startsWith(file, 0, "MM\x00*");
    const TiffOrigin origin = tiff ? tiffOrigin(file) : TiffOrigin::Unknown;
    if (origin == TiffOrigin::Unknown)
        return false;
    if (startsWith(file, 8, "CR\x02"))
        return true;
    // Whether LibRaw finds sensor data in it; it refuses plain RGB TIFFs.
    try {
        Developer d;
        return d.open(file) == LIBRAW_SUCCESS;
    } catch (const ImagingError&) {
        // Without LibRaw a DNG is still known for one, so that reading it
        // says which library is missing; other camera TIFFs are read as TIFF.
        return origin == TiffOrigin::Dng;
    } catch (const std::exception&) {
        return false;
    }
}

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    if (!headerOnly) {
        develop(file, out, false);
        return;
    }
    Developer d;
    open(d, file);
    if (d.lib.libraw_adjust_sizes_info_only(d.raw.get()) != LIBRAW_SUCCESS)
        throw ImagingError(QStringLiteral("The camera RAW file is damaged (picture size)."));
    const QSize size(d.raw->sizes.iwidth, d.raw->sizes.iheight);
    checkDimensions(size.width(), size.height(), "camera RAW");
    fillHeader(d, size, out.params);
}

void decodeReduced(Span file, DecodedPicture& out, const SizeHint& hint)
{
    const QSize full = fullSize(file);
    QSize wanted;
    if (full.isValid()) {
        EncodingParams header;
        header.width = full.width();
        header.height = full.height();
        wanted = hint(header);
    }
    // Half size takes each 2 x 2 block of the sensor as one pixel; it is
    // used only when that is still at least what the hint asks for.
    const bool half = !wanted.isEmpty() && (full.width() / 2) >= wanted.width() && (full.height() / 2) >= wanted.height();
    develop(file, out, half);
    if (half)
        out.fullSize = full;
}

} // namespace imaging::raw
