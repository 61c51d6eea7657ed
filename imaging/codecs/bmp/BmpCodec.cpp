/*
 * Recognises, reads and writes BMP pictures. decode first lets readHeader turn the various header
 * sizes into one Header, checks depth against compression and fills the params; with headerOnly it
 * stops there. Otherwise the header picks one path: an embedded JPEG or PNG, run-length data,
 * palette indices, 24-bit rows, or 16- and 32-bit pixels split by masks. The reader is moved to
 * the palette and then to the pixels, in that order, as the palette's size may decide where the
 * pixels start. encode writes uncompressed bottom-up rows of 1, 4, 8 or 24 bits.
 */
#include "BmpCodec.h"

#include "imaging/codecs/RasterSupport.h"
#include "imaging/Limits.h"
#include "imaging/Quantize.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace imaging::bmp {

namespace {

constexpr const char* kFormat = "BMP";

// Compression codes of the info header. OS/2 2.x gives 3 and 4 another
// meaning (Huffman 1-D and RLE24), neither of which we read.
enum Compression : std::uint32_t {
    BiRgb = 0,
    BiRle8 = 1,
    BiRle4 = 2,
    BiBitfields = 3,
    BiJpeg = 4,
    BiPng = 5,
    BiAlphaBitfields = 6,
};

constexpr std::uint32_t kProfileEmbedded = 0x4D424544; // 'MBED'

// What the header variants have in common. A field that a short header lacks keeps the default
// given here or gets 0 from readHeader, and the later code treats that as not given.
struct Header {
    std::uint32_t offBits = 0;
    std::uint32_t headerSize = 0;
    // Held in 64 bits so that the height can lose its sign without overflow and checkDimensions
    // sees the values before decode narrows them to int.
    std::int64_t width = 0;
    std::int64_t height = 0; // always positive; topDown tells the row order
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t sizeImage = 0;
    std::int32_t ppmX = 0, ppmY = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    bool hasMasks = false;                 // masks came from the file
    bool os2 = false;
    std::uint32_t csType = 0, profileOffset = 0, profileSize = 0;
    // File position right after the header and any masks that follow it: 14 + 40 = 54 for a plain
    // info header, 66 when three masks come after it.
    std::size_t paletteOffset = 0;
    int paletteEntrySize = 4;
};

// The sizes left out, 40, 52 and 56, belong to Windows headers; taking one for OS/2 would ignore
// its masks and the row order told by a negative height.
bool isOs2v2Size(std::uint32_t size)
{
    // OS/2 2.x headers may be cut short anywhere from 16 to 64 bytes.
    return size >= 16 && size <= 64 && size != 40 && size != 52 && size != 56;
}

Header readHeader(ByteReader& r)
{
    Header h;
    if (r.u8() != 'B' || r.u8() != 'M')
        r.damaged("no bitmap signature");
    r.skip(8); // file size and reserved words: often wrong, never needed
    h.offBits = r.u32le();
    h.headerSize = r.u32le();
    const std::size_t headerStart = 14;
    if (h.headerSize == 12) {
        h.os2 = true;
        h.width = r.u16le();
        h.height = r.u16le();
        r.skip(2);
        h.bits = r.u16le();
        h.paletteEntrySize = 3;
    } else if (h.headerSize >= 16) {
        h.os2 = isOs2v2Size(h.headerSize);
        // Four bytes of the header, its size, are already read. The cap matches a 124-byte header,
        // the longest whose fields are used, so a larger stated size does not demand more.
        r.need(std::min<std::size_t>(h.headerSize - 4, 120));
        h.width = r.s32le();
        const std::int32_t height = r.s32le();
        if (height == std::numeric_limits<std::int32_t>::min())
            r.damaged("invalid height");
        // A negative height marks rows stored top first. In an OS/2 header the sign is dropped and
        // the rows count as bottom-up.
        h.topDown = height < 0 && !h.os2;
        h.height = std::abs(std::int64_t(height));
        r.skip(2);
        h.bits = r.u16le();
        // Offsets count from the start of the header, its size field included. With a 16-byte
        // header, field(16) would need 20 bytes and returns 0, which is BiRgb. Each call that
        // reads seeks first, so the order of calls does not matter.
        const auto field = [&](std::uint32_t offset) -> std::uint32_t {
            // Fields beyond a short header read as 0.
            if (offset + 4 > h.headerSize)
                return 0;
            r.seek(headerStart + offset);
            return r.u32le();
        };
        h.compression = field(16);
        h.sizeImage = field(20);
        h.ppmX = std::int32_t(field(24));
        h.ppmY = std::int32_t(field(28));
        h.colorsUsed = field(32);
        if (h.os2) {
            if (h.compression == 3)
                r.damaged("OS/2 Huffman compression is not supported");
            if (h.compression == 4)
                r.damaged("OS/2 RLE24 compression is not supported");
        } else if (h.headerSize >= 52) {
            // The masks sit at offsets 40 to 55, just where they follow a 40-byte header. A
            // 52-byte header ends before the fourth, which then reads as 0.
            for (int i = 0; i < 4; ++i)
                h.masks[i] = field(40 + 4 * std::uint32_t(i));
            if (h.headerSize < 56)
                h.masks[3] = 0;
            h.hasMasks = true;
        }
        if (h.headerSize >= 124) {
            h.csType = field(56);
            h.profileOffset = field(112);
            h.profileSize = field(116);
        }
    } else {
        r.damaged("unknown header size");
    }
    std::size_t pos = headerStart + h.headerSize;
    if (!h.os2 && h.headerSize == 40 && (h.compression == BiBitfields || h.compression == BiAlphaBitfields)) {
        // The masks follow a plain info header.
        const int count = h.compression == BiAlphaBitfields ? 4 : 3;
        // These masks lie outside the stated header size, so pos has to move past them, or the
        // palette position would point into them.
        r.seek(pos);
        for (int i = 0; i < count; ++i)
            h.masks[i] = r.u32le();
        h.hasMasks = true;
        pos += std::size_t(count) * 4;
    }
    h.paletteOffset = pos;
    return h;
}

struct Mask {
    int shift = 0;
    std::uint64_t max = 0; // 0: the channel is absent
    int value(std::uint32_t pixel, std::uint32_t mask) const
    {
        if (max == 0)
            return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        // Scales to 0..255 with rounding: for a 5-bit channel max is 31, so 16 gives (4080 + 15) /
        // 31 = 132 and 31 gives 255. The 64-bit product leaves room for a mask of all 32 bits.
        return int((v * 255 + max / 2) / max);
    }
};

Mask analyseMask(std::uint32_t mask)
{
    Mask m;
    if (mask == 0)
        return m;
    m.shift = std::countr_zero(mask);
    const std::uint32_t bits = mask >> m.shift;
    // Adding 1 to an unbroken block of ones leaves no bit in common with it: 0x03E0 shifts down to
    // 31, and 31 & 32 is 0. The mask 5 gives 5 & 6 = 4 and is refused, since value() needs
    // contiguous bits.
    if ((bits & (bits + 1)) != 0)
        throw ImagingError(QStringLiteral("The BMP file is damaged (colour masks are not contiguous)."));
    m.max = bits;
    return m;
}

QVector<QRgb> readPalette(ByteReader& r, const Header& h)
{
    if (h.bits > 8)
        return {};
    const std::uint32_t full = 1u << h.bits;
    // A count of 0, or one as large as the depth allows, means a full table.
    std::uint32_t count = h.colorsUsed && h.colorsUsed < full ? h.colorsUsed : full;
    if (h.os2 && h.headerSize == 12)
        count = full;
    // Writers that trim the palette are common; take what lies before the pixels.
    std::size_t end = h.offBits > h.paletteOffset ? std::size_t(h.offBits) : r.size();
    end = std::min(end, r.size());
    // With pixels at 62 and the palette at 54 there is room for two 4-byte entries, whatever count
    // the header states.
    const std::size_t available = end > h.paletteOffset ? (end - h.paletteOffset) / std::size_t(h.paletteEntrySize) : 0;
    count = std::uint32_t(std::min<std::size_t>(count, available));
    QVector<QRgb> palette;
    palette.reserve(int(count));
    r.seek(h.paletteOffset);
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* p = r.take(std::size_t(h.paletteEntrySize));
        palette.append(qRgb(p[2], p[1], p[0]));
    }
    if (palette.isEmpty()) {
        // No palette at all: show the indices as grey levels.
        for (std::uint32_t i = 0; i < full; ++i) {
            // At 4 bits full is 16 and index 5 becomes 5 * 255 / 15 = 85. The depth is at least 1
            // here, so the divisor is not 0.
            const int v = int(i * 255 / (full - 1));
            palette.append(qRgb(v, v, v));
        }
    }
    return palette;
}

