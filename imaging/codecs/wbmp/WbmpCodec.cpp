/*
 * Reads and writes one-bit wireless bitmaps of type 0: two zero bytes, two variable-length sizes,
 * then the packed rows. parseHeader serves both probe and decode, and leaves the offset of the
 * first row for them. Only probe compares the size of the file with the header; decode takes the
 * rows it needs and ignores what follows. encode writes the same layout, with putMultiByte as the
 * counterpart of multiByte.
 */
#include "WbmpCodec.h"

#include "imaging/Limits.h"
#include "imaging/codecs/RasterSupport.h"

#include <cstring>
#include <optional>

namespace imaging::wbmp {

namespace {

constexpr const char* kWbmp = "WBMP";

// A multi-byte integer: 7 bits per byte, the high bit set on every byte but
// the last. Four bytes (28 bits) are more than any picture size needs.
std::optional<std::uint32_t> multiByte(const unsigned char* data, std::size_t size, std::size_t& pos)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= size)
            return std::nullopt;
        const unsigned char b = data[pos++];
        // Earlier bytes are the more significant: 0x81 0x00 gives (1 << 7) | 0 = 128.
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return v;
    }
    // The fourth byte still announced another one. Refusing it keeps every accepted value below
    // 2^28.
    return std::nullopt;
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t dataStart = 0;
};

// Type 0 only: a zero type field, a zero fixed-header byte, then the size.
std::optional<Header> parseHeader(Span file)
{
    std::size_t pos = 0;
    const auto type = multiByte(file.data, file.size, pos);
    if (!type || *type != 0 || pos >= file.size || file.data[pos] != 0)
        return std::nullopt;
    ++pos;
    const auto w = multiByte(file.data, file.size, pos);
    const auto h = multiByte(file.data, file.size, pos);
    if (!w || !h || *w == 0 || *h == 0)
        return std::nullopt;
    return Header{*w, *h, pos};
}

// Splits the value from its low end and writes the groups from the high end: 128 gives the groups
// 0 and 1, written as 0x81 0x00. Zero still takes one byte.
void putMultiByte(ByteWriter& w, std::uint32_t v)
{
    unsigned char groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<unsigned char>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n-- > 0)
        w.u8(groups[n] | (n > 0 ? 0x80u : 0u));
}

} // namespace

bool probe(Span file)
{
    // No magic number: a header that parses and a size that matches the file exactly.
    const auto h = parseHeader(file);
    if (!h)
        return false;
    const std::uint64_t rowBytes = (std::uint64_t(h->width) + 7) / 8;
    // Both sizes are below 2^28, so this 64-bit product cannot overflow.
    return h->dataStart + rowBytes * h->height == file.size;
}

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    const auto h = parseHeader(file);
    if (!h) {
        // Type, fixed byte and two sizes take at least one byte each.
        if (file.size < 4)
            ByteReader(file, kWbmp).truncated();
        throw ImagingError(QStringLiteral("The file is not a wireless bitmap of type 0."));
    }
    checkDimensions(h->width, h->height, kWbmp);
    EncodingParams& p = out.params;
    p.width = int(h->width);
    p.height = int(h->height);
    p.dpiX = p.dpiY = 0;
    p.bitsPerSample = 1;
    p.samplesPerPixel = 1;
    p.typeDetail.clear();
    if (headerOnly)
        return;
    const std::size_t rowBytes = (std::size_t(h->width) + 7) / 8;
    ByteReader r(file, kWbmp);
    r.seek(h->dataStart);
    r.need(checkedMul(rowBytes, h->height));
    QImage img = raster::newImage(p.width, p.height, QImage::Format_Mono, kWbmp);
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Row by row, because QImage pads its lines to 32 bits and the file only to whole bytes.
    for (int y = 0; y < p.height; ++y)
        std::memcpy(img.scanLine(y), r.take(rowBytes), rowBytes);
    out.image = img;
}

QByteArray encode(const QImage& picture, const EncodingParams&)
{
    const QImage mono = raster::blackAndWhite(picture);
    QByteArray out;
    ByteWriter w(out);
    w.u8(0);
    w.u8(0);
    putMultiByte(w, std::uint32_t(mono.width()));
    putMultiByte(w, std::uint32_t(mono.height()));
    const std::size_t rowBytes = (std::size_t(mono.width()) + 7) / 8;
    // Clears the unused low bits of the last byte in a row: width 10 shifts by 6 and keeps 0xC0,
    // width 16 shifts by 0 and keeps 0xFF.
    const auto lastMask = std::uint8_t(0xFF << ((8 - mono.width() % 8) % 8));
    for (int y = 0; y < mono.height(); ++y) {
        const std::size_t at = w.size();
        w.bytes(mono.constScanLine(y), rowBytes);
        out[qsizetype(at + rowBytes - 1)] = char(std::uint8_t(out[qsizetype(at + rowBytes - 1)]) & lastMask);
    }
    return out;
}

} // namespace imaging::wbmp
