/*
 * Reads Windows icons and cursors and writes icons with a single image. Reading scans the
 * directory, looks at the header of each image's own data, picks the largest usable one and
 * decodes it either as an embedded PNG, through the general picture reader, or as a headless
 * bitmap with a transparency mask. Writing makes the same two kinds of entry: PNG for pictures
 * that are large or have alpha, a classic bitmap for the rest, behind a directory of one entry.
 * Sizes claimed by the file are checked against its length and the limits before pixels are
 * allocated.
 */
#include "IcoCodec.h"

#include "imaging/Limits.h"
#include "imaging/PictureIO.h"
#include "imaging/codecs/RasterSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace imaging::ico {

namespace {

constexpr const char* kIco = "ICO";
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kDirEntrySize = 16;

// One image of the directory, with what its own header says about it.
struct Entry {
    std::size_t offset = 0;
    std::size_t size = 0;  // bytes from the offset to the end of the file or of the entry
    bool png = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bits = 0;          // bits per pixel of the image data
    int pngBitDepth = 0;
    int pngChannels = 0;
};

std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool probeType(Span file, int type)
{
    // The 6-byte header and at least one directory entry must be there before the bytes are read
    // directly.
    if (file.size < 6 + kDirEntrySize)
        return false;
    const unsigned char* p = file.data;
    const int reserved = p[0] | (p[1] << 8), kind = p[2] | (p[3] << 8), count = p[4] | (p[5] << 8);
    if (reserved != 0 || kind != type || count == 0 || 6 + std::size_t(count) * kDirEntrySize > file.size)
        return false;
    const unsigned char* e = p + 6;
    const std::uint32_t offset = std::uint32_t(e[12]) | (std::uint32_t(e[13]) << 8) | (std::uint32_t(e[14]) << 16)
        | (std::uint32_t(e[15]) << 24);
    // The format has no signature beyond a few small numbers, so the first entry is tested too:
    // its data must start after the directory and inside the file. With three entries the
    // directory ends at 6 + 48 = 54, and a smaller offset is refused.
    return offset >= 6 + std::size_t(count) * kDirEntrySize && offset < file.size;
}

// Reads what the entry's own data says about its size and depth; false when
// the data is not a picture we know.
bool inspect(Span file, Entry& e)
{
    const unsigned char* d = file.data + e.offset;
    // 33 bytes hold the signature (8) and the whole IHDR chunk: length, type, 13 bytes of data and
    // checksum.
    if (e.size >= 33 && std::memcmp(d, kPngSignature, 8) == 0 && std::memcmp(d + 12, "IHDR", 4) == 0) {
        e.png = true;
        e.width = be32(d + 16);
        e.height = be32(d + 20);
        e.pngBitDepth = d[24];
        const int colourType = d[25];
        // Truecolour has 3 channels, grey with alpha 2, truecolour with alpha 4; grey and palette
        // images have 1. Depth 8 with colour type 6 thus gives 32 bits, which chooseEntry compares
        // with the depth of bitmap entries.
        e.pngChannels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
        e.bits = e.pngBitDepth * e.pngChannels;
        return e.width > 0 && e.height > 0;
    }
    if (e.size < 40)
        return false;
    ByteReader r(Span{d, e.size}, kIco);
    const std::uint32_t headerSize = r.u32le();
    // Larger headers are accepted, as they begin with the same 40 bytes.
    if (headerSize < 40 || headerSize > e.size)
        return false;
    e.width = r.s32le();
    const std::int32_t doubled = r.s32le();
    r.skip(2);
    e.bits = r.u16le();
    // The height covers the colour bits and the mask below them.
    e.height = doubled / 2;
    if (e.width <= 0 || e.height <= 0
        || !(e.bits == 1 || e.bits == 4 || e.bits == 8 || e.bits == 16 || e.bits == 24 || e.bits == 32))
        return false;
    // Its palette and colour bits must be there (a missing mask only means opaque).
    r.skip(16);
    std::uint64_t colours = r.u32le();
    // Above 8 bits there is no palette to count. Up to 8 bits, a count of 0 or one too large for
    // the depth means a full palette, for example 16 colours at 4 bits; decodeBmpEntry applies the
    // same rule.
    if (e.bits > 8)
        colours = 0;
    else if (colours == 0 || colours > (1u << e.bits))
        colours = 1u << e.bits;
    // Rows are padded to whole 32-bit units: 17 pixels at 4 bits are 68 bits, so 3 units or 12
    // bytes.
    const std::uint64_t stride = (std::uint64_t(e.width) * std::uint64_t(e.bits) + 31) / 32 * 4;
    return e.width <= (std::int64_t(1) << 30)
        && headerSize + 4 * colours + stride * std::uint64_t(e.height) <= std::uint64_t(e.size);
}

// An entry the limits allow; one that claims an impossible size is skipped
// so that the others can still be read.
bool withinLimits(const Entry& e)
{
    // The sides are capped first so that their product, at most 2^60, can't overflow.
    return e.width <= (std::int64_t(1) << 30) && e.height <= (std::int64_t(1) << 30)
        && std::uint64_t(e.width) * std::uint64_t(e.height) <= Limits::maxPixels;
}

// The largest image; among images of the same size, the deepest.
Entry chooseEntry(Span file)
{
    ByteReader r(file, kIco);
    r.skip(4);
    const int count = r.u16le();
    r.need(std::size_t(count) * kDirEntrySize);
    const std::size_t dirEnd = 6 + std::size_t(count) * kDirEntrySize;
    Entry best;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        // The directory's own width, height and depth are passed over; inspect takes them from the
        // image data.
        r.skip(8);
        const std::uint32_t bytes = r.u32le();
        const std::uint32_t offset = r.u32le();
        if (offset < dirEnd || offset >= file.size)
            continue;
        Entry e;
        e.offset = offset;
        // Some writers get the entry's byte count wrong; the file's end is the hard limit.
        e.size = std::min<std::size_t>(file.size - offset, bytes ? bytes : file.size - offset);
        // The stated byte count is tried first. If the image doesn't fit in it, the entry is tried
        // again with everything up to the end of the file, and skipped only if that fails too.
        if (!inspect(file, e)) {
            e.size = file.size - offset;
            if (!inspect(file, e))
                continue;
        }
        if (!withinLimits(e))
            continue;
        const std::int64_t area = e.width * e.height, bestArea = best.width * best.height;
        // A 48 x 48 image at 8 bits beats a 32 x 32 one at 32 bits; depth decides only between
        // equal areas. With both equal, the earlier entry stays.
        if (!found || area > bestArea || (area == bestArea && e.bits > best.bits)) {
            best = e;
            found = true;
        }
    }
    if (!found)
        throw ImagingError(QStringLiteral("The icon file holds no image that can be read."));
    return best;
}

