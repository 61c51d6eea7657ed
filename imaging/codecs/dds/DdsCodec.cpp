/*
 * Turns a DDS texture into a QImage. decode hands the bytes to readHeader, which condenses the
 * header into a Layout. That Layout fills the encoding parameters and then selects decodeBlocks
 * for the 4 x 4 block formats or decodeMasks for plain pixels. Both decoders ask the reader for
 * the whole pixel area before they allocate an image, and they read one surface, leaving whatever
 * follows it. probe is a cheap test on the first eight bytes that agrees with what readHeader
 * demands.
 */
#include "DdsCodec.h"

#include "imaging/Limits.h"
#include "imaging/codecs/RasterSupport.h"

#include <bit>
#include <cstring>
#include <vector>

namespace imaging::dds {

namespace {

constexpr const char* kDds = "DDS";
constexpr std::size_t kHeaderEnd = 128;   // magic + header
constexpr std::size_t kDx10Size = 20;

constexpr std::uint32_t kAlphaPixels = 0x1;
constexpr std::uint32_t kFourCC = 0x4;
constexpr std::uint32_t kRgb = 0x40;
constexpr std::uint32_t kLuminance = 0x20000;

// Packs the letters with the first one lowest, so the result compares directly with a value from
// u32le: "DXT1" gives 0x31545844. The array reference of five accepts four letters plus the
// terminator, and the casts through uint8_t keep a negative char from spreading its sign bits.
constexpr std::uint32_t fourCC(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) | (std::uint32_t(std::uint8_t(s[1])) << 8)
        | (std::uint32_t(std::uint8_t(s[2])) << 16) | (std::uint32_t(std::uint8_t(s[3])) << 24);
}

enum class Kind { Bc1, Bc2, Bc3, Masks };

// What readHeader passes on. bitCount and mask matter to Kind::Masks alone; a mask of zero means
// that the channel is absent.
struct Layout {
    Kind kind = Kind::Masks;
    int width = 0;
    int height = 0;
    std::size_t dataStart = kHeaderEnd;
    int bitCount = 0;
    std::uint32_t mask[4] = {}; // red, green, blue, alpha
    bool luminance = false;
    // Stays false for Bc1, whose transparency shows up only in the decoded pixels; decodeBlocks
    // looks for it there.
    bool alpha = false;
};

Layout readHeader(ByteReader& r)
{
    if (std::memcmp(r.take(4), "DDS ", 4) != 0)
        throw ImagingError(QStringLiteral("The file is not a DirectDraw surface."));
    if (r.u32le() != 124)
        r.damaged("header size");
    r.skip(4); // flags
    Layout l;
    // Height is stored before width. The two declarators are evaluated left to right, so their
    // order here must match the file.
    const std::uint32_t height = r.u32le(), width = r.u32le();
    // Runs on the unsigned values, before they are narrowed to int.
    checkDimensions(width, height, kDds);
    l.width = int(width);
    l.height = int(height);
    // These 56 bytes lead from offset 20 to the pixel format at offset 76.
    r.skip(4 * 3 + 4 * 11); // pitch, depth, mip count, reserved
    if (r.u32le() != 32)
        r.damaged("pixel format size");
    const std::uint32_t flags = r.u32le();
    const std::uint32_t code = r.u32le();
    l.bitCount = int(r.u32le());
    for (auto& m : l.mask)
        m = r.u32le();
    // The masks end at offset 108; the rest of the header is jumped over so that a DX10 extension
    // can be read next.
    r.seek(kHeaderEnd);

    if (flags & kFourCC) {
        // Remains 0 without a DX10 extension, so none of the number comparisons below can match
        // then. With one, code is "DX10" and matches no DXT name, so the number alone decides.
        std::uint32_t dxgi = 0;
        if (code == fourCC("DX10")) {
            dxgi = r.u32le();
            r.skip(kDx10Size - 4);
            l.dataStart = kHeaderEnd + kDx10Size;
        }
        if (code == fourCC("DXT1") || dxgi == 71 || dxgi == 72) {
            l.kind = Kind::Bc1;
        } else if (code == fourCC("DXT2") || code == fourCC("DXT3") || dxgi == 74 || dxgi == 75) {
            l.kind = Kind::Bc2;
            l.alpha = true;
        } else if (code == fourCC("DXT4") || code == fourCC("DXT5") || dxgi == 77 || dxgi == 78) {
            l.kind = Kind::Bc3;
            l.alpha = true;
        } else if (dxgi == 28 || dxgi == 29) { // R8G8B8A8
            l.bitCount = 32;
            // Pixels are assembled with the first file byte lowest, so 0x000000FF selects the
            // first byte, here red.
            l.mask[0] = 0x000000FF, l.mask[1] = 0x0000FF00, l.mask[2] = 0x00FF0000, l.mask[3] = 0xFF000000;
            l.alpha = true;
        } else if (dxgi == 87 || dxgi == 91 || dxgi == 88 || dxgi == 93) { // B8G8R8A8 / B8G8R8X8
            l.bitCount = 32;
            l.mask[0] = 0x00FF0000, l.mask[1] = 0x0000FF00, l.mask[2] = 0x000000FF;
            // A zero mask for the other two numbers makes alpha false, and the fourth byte of the
            // pixel is ignored.
            l.mask[3] = (dxgi == 87 || dxgi == 91) ? 0xFF000000 : 0;
            l.alpha = l.mask[3] != 0;
        } else {
            throw ImagingError(QStringLiteral("This DirectDraw surface compression is not supported."));
        }
        return l;
    }
    // Limits pixels to one to four whole bytes, which decodeMasks relies on when it divides by 8
    // and collects a pixel in 32 bits.
    if (!(flags & (kRgb | kLuminance)) || (l.bitCount != 8 && l.bitCount != 16 && l.bitCount != 24 && l.bitCount != 32))
        throw ImagingError(QStringLiteral("This DirectDraw surface pixel format is not supported."));
    // The RGB flag wins when both are set.
    l.luminance = (flags & kLuminance) && !(flags & kRgb);
    // Without the flag the stored alpha mask does not count, whatever it holds.
    if (!(flags & kAlphaPixels))
        l.mask[3] = 0;
    l.alpha = l.mask[3] != 0;
    // Luminance needs just the first mask. For RGB one non-zero mask is enough; a missing channel
    // then reads as 0.
    if (l.luminance ? l.mask[0] == 0 : (l.mask[0] | l.mask[1] | l.mask[2]) == 0)
        r.damaged("empty colour masks");
    return l;
}

// A channel's position and width inside the pixel, and a table-free scale to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // A zero mask leaves shift and max at 0. Counting its trailing zeros would give 32, too far to
    // shift a 32-bit value. For 0xF800 the shift is 11 and max is 31.
    explicit Channel(std::uint32_t m) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    // Scales to 0..255 with rounding: 16 of 31 gives (16 * 255 + 15) / 31 = 132. The product is 64
    // bits wide because a mask may cover all 32 bits. The early return also avoids dividing by a
    // max of zero.
    int value(std::uint32_t px, int absent) const
    {
        if (!mask)
            return absent;
        const std::uint64_t v = (px & mask) >> shift;
        return int((v * 255 + max / 2) / max);
    }
};