bool isBlackWhite(const QVector<QRgb>& palette)
{
    if (palette.size() != 2)
        return false;
    // The alpha byte that qRgb sets is masked off. Either order passes, because the Mono picture
    // gets this same palette as its colour table.
    const QRgb a = palette[0] & 0xFFFFFFu, b = palette[1] & 0xFFFFFFu;
    return (a == 0 && b == 0xFFFFFF) || (a == 0xFFFFFF && b == 0);
}

// RGB bytes of every possible index; indices beyond the palette show black.
using ColourTable = std::array<std::array<std::uint8_t, 3>, 256>;

ColourTable colourTable(const QVector<QRgb>& palette)
{
    ColourTable table{};
    for (int i = 0; i < int(palette.size()) && i < 256; ++i)
        table[std::size_t(i)] = {std::uint8_t(qRed(palette[i])), std::uint8_t(qGreen(palette[i])),
                                 std::uint8_t(qBlue(palette[i]))};
    return table;
}

// Expands palette indices (one byte per pixel) to RGB888 rows.
void expandIndices(const std::uint8_t* indices, int width, const ColourTable& table, uchar* dst)
{
    for (int x = 0; x < width; ++x, dst += 3)
        std::memcpy(dst, table[indices[x]].data(), 3);
}

// RLE4/RLE8 into one index byte per pixel, top row first. Runs past the right
// edge are clipped; pixels the stream never sets keep index 0.
std::vector<std::uint8_t> decodeRle(ByteReader& r, const Header& h)
{
    const std::size_t w = std::size_t(h.width), rows = std::size_t(h.height);
    std::vector<std::uint8_t> out(checkedMul(w, rows), 0);
    const bool four = h.compression == BiRle4;
    std::size_t x = 0, line = 0; // line counts in file order (bottom-up unless topDown)
    // x moves on even when nothing is stored, so pixels past the right edge are dropped and do not
    // wrap into the next row.
    auto put = [&](std::uint8_t index) {
        if (x < w && line < rows) {
            const std::size_t y = h.topDown ? line : rows - 1 - line;
            out[y * w + x] = index;
        }
        ++x;
    };
    while (true) {
        if (line >= rows)
            break;
        const std::uint8_t count = r.u8();
        const std::uint8_t value = r.u8();
        if (count > 0) {
            // RLE4 runs alternate the two halves of the byte, high half first: 05 12 sets 1 2 1 2
            // 1. The test of x ends a run early at the edge.
            for (int i = 0; i < count && x < w; ++i)
                put(four ? std::uint8_t((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++line;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            // Moves right and on in file order; the pixels jumped over keep index 0.
            x += r.u8();
            line += r.u8();
        } else { // absolute run of `value` pixels, padded to a 16-bit boundary
            const std::size_t bytes = four ? (std::size_t(value) + 1) / 2 : value;
            // All bytes of the run are taken before its pixels are stored, so clipping cannot
            // leave the reader inside the run. Five RLE4 pixels use 3 bytes, and the odd count
            // calls for one padding byte.
            const unsigned char* p = r.take(bytes);
            for (int i = 0; i < value; ++i)
                put(four ? std::uint8_t((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) : p[i]);
            if (bytes & 1)
                r.skip(1);
        }
    }
    return out;
}

void decodeEmbedded(Span file, const Header& h, DecodedPicture& out)
{
    const FormatInfo* format = formatByType(h.compression == BiJpeg ? FileType::JPEG : FileType::PNG);
    if (h.offBits >= file.size || !format || !format->decode)
        throw ImagingError(QStringLiteral("The BMP file is truncated or damaged."));
    std::size_t size = file.size - h.offBits;
    if (h.sizeImage && h.sizeImage < size)
        size = h.sizeImage;
    DecodedPicture inner;
    format->decode(Span{file.data + h.offBits, size}, inner, false);
    // decode has already reported the outer header's size, so the picture inside must agree with
    // it. Only its image is kept; params read with it are dropped.
    if (inner.image.width() != h.width || inner.image.height() != h.height)
        throw ImagingError(QStringLiteral("The BMP file is damaged (embedded picture of the wrong size)."));
    out.image = inner.image;
}

} // namespace

// Needs the 18 bytes up to the end of the header size field. Two letters match easily by chance,
// so the size must also be plausible.
bool probe(Span file)
{
    if (file.size < 18 || file.data[0] != 'B' || file.data[1] != 'M')
        return false;
    const std::uint32_t size = std::uint32_t(file.data[14]) | (std::uint32_t(file.data[15]) << 8)
        | (std::uint32_t(file.data[16]) << 16) | (std::uint32_t(file.data[17]) << 24);
    return size == 12 || (size >= 16 && size <= 4096);
}

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    ByteReader r(file, kFormat);
    const Header h = readHeader(r);
    checkDimensions(h.width, h.height, kFormat);
    switch (h.bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
        break;
    case 0:
        // A depth of 0 is accepted only for an embedded picture, which carries its own depth.
        if (h.compression == BiJpeg || h.compression == BiPng)
            break;
        [[fallthrough]];
    default:
        r.damaged("unsupported bit depth");
    }
    const bool rle = h.compression == BiRle8 || h.compression == BiRle4;
    // decodeRle goes by the compression while the palette's size goes by the depth, so the two
    // must agree.
    if ((h.compression == BiRle8 && h.bits != 8) || (h.compression == BiRle4 && h.bits != 4))
        r.damaged("compression does not match the bit depth");
    if ((h.compression == BiBitfields || h.compression == BiAlphaBitfields) && h.bits != 16 && h.bits != 32)
        r.damaged("colour masks with an unsupported bit depth");
    if (h.compression > BiAlphaBitfields)
        r.damaged("unsupported compression");

    EncodingParams& p = out.params;
    p.width = int(h.width);
    p.height = int(h.height);
    // Pixels per metre to pixels per inch: 2835 * 0.0254 = 72.009, which rounds to 72. Zero or
    // negative values give 0.
    p.dpiX = h.ppmX > 0 ? int(std::lround(h.ppmX * 0.0254)) : 0;
    p.dpiY = h.ppmY > 0 ? int(std::lround(h.ppmY * 0.0254)) : 0;
    if (h.bits <= 8 && h.bits > 0) {
        p.bitsPerSample = h.bits;
        p.samplesPerPixel = 1;
    } else if (h.bits == 16) {
        p.bitsPerSample = 8; // 16 bits a pixel, however the masks share them out
        p.samplesPerPixel = 2;
    } else {
        p.bitsPerSample = 8;
        p.samplesPerPixel = h.bits == 32 ? 4 : 3;
    }
    if (h.os2)
        p.typeDetail = QStringLiteral("OS/2");
    else if (h.headerSize >= 124)
        p.typeDetail = QStringLiteral("Version 5");
    else if (h.headerSize >= 108)
        p.typeDetail = QStringLiteral("Version 4");
    else
        p.typeDetail = QStringLiteral("Version 3");
    if (rle)
        p.typeDetail += QStringLiteral(" RLE");
    if (h.csType == kProfileEmbedded && h.profileSize > 0) {
        checkHeaderBytes(h.profileSize, kFormat);
        // The profile offset counts from the info header, which starts at byte 14. A profile that
        // does not fit in the file is passed over and the picture still decodes.
        const std::size_t at = checkedAdd(14, h.profileOffset);
        if (at < file.size && h.profileSize <= file.size - at)
            p.metadata.icc = QByteArray(reinterpret_cast<const char*>(file.data + at), qsizetype(h.profileSize));
    }
    if (headerOnly)
        return;

    // Has to precede the palette and row code, which divides by values made from the depth, and
    // the depth may be 0 here.
    if (h.compression == BiJpeg || h.compression == BiPng) {
        decodeEmbedded(file, h, out);
        return;
    }

    const int w = int(h.width), height = int(h.height);
    const QVector<QRgb> palette = readPalette(r, h);
    const std::size_t dataStart = h.offBits ? h.offBits
                                            : h.paletteOffset + std::size_t(palette.size()) * std::size_t(h.paletteEntrySize);
    r.seek(dataStart);
    auto imageRow = [&](int fileRow) { return h.topDown ? fileRow : height - 1 - fileRow; };

    if (rle) {
        const std::vector<std::uint8_t> indices = decodeRle(r, h);
        QImage img = raster::newImage(w, height, QImage::Format_RGB888, kFormat);
        const ColourTable table = colourTable(palette);
        // decodeRle has put the top row first already, so imageRow is not applied again.
        for (int y = 0; y < height; ++y)
            expandIndices(indices.data() + std::size_t(y) * std::size_t(w), w, table, img.scanLine(y));
        out.image = img;
        return;
    }

    // Rows are padded to 4 bytes: 33 pixels of 1 bit give (33 + 31) / 32 * 4 = 8 bytes, of which
    // used counts 5.
    const std::size_t stride = checkedMul((checkedMul(std::size_t(w), std::size_t(h.bits)) + 31) / 32, 4);
    const std::size_t used = (std::size_t(w) * std::size_t(h.bits) + 7) / 8;
    // The last row may lack its padding; everything else must be there.
    r.need(checkedAdd(checkedMul(stride, std::size_t(height - 1)), used));
    // The loops below read through this pointer without further checks and rely on the r.need
    // above.
    const unsigned char* data = r.data() + r.pos();

    if (h.bits <= 8) {
        // Format_Mono has the leftmost pixel in the highest bit, as BMP does, so whole rows can be
        // copied. Other two-colour palettes go on to RGB888.
        if (h.bits == 1 && isBlackWhite(palette)) {
            QImage img = raster::newImage(w, height, QImage::Format_Mono, kFormat);
            img.setColorTable(palette);
            for (int i = 0; i < height; ++i)
                std::memcpy(img.scanLine(imageRow(i)), data + std::size_t(i) * stride, used);
            out.image = img;
            return;
        }
        QImage img = raster::newImage(w, height, QImage::Format_RGB888, kFormat);
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(w));
        const ColourTable table = colourTable(palette);
        const int perByte = 8 / h.bits;
        const int valueMask = (1 << h.bits) - 1;
        for (int i = 0; i < height; ++i) {
            const unsigned char* src = data + std::size_t(i) * stride;
            for (int x = 0; x < w; ++x) {
                // The first pixel is in the highest bits: at 4 bits x = 0 shifts by 8 - 4 * 1 = 4
                // and x = 1 by 0.
                const int shift = 8 - h.bits * (x % perByte + 1);
                indices[std::size_t(x)] = std::uint8_t((src[x / perByte] >> shift) & valueMask);
            }
            expandIndices(indices.data(), w, table, img.scanLine(imageRow(i)));
        }
        out.image = img;
        return;
    }

    if (h.bits == 24) {
        QImage img = raster::newImage(w, height, QImage::Format_RGB888, kFormat);
        for (int i = 0; i < height; ++i) {
            const unsigned char* src = data + std::size_t(i) * stride;
            uchar* dst = img.scanLine(imageRow(i));
            for (int x = 0; x < w; ++x, src += 3, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        }
        out.image = img;
        return;
    }

    // 16 and 32 bits: masks from the file, or the defaults of BI_RGB.
    std::uint32_t masks[4];
    // Masks in a longer header count only with a bitfield compression; BI_RGB pixels use the fixed
    // layout, apart from the alpha mask below.
    const bool fileMasks = h.compression == BiBitfields || h.compression == BiAlphaBitfields;
    if (fileMasks) {
        std::copy(std::begin(h.masks), std::end(h.masks), masks);
    } else if (h.bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
        masks[3] = 0;
    } else {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
        // Plain 32-bit pixels carry alpha only where a newer header says so.
        masks[3] = h.hasMasks && h.masks[3] == 0xFF000000u ? 0xFF000000u : 0;
    }
    // A 16-bit pixel has no higher bits, so a mask that reached there would make max too large and
    // the channel too dark.
    if (h.bits == 16)
        for (auto& m : masks)
            m &= 0xFFFF;
    const Mask red = analyseMask(masks[0]), green = analyseMask(masks[1]), blue = analyseMask(masks[2]);
    const Mask alpha = analyseMask(masks[3]);
    const int bytes = h.bits / 8;
    auto pixelAt = [bytes](const unsigned char* s) {
        return bytes == 2 ? std::uint32_t(s[0] | (s[1] << 8))
                          : std::uint32_t(s[0]) | (std::uint32_t(s[1]) << 8) | (std::uint32_t(s[2]) << 16)
                                | (std::uint32_t(s[3]) << 24);
    };

    bool useAlpha = alpha.max != 0;
    if (useAlpha) {
        // Many writers leave the alpha bytes at zero: such a picture is opaque.
        bool anyAlpha = false;
        // This pass over the pixels comes before the output format is chosen; it ends at the first
        // pixel with an alpha bit set.
        for (int i = 0; i < height && !anyAlpha; ++i) {
            const unsigned char* src = data + std::size_t(i) * stride;
            for (int x = 0; x < w; ++x)
                if ((pixelAt(src + x * bytes) & masks[3]) != 0) {
                    anyAlpha = true;
                    break;
                }
        }
        useAlpha = anyAlpha;
    }
    if (useAlpha) {
        QImage img = raster::newImage(w, height, QImage::Format_ARGB32, kFormat);
        for (int i = 0; i < height; ++i) {
            const unsigned char* src = data + std::size_t(i) * stride;
            auto* dst = reinterpret_cast<QRgb*>(img.scanLine(imageRow(i)));
            for (int x = 0; x < w; ++x) {
                const std::uint32_t v = pixelAt(src + x * bytes);
                dst[x] = qRgba(red.value(v, masks[0]), green.value(v, masks[1]), blue.value(v, masks[2]),
                               alpha.value(v, masks[3]));
            }
        }
        out.image = img;
        return;
    }
    QImage img = raster::newImage(w, height, QImage::Format_RGB888, kFormat);
    for (int i = 0; i < height; ++i) {
        const unsigned char* src = data + std::size_t(i) * stride;
        uchar* dst = img.scanLine(imageRow(i));
        for (int x = 0; x < w; ++x, dst += 3) {
            const std::uint32_t v = pixelAt(src + x * bytes);
            dst[0] = uchar(red.value(v, masks[0]));
            dst[1] = uchar(green.value(v, masks[1]));
            dst[2] = uchar(blue.value(v, masks[2]));
        }
    }
    out.image = img;
}

QByteArray encode(const QImage& picture, const EncodingParams& params)
{
    if (picture.isNull())
        throw ImagingError(QStringLiteral("There is no picture to write."));
    const int w = picture.width(), h = picture.height();
    const bool paletteSource = picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_MonoLSB
        || picture.format() == QImage::Format_Indexed8;
    const int colors = paletteSource ? 256 : params.paletteColors();

    IndexedPicture indexed;
    int bits = 24;
    if (colors > 0) {
        indexed = raster::indexedForWriting(picture, colors);
        // The depth asked for, even when the picture has fewer colours (a
        // palette picture without one takes what its table needs).
        const int n = std::max(int(indexed.palette.size()), params.paletteColors());
        // A palette of 5 entries takes 4 bits when paletteColors() is 0, and 8 bits when it is
        // 256.
        bits = n <= 2 ? 1 : (n <= 16 ? 4 : 8);
    }
    const std::size_t stride = checkedMul((checkedMul(std::size_t(w), std::size_t(bits)) + 31) / 32, 4);
    const std::size_t paletteBytes = bits <= 8 ? std::size_t(indexed.palette.size()) * 4 : 0;
    const std::size_t imageBytes = checkedMul(stride, std::size_t(h));
    const std::size_t offBits = 14 + 40 + paletteBytes;
    const std::size_t fileSize = checkedAdd(offBits, imageBytes);
    if (fileSize > 0xFFFFFFFFu)
        throw ImagingError(QStringLiteral("The picture is too large for a BMP file."));

    const auto ppm = [](int dpi) { return dpi > 0 ? std::uint32_t(std::lround(dpi / 0.0254)) : 0u; };
    QByteArray out;
    out.reserve(qsizetype(fileSize));
    ByteWriter wr(out);
    wr.u8('B');
    wr.u8('M');
    wr.u32le(std::uint32_t(fileSize));
    wr.u32le(0);
    wr.u32le(std::uint32_t(offBits));
    wr.u32le(40);
    wr.u32le(std::uint32_t(w));
    // A positive height announces bottom-up rows, as the loops below store them.
    wr.u32le(std::uint32_t(h));
    wr.u16le(1);
    wr.u16le(unsigned(bits));
    wr.u32le(BiRgb);
    wr.u32le(std::uint32_t(imageBytes));
    wr.u32le(ppm(params.dpiX));
    wr.u32le(ppm(params.dpiY > 0 ? params.dpiY : params.dpiX));
    wr.u32le(bits <= 8 ? std::uint32_t(indexed.palette.size()) : 0);
    wr.u32le(0);
    if (bits <= 8)
        for (QRgb c : indexed.palette) {
            wr.u8(unsigned(qBlue(c)));
            wr.u8(unsigned(qGreen(c)));
            wr.u8(unsigned(qRed(c)));
            wr.u8(0);
        }

    out.resize(qsizetype(fileSize));
    auto* pixels = reinterpret_cast<std::uint8_t*>(out.data()) + offBits;
    // The packing below ORs bits into the bytes, and row padding is not written later, so both
    // need zeros here.
    std::memset(pixels, 0, imageBytes);
    if (bits <= 8) {
        const int perByte = 8 / bits;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* idx = indexed.indices.data() + std::size_t(y) * std::size_t(w);
            std::uint8_t* dst = pixels + std::size_t(h - 1 - y) * stride;
            // An index wider than the depth would spill into its neighbour; bits was chosen from
            // the palette's size to prevent that.
            for (int x = 0; x < w; ++x)
                dst[x / perByte] |= std::uint8_t(idx[x] << (8 - bits * (x % perByte + 1)));
        }
        return out;
    }
    // True colour; alpha, if any, is left out as it is.
    const QImage rgb = picture.format() == QImage::Format_RGB888 || picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        // The top row of the picture goes last in the file. Rows are stride bytes apart, not 3 *
        // w, so the zeroed padding stays untouched.
        std::uint8_t* dst = pixels + std::size_t(h - 1 - y) * stride;
        if (rgb.format() == QImage::Format_RGB888) {
            const uchar* src = rgb.constScanLine(y);
            for (int x = 0; x < w; ++x, src += 3, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        } else {
            const auto* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < w; ++x, dst += 3) {
                dst[0] = std::uint8_t(qBlue(src[x]));
                dst[1] = std::uint8_t(qGreen(src[x]));
                dst[2] = std::uint8_t(qRed(src[x]));
            }
        }
    }
    return out;
}

} // namespace imaging::bmp