// Turns a bitmap entry into a picture, top row first. It expects an entry that inspect has
// accepted, with width, height and depth already in range.
QImage decodeBmpEntry(Span file, const Entry& e)
{
    ByteReader r(Span{file.data + e.offset, file.size - e.offset}, kIco);
    const std::uint32_t headerSize = r.u32le();
    r.skip(8);
    r.skip(2);
    const int bits = r.u16le();
    const std::uint32_t compression = r.u32le();
    r.skip(12);
    std::uint32_t colours = r.u32le();
    if (compression != 0)
        throw ImagingError(QStringLiteral("Compressed bitmaps inside icons are not supported."));
    const int w = int(e.width), h = int(e.height);
    checkDimensions(w, h, kIco);
    // The palette, or the pixels when there is none, starts right after the header, whatever the
    // header's length.
    r.seek(headerSize);

    QVector<QRgb> palette;
    if (bits <= 8) {
        if (colours == 0 || colours > (1u << bits))
            colours = 1u << bits;
        palette.resize(int(colours));
        for (std::uint32_t i = 0; i < colours; ++i) {
            const std::uint8_t* c = r.take(4);
            // Palette entries are stored as blue, green, red and an unused byte.
            palette[int(i)] = qRgb(c[2], c[1], c[0]);
        }
    }
    const std::size_t xorStride = checkedMul((checkedMul(std::size_t(w), std::size_t(bits)) + 31) / 32, 4);
    const std::size_t andStride = (std::size_t(w) + 31) / 32 * 4;
    const std::size_t xorBytes = checkedMul(xorStride, std::size_t(h));
    r.need(xorBytes);
    const std::uint8_t* xorData = r.take(xorBytes);
    // A missing mask (some writers leave it out of 32-bit images) means opaque.
    const std::size_t andBytes = checkedMul(andStride, std::size_t(h));
    const std::uint8_t* andData = r.remaining() >= andBytes ? r.take(andBytes) : nullptr;

    QImage img = raster::newImage(w, h, QImage::Format_ARGB32, kIco);
    bool alphaChannel = false;
    if (bits == 32) {
        // Many 32-bit icons leave the fourth byte at 0 throughout. Taken as alpha, that would make
        // the whole picture invisible, so it counts only if some pixel has a value other than 0;
        // otherwise the mask decides.
        for (std::size_t i = 3; i < xorBytes && !alphaChannel; i += 4)
            alphaChannel = xorData[i] != 0;
    }
    bool transparent = false;
    for (int y = 0; y < h; ++y) {
        // Both the colour rows and the mask rows are stored bottom-up, so row 0 of the picture is
        // the last one in the data.
        const std::uint8_t* src = xorData + std::size_t(h - 1 - y) * xorStride;
        const std::uint8_t* mask = andData ? andData + std::size_t(h - 1 - y) * andStride : nullptr;
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb c;
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 is shifted by 4
                // and x = 1 by 0; at 1 bit, x = 0 is shifted by 7.
                const int index = (src[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
                // A short palette may not cover every index; an index past its end becomes black.
                c = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
                break;
            }
            case 16: {
                const int v = src[2 * x] | (src[2 * x + 1] << 8);
                // Repeats the top bits in the low ones so that the full range is reached: 31
                // becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
                const auto five = [](int c5) { return (c5 << 3) | (c5 >> 2); };
                c = qRgb(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
                break;
            }
            case 24:
                c = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
                break;
            default:
                c = qRgba(src[4 * x + 2], src[4 * x + 1], src[4 * x], alphaChannel ? src[4 * x + 3] : 255);
                break;
            }
            // A set mask bit makes the pixel fully transparent. The mask is ignored when the
            // pixels have an alpha channel of their own.
            if (!alphaChannel && mask && ((mask[x >> 3] >> (7 - (x & 7))) & 1))
                c &= 0x00FFFFFFu;
            transparent |= qAlpha(c) != 255;
            dst[x] = c;
        }
    }
    // A picture that turned out fully opaque is returned without an alpha channel.
    return transparent ? img : raster::trueColor(img, false);
}

} // namespace