// Repeats the top bits in the freed low bits so that the full range is reached: 31 becomes 248 | 7
// = 255, and 16 becomes 128 | 4 = 132.
inline QRgb rgb565(std::uint16_t c)
{
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return qRgb((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}

// Weighted mean per channel; wa + wb must equal div. Adding div / 2 rounds: 255 and 0 with weights
// 2, 1 and 3 give 511 / 3 = 170. The result is opaque.
inline QRgb mix(QRgb a, QRgb b, int wa, int wb, int div)
{
    return qRgb((qRed(a) * wa + qRed(b) * wb + div / 2) / div, (qGreen(a) * wa + qGreen(b) * wb + div / 2) / div,
                (qBlue(a) * wa + qBlue(b) * wb + div / 2) / div);
}

// The 16 colours of a colour block, row by row. Only BC1 knows the
// three-colour mode with transparent black.
void colourBlock(const std::uint8_t* b, bool bc1, QRgb out[16])
{
    const std::uint16_t c0 = std::uint16_t(b[0] | (b[1] << 8)), c1 = std::uint16_t(b[2] | (b[3] << 8));
    QRgb pal[4];
    pal[0] = rgb565(c0);
    pal[1] = rgb565(c1);
    // The order of the two stored colours selects the mode in BC1, so they are compared as raw
    // 16-bit values, not after expansion.
    if (c0 > c1 || !bc1) {
        pal[2] = mix(pal[0], pal[1], 2, 1, 3);
        pal[3] = mix(pal[0], pal[1], 1, 2, 3);
    } else {
        pal[2] = mix(pal[0], pal[1], 1, 1, 2);
        pal[3] = 0; // transparent black
    }
    const std::uint32_t bits = std::uint32_t(b[4]) | (std::uint32_t(b[5]) << 8) | (std::uint32_t(b[6]) << 16)
        | (std::uint32_t(b[7]) << 24);
    // Two bits per pixel, lowest first: pixel 5, in row 1 and column 1, uses bits 10 and 11.
    for (int i = 0; i < 16; ++i)
        out[i] = pal[(bits >> (2 * i)) & 3];
}

// Four bits per pixel, low half of a byte first. Multiplying by 17 spreads 0..15 over 0..255, so 8
// becomes 136. It replaces the opaque alpha left by colourBlock and therefore has to run after it.
void alphaBc2(const std::uint8_t* b, QRgb px[16])
{
    for (int i = 0; i < 16; ++i) {
        const int a = (b[i / 2] >> (4 * (i & 1))) & 15;
        px[i] = (px[i] & 0x00FFFFFFu) | (QRgb(a * 17) << 24);
    }
}

// Builds eight alpha levels from two end values, whose order selects the mode. With 255 and 0, six
// levels lie between them, the first being (6 * 255 + 3) / 7 = 219. Otherwise four lie between,
// and 0 and 255 are added as fixed entries.
void alphaBc3(const std::uint8_t* b, QRgb px[16])
{
    const int a0 = b[0], a1 = b[1];
    int pal[8] = {a0, a1};
    if (a0 > a1) {
        for (int k = 2; k < 8; ++k)
            pal[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    } else {
        for (int k = 2; k < 6; ++k)
            pal[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
    // Sixteen 3-bit indices fill 48 bits, more than a 32-bit value holds; the last one starts at
    // bit 45.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= std::uint64_t(b[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        px[i] = (px[i] & 0x00FFFFFFu) | (QRgb(pal[(bits >> (3 * i)) & 7]) << 24);
}

QImage decodeBlocks(ByteReader& r, const Layout& l)
{
    // Partial blocks are stored whole, so the counts round up: a width of 5 takes 2 blocks.
    const std::size_t bw = (std::size_t(l.width) + 3) / 4, bh = (std::size_t(l.height) + 3) / 4;
    const std::size_t blockBytes = l.kind == Kind::Bc1 ? 8 : 16;
    r.need(checkedMul(checkedMul(bw, bh), blockBytes));
    QImage img = raster::newImage(l.width, l.height, QImage::Format_ARGB32, kDds);
    bool transparent = false;
    QRgb px[16];
    for (std::size_t by = 0; by < bh; ++by) {
        for (std::size_t bx = 0; bx < bw; ++bx) {
            const std::uint8_t* b = r.take(blockBytes);
            if (l.kind == Kind::Bc1) {
                colourBlock(b, true, px);
            } else {
                // A 16-byte block holds alpha in its first half and colour in its second. Colour
                // is decoded first because the alpha step merges into its pixels.
                colourBlock(b + 8, false, px);
                if (l.kind == Kind::Bc2)
                    alphaBc2(b, px);
                else
                    alphaBc3(b, px);
            }
            for (int j = 0; j < 4; ++j) {
                const int y = int(by * 4) + j;
                // Rows and columns of an edge block that lie outside the picture are dropped.
                if (y >= l.height)
                    break;
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int i = 0; i < 4; ++i) {
                    const int x = int(bx * 4) + i;
                    if (x >= l.width)
                        break;
                    line[x] = px[4 * j + i];
                    transparent |= qAlpha(px[4 * j + i]) != 255;
                }
            }
        }
    }
    // A Bc1 picture keeps its alpha channel only if a visible pixel was not opaque.
    return l.alpha || transparent ? img : raster::trueColor(img, false);
}

QImage decodeMasks(ByteReader& r, const Layout& l)
{
    const std::size_t bytes = std::size_t(l.bitCount) / 8;
    // Rows are read as packed, without padding: five 24-bit pixels take 15 bytes.
    const std::size_t pitch = checkedMul(std::size_t(l.width), bytes);
    r.need(checkedMul(pitch, std::size_t(l.height)));
    const Channel red(l.mask[0]), green(l.mask[1]), blue(l.mask[2]), alpha(l.mask[3]);
    QImage img = raster::newImage(l.width, l.height, l.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888, kDds);
    for (int y = 0; y < l.height; ++y) {
        const std::uint8_t* src = r.take(pitch);
        uchar* line = img.scanLine(y);
        for (int x = 0; x < l.width; ++x) {
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < bytes; ++k)
                v |= std::uint32_t(src[std::size_t(x) * bytes + k]) << (8 * k);
            const int rr = red.value(v, 0);
            // Luminance repeats the first channel as grey.
            const int gg = l.luminance ? rr : green.value(v, 0);
            const int bb = l.luminance ? rr : blue.value(v, 0);
            if (l.alpha) {
                reinterpret_cast<QRgb*>(line)[x] = qRgba(rr, gg, bb, alpha.value(v, 255));
            } else {
                line[3 * x] = uchar(rr);
                line[3 * x + 1] = uchar(gg);
                line[3 * x + 2] = uchar(bb);
            }
        }
    }
    return img;
}

} // namespace

// The size test comes first because the other tests read the data. Bytes 4 to 7 are the
// little-endian 124 that readHeader expects.
bool probe(Span file)
{
    return file.size >= kHeaderEnd && std::memcmp(file.data, "DDS ", 4) == 0 && file.data[4] == 124
        && file.data[5] == 0 && file.data[6] == 0 && file.data[7] == 0;
}

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    ByteReader r(file, kDds);
    const Layout l = readHeader(r);
    EncodingParams& p = out.params;
    p.width = l.width;
    p.height = l.height;
    p.dpiX = p.dpiY = 0;
    switch (l.kind) {
    case Kind::Bc1:
        p.typeDetail = QStringLiteral("DXT1");
        break;
    case Kind::Bc2:
        p.typeDetail = QStringLiteral("DXT3");
        break;
    case Kind::Bc3:
        p.typeDetail = QStringLiteral("DXT5");
        break;
    case Kind::Masks:
        p.typeDetail = QStringLiteral("Uncompressed");
        break;
    }
    // Settled before any pixel is decoded, so all block kinds report four samples.
    if (l.kind != Kind::Masks) {
        p.bitsPerSample = 8;
        p.samplesPerPixel = 4;
    } else if (l.luminance) {
        p.bitsPerSample = 8;
        p.samplesPerPixel = l.alpha ? 2 : 1;
    } else {
        p.bitsPerSample = l.bitCount >= 24 ? 8 : 5;
        p.samplesPerPixel = l.alpha ? 4 : 3;
    }
    // The parameters are complete here; out.image stays untouched.
    if (headerOnly)
        return;
    r.seek(l.dataStart);
    out.image = l.kind == Kind::Masks ? decodeMasks(r, l) : decodeBlocks(r, l);
}

} // namespace imaging::dds
