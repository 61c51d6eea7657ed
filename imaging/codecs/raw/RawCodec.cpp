#include "RawCodec.h"

#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/codecs/RasterSupport.h"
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

// A camera's TIFF-structured file names the camera (Make) or the DNG
// version in its first directory; scans and exported pictures rarely do.
bool tiffNamesCamera(Span file)
{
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
            if (tag == 0x010F || tag == 0xC612)
                return true;
            r.skip(10);
        }
    } catch (const ImagingError&) {
    }
    return false;
}

struct Developer {
    std::unique_ptr<LibRaw> raw = std::make_unique<LibRaw>();
    bool dataError = false;

    Developer()
    {
        // LibRaw's own handlers print to the terminal; the error is ours to report.
        raw->set_dataerror_handler([](void* self, const char*, int) { static_cast<Developer*>(self)->dataError = true; },
                                   this);
        libraw_output_params_t& o = raw->imgdata.params;
        o.use_camera_wb = 1;
        o.output_color = 1;  // sRGB primaries
        o.output_bps = 8;
        // and the sRGB curve rather than dcraw's BT.709 one
        o.gamm[0] = 1.0 / 2.4;
        o.gamm[1] = 12.92;
        o.max_raw_memory_mb = unsigned(std::min<std::uint64_t>(memoryBudget() >> 20, 1u << 30));
    }
};

[[noreturn]] void fail(int code)
{
    if (code == LIBRAW_UNSUFFICIENT_MEMORY || code == LIBRAW_MEMPOOL_OVERFLOW)
        throw ImagingError(QStringLiteral("Not enough memory to develop the camera RAW file."));
    if (code == LIBRAW_FILE_UNSUPPORTED)
        throw ImagingError(QStringLiteral("This camera RAW file is not supported."));
    throw ImagingError(QStringLiteral("The camera RAW file is damaged (%1).").arg(QLatin1String(libraw_strerror(code))));
}

void open(Developer& d, Span file)
{
    // LibRaw only reads the buffer, whatever its signature says.
    const int code = d.raw->open_buffer(const_cast<unsigned char*>(file.data), file.size);
    if (code != LIBRAW_SUCCESS)
        fail(code);
}

// The size the developed picture has at full size, turned as the file says.
QSize fullSize(Span file)
{
    Developer d;
    open(d, file);
    if (d.raw->adjust_sizes_info_only() != LIBRAW_SUCCESS)
        return {};
    return QSize(d.raw->imgdata.sizes.iwidth, d.raw->imgdata.sizes.iheight);
}

void fillHeader(const Developer& d, QSize size, EncodingParams& p)
{
    p.width = size.width();
    p.height = size.height();
    p.bitsPerSample = 8;
    p.samplesPerPixel = 3;
    const libraw_iparams_t& id = d.raw->imgdata.idata;
    QString camera = QString::fromLatin1(id.make).trimmed();
    const QString model = QString::fromLatin1(id.model).trimmed();
    if (!model.isEmpty())
        camera += (camera.isEmpty() ? QString() : QStringLiteral(" ")) + model;
    p.typeDetail = id.dng_version ? (QStringLiteral("DNG ") + camera).trimmed() : camera;
}

void develop(Span file, DecodedPicture& out, bool half)
{
    Developer d;
    d.raw->imgdata.params.half_size = half ? 1 : 0;
    open(d, file);
    const libraw_image_sizes_t& s = d.raw->imgdata.sizes;
    checkDimensions(s.width, s.height, "camera RAW");
    // The sensor data (a few samples a pixel at most), the four-channel
    // working picture and the eight-bit result, with ours beside it.
    const std::uint64_t shrink = half ? 4 : 1;
    const std::uint64_t sensor = mulBytes(mulBytes(s.raw_width, s.raw_height), 2 * 4);
    const std::uint64_t working = mulBytes(mulBytes(s.width, s.height), 8) / shrink;
    const std::uint64_t result = 2 * pictureBytes(s.width, s.height, 3) / shrink;
    checkMemory(addBytes(addBytes(sensor, working), result), "camera RAW");
    int code = d.raw->unpack();
    if (code != LIBRAW_SUCCESS)
        fail(code);
    code = d.raw->dcraw_process();
    if (code != LIBRAW_SUCCESS)
        fail(code);
    int width = 0, height = 0, colors = 0, bps = 0;
    d.raw->get_mem_image_format(&width, &height, &colors, &bps);
    if (colors != 3 || bps != 8)
        throw ImagingError(QStringLiteral("This camera RAW file is not supported (%1 channels of %2 bits).")
                               .arg(colors)
                               .arg(bps));
    QImage picture = raster::newImage(width, height, QImage::Format_RGB888, "camera RAW");
    code = d.raw->copy_mem_image(picture.bits(), int(picture.bytesPerLine()), 0);
    if (code != LIBRAW_SUCCESS)
        fail(code);
    out.image = picture;
    out.damaged = d.dataError || d.raw->error_count() > 0;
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
    if (!tiff || !tiffNamesCamera(file))
        return false;
    if (startsWith(file, 8, "CR\x02"))
        return true;
    // Whether LibRaw finds sensor data in it; it refuses plain RGB TIFFs.
    try {
        Developer d;
        return d.raw->open_buffer(const_cast<unsigned char*>(file.data), file.size) == LIBRAW_SUCCESS;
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
    if (d.raw->adjust_sizes_info_only() != LIBRAW_SUCCESS)
        throw ImagingError(QStringLiteral("The camera RAW file is damaged (picture size)."));
    const QSize size(d.raw->imgdata.sizes.iwidth, d.raw->imgdata.sizes.iheight);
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