bool probeIco(Span file)
{
    return probeType(file, 1);
}

bool probeCur(Span file)
{
    return probeType(file, 2);
}

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    ByteReader r(file, kIco);
    const int reserved = r.u16le(), kind = r.u16le();
    if (reserved != 0 || (kind != 1 && kind != 2))
        throw ImagingError(QStringLiteral("The file is not a Windows icon or cursor."));
    const Entry e = chooseEntry(file);
    checkDimensions(e.width, e.height, kIco);

    EncodingParams& p = out.params;
    p.width = int(e.width);
    p.height = int(e.height);
    p.dpiX = p.dpiY = 0;
    if (e.png) {
        p.bitsPerSample = e.pngBitDepth;
        p.samplesPerPixel = e.pngChannels;
        p.typeDetail = QStringLiteral("PNG");
    } else {
        // 16-bit pixels hold 5 bits for each of three colours. A 32-bit entry counts as four
        // samples even if its fourth byte is unused, since only decoding the pixels shows that.
        p.bitsPerSample = e.bits <= 8 ? e.bits : e.bits == 16 ? 5 : 8;
        p.samplesPerPixel = e.bits <= 8 ? 1 : e.bits == 32 ? 4 : 3;
        p.typeDetail.clear();
    }
    if (headerOnly)
        return;
    if (e.png) {
        DecodedPicture inner = decodePicture(Span{file.data + e.offset, e.size}, QStringLiteral("icon.png"),
                                             ReadScope::Orvane, false);
        // The params were filled from the PNG's header, so a decoded picture of another size would
        // contradict them.
        if (inner.image.width() != p.width || inner.image.height() != p.height)
            throw ImagingError(QStringLiteral("The icon file is damaged (the PNG image does not match its header)."));
        out.image = inner.image;
    } else {
        out.image = decodeBmpEntry(file, e);
    }
}

// Writes one image and puts the directory in front of it afterwards, as the entry needs the
// finished data's length and depth.
QByteArray encodeIco(const QImage& picture, const EncodingParams& params)
{
    const int w = picture.width(), h = picture.height();
    // A bitmap entry written here has an all-opaque mask, so a picture with an alpha channel has
    // to go out as PNG.
    const bool usePng = w > 255 || h > 255 || picture.hasAlphaChannel();
    QByteArray image;
    int bitCount = 32, paletteCount = 0;
    if (usePng) {
        EncodingParams pngParams;
        pngParams.fileType = FileType::PNG;
        pngParams.dpiX = params.dpiX;
        pngParams.dpiY = params.dpiY;
        pngParams.bitsPerSample = 8;
        pngParams.samplesPerPixel = picture.hasAlphaChannel() ? 4 : 3;
        pngParams.pngCompression = 9;
        image = encodePicture(raster::trueColor(picture, true), pngParams, FileType::PNG);
    } else {
        // A classic bitmap entry: colour bits bottom-up, then an all-opaque mask.
        const int colours = params.paletteColors();
        IndexedPicture ix;
        QImage rgb;
        // Picks the smallest depth that fits: 1 bit for two colours, 4 bits for 3 to 16, 8 bits
        // above that. A picture that is already indexed gets 8 bits whatever its colour count, and
        // one with no palette asked for gets 24.
        if (colours == 2 && picture.format() != QImage::Format_Indexed8) {
            bitCount = 1;
            ix = raster::indexedForWriting(raster::blackAndWhite(picture), 2);
        } else if (colours > 2 || picture.format() == QImage::Format_Indexed8) {
            bitCount = colours > 2 && colours <= 16 && picture.format() != QImage::Format_Indexed8 ? 4 : 8;
            ix = raster::indexedForWriting(picture, colours > 2 ? colours : 256);
        } else {
            bitCount = 24;
            rgb = raster::trueColor(picture, false);
        }
        // The full palette for the depth is written, with black in the places left over, because
        // the header below gives the colour count as 0.
        paletteCount = bitCount <= 8 ? 1 << bitCount : 0;
        const std::size_t xorStride = (std::size_t(w) * std::size_t(bitCount) + 31) / 32 * 4;
        const std::size_t andStride = (std::size_t(w) + 31) / 32 * 4;
        ByteWriter b(image);
        b.u32le(40);
        b.u32le(std::uint32_t(w));
        // Twice the height, as the mask's rows count too; inspect halves it again.
        b.u32le(std::uint32_t(2 * h));
        b.u16le(1);
        b.u16le(unsigned(bitCount));
        b.u32le(0);
        b.u32le(std::uint32_t((xorStride + andStride) * std::size_t(h)));
        // The header wants pixels per metre: 96 dpi gives 96 / 0.0254, rounded to 3780.
        b.u32le(std::uint32_t(std::lround(params.dpiX / 0.0254)));
        b.u32le(std::uint32_t(std::lround(params.dpiY / 0.0254)));
        b.u32le(0);
        b.u32le(0);
        for (int i = 0; i < paletteCount; ++i) {
            const QRgb c = i < ix.palette.size() ? ix.palette[i] : qRgb(0, 0, 0);
            b.u8(unsigned(qBlue(c)));
            b.u8(unsigned(qGreen(c)));
            b.u8(unsigned(qRed(c)));
            b.u8(0);
        }
        std::vector<std::uint8_t> row(xorStride);
        // Bottom row first, to match the positive height in the header.
        for (int y = h - 1; y >= 0; --y) {
            // The row buffer is reused and the packed pixels are merged in with |=, so bits left
            // from the row before would spoil this one. It also keeps the padding at 0.
            std::fill(row.begin(), row.end(), 0);
            if (bitCount == 24) {
                const uchar* src = rgb.constScanLine(y);
                for (int x = 0; x < w; ++x) {
                    row[std::size_t(3 * x)] = src[3 * x + 2];
                    row[std::size_t(3 * x + 1)] = src[3 * x + 1];
                    row[std::size_t(3 * x + 2)] = src[3 * x];
                }
            } else {
                const std::uint8_t* src = ix.row(y);
                const int perByte = 8 / bitCount;
                for (int x = 0; x < w; ++x)
                    row[std::size_t(x / perByte)] |= std::uint8_t(src[x] << (8 - bitCount * (x % perByte + 1)));
            }
            b.bytes(row.data(), row.size());
        }
        b.zeros(andStride * std::size_t(h));
    }

    QByteArray out;
    ByteWriter w8(out);
    w8.u16le(0);
    w8.u16le(1);
    w8.u16le(1);
    // One byte can't hold 256, so the format writes that size as 0. The same goes for a palette of
    // 256 colours two lines below.
    w8.u8(w > 255 ? 0 : unsigned(w));
    w8.u8(h > 255 ? 0 : unsigned(h));
    w8.u8(paletteCount > 0 && paletteCount < 256 ? unsigned(paletteCount) : 0);
    w8.u8(0);
    w8.u16le(1);
    w8.u16le(unsigned(bitCount));
    w8.u32le(std::uint32_t(image.size()));
    // The image data follows the header and the single entry directly, at offset 6 + 16 = 22.
    w8.u32le(6 + kDirEntrySize);
    w8.bytes(image);
    return out;
}

} // namespace imaging::ico
