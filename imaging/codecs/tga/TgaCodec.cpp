/*
 * Reads and writes Targa pictures held in memory. Probing and decoding both parse the fixed
 * 18-byte header and put it through the same consistency test, so later code can rely on its types
 * and depths. Decoding then moves one reader through the file in order: header, id field, colour
 * map, pixels. A pixel source hides whether the pixels are run-length packed, and a row buffer
 * takes care of mirrored rows. Encoding picks a colour-mapped or a true-colour layout, writes
 * packed rows from the bottom up and closes with a footer that names no extension area.
 */
#include "TgaCodec.h"

#include "imaging/Limits.h"
#include "imaging/codecs/RasterSupport.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace imaging::tga {

namespace {

constexpr const char* kTga = "TGA";
constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kFooterSize = 26;
// The terminating zero belongs to the signature: 17 characters and the zero make 18 bytes, which
// with two 4-byte offsets give the 26 of kFooterSize. Comparing and writing therefore use sizeof,
// not the string's length.
constexpr char kSignature[] = "TRUEVISION-XFILE.";

enum ImageType { Mapped = 1, TrueColor = 2, Grey = 3, MappedRle = 9, TrueColorRle = 10, GreyRle = 11 };

struct Header {
    int idLength = 0;
    int mapType = 0;
    int imageType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int descriptor = 0;

    // Bit 3 marks run-length packing and the low three bits give the plain type: 10 is 8 + 2, so
    // rle() holds and baseType() is TrueColor. This is meaningful once consistent() has accepted
    // the type.
    int baseType() const { return imageType & 7; }
    bool rle() const { return imageType & 8; }
    int alphaBits() const { return descriptor & 0x0F; }
    bool topDown() const { return descriptor & 0x20; }
    bool rightToLeft() const { return descriptor & 0x10; }
};

// The caller must supply kHeaderSize readable bytes. Two-byte fields are little-endian, so 0x80
// 0x02 is 640. Bytes 8 to 11, the picture's position on a screen, are passed over.
Header parseHeader(const unsigned char* p)
{
    Header h;
    h.idLength = p[0];
    h.mapType = p[1];
    h.imageType = p[2];
    h.mapFirst = p[3] | (p[4] << 8);
    h.mapLength = p[5] | (p[6] << 8);
    h.mapEntryBits = p[7];
    h.width = p[12] | (p[13] << 8);
    h.height = p[14] | (p[15] << 8);
    h.depth = p[16];
    h.descriptor = p[17];
    return h;
}

bool validMapEntry(int bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Targa has no magic number at its start, so probe() depends on these tests to turn other files
// away, and decode() depends on them for the depths it handles later without a default case.
bool consistent(const Header& h)
{
    if (h.mapType > 1 || h.width == 0 || h.height == 0 || (h.descriptor & 0xC0) != 0)
        return false;
    // A colour map may also accompany a true-colour or grey picture. Its entry size must be valid
    // even then, because decode() has to step over the map to reach the pixels.
    if (h.mapType == 1 && (!validMapEntry(h.mapEntryBits) || h.mapLength == 0))
        return false;
    switch (h.imageType) {
    case Mapped:
    case MappedRle:
        return h.mapType == 1 && (h.depth == 8 || h.depth == 16);
    case TrueColor:
    case TrueColorRle:
        return h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    case Grey:
    case GreyRle:
        return h.depth == 8 || h.depth == 16;
    default:
        return false;
    }
}

// The value 0..255 of a 5-bit channel.
inline int expand5(int v)
{
    // Repeating the top three bits at the bottom makes the range reach both ends: 31 gives 248 | 7
    // = 255, 16 gives 128 | 4 = 132 and 0 stays 0. A plain shift would stop at 248.
    return (v << 3) | (v >> 2);
}

// One pixel of the file as ARGB. `bytes` is the pixel's size in the file.
inline QRgb colourOf(const std::uint8_t* p, int bits, bool useAlpha)
{
    // Blue comes first in the file. In 16-bit pixels it takes the lowest five bits, so 0x7C00 is
    // pure red, and the top bit is a one-bit alpha. The default case is the 32-bit pixel, the one
    // size left after consistent().
    switch (bits) {
    case 15:
    case 16: {
        const int v = p[0] | (p[1] << 8);
        const int a = bits == 16 && useAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
        return qRgba(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31), a);
    }
    case 24:
        return qRgb(p[2], p[1], p[0]);
    default:
        return qRgba(p[2], p[1], p[0], useAlpha ? p[3] : 255);
    }
}

// The footer's extension area may say that the file holds no alpha. Its
// "undefined data" types (1 and 2) do not disable it: writers put them on
// files whose fourth bytes are real alpha, and other readers use it; an
// alpha channel that is zero everywhere is still taken as opaque.
bool extensionDisablesAlpha(Span file)
{
    if (file.size < kHeaderSize + kFooterSize)
        return false;
    const unsigned char* f = file.data + file.size - kFooterSize;
    if (std::memcmp(f + 8, kSignature, sizeof kSignature) != 0)
        return false;
    const std::uint32_t ext = std::uint32_t(f[0]) | (std::uint32_t(f[1]) << 8) | (std::uint32_t(f[2]) << 16)
        | (std::uint32_t(f[3]) << 24);
    // The whole 495-byte area has to lie between the header and the footer. The sum is made in 64
    // bits, so an offset near the 32-bit limit cannot wrap round and pass.
    if (ext == 0 || ext < kHeaderSize || std::uint64_t(ext) + 495 > file.size - kFooterSize)
        return false;
    const unsigned char* e = file.data + ext;
    const int extSize = e[0] | (e[1] << 8);
    if (extSize < 495)
        return false;
    const int attributes = e[494];
    return attributes == 0;
}

// Pixels in file order through the run-length packets or as stored. The
// number of pixels is bounded by the caller; every read is checked.
class PixelSource {
public:
    PixelSource(ByteReader& r, int bytes, bool rle) : m_r(r), m_bytes(std::size_t(bytes)), m_rle(rle) {}

    // Returns a pointer to the next pixel's bytes. For a run it returns the same stored value
    // again and again without moving the reader: packet byte 0x83 yields one value four times,
    // while 0x03 is followed by four separate pixels.
    const std::uint8_t* next()
    {
        if (!m_rle)
            return m_r.take(m_bytes);
        // The count survives between calls, so a packet that runs on past the end of a row is
        // continued in the next one.
        if (m_left == 0) {
            const int packet = m_r.u8();
            m_left = (packet & 0x7F) + 1;
            m_repeat = packet & 0x80;
            if (m_repeat)
                m_value = m_r.take(m_bytes);
        }
        --m_left;
        return m_repeat ? m_value : m_r.take(m_bytes);
    }

private:
    ByteReader& m_r;
    std::size_t m_bytes;
    bool m_rle;
    int m_left = 0;
    bool m_repeat = false;
    const std::uint8_t* m_value = nullptr;
};

} // namespace

bool probe(Span file)
{
    if (file.size < kHeaderSize)
        return false;
    const Header h = parseHeader(file.data);
    if (!consistent(h))
        return false;
    // The colour map and at least some pixel data must fit in the file.
    const std::uint64_t mapBytes = h.mapType ? std::uint64_t(h.mapLength) * ((h.mapEntryBits + 7) / 8) : 0;
    // The comparison is strict: a file that ends exactly after its colour map has no pixel byte
    // and is not accepted.
    return kHeaderSize + std::uint64_t(h.idLength) + mapBytes < file.size;
}

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    ByteReader r(file, kTga);
    const Header h = parseHeader(r.take(kHeaderSize));
    if (!consistent(h))
        throw ImagingError(QStringLiteral("The file is not a Targa picture or its header is damaged."));
    checkDimensions(h.width, h.height, kTga);

    const int base = h.baseType();
    const bool extensionSaysNoAlpha = extensionDisablesAlpha(file);
    // 32-bit pixels carry alpha whatever the descriptor's attribute bits
    // say (many writers leave them at 0); an alpha channel that is zero
    // everywhere is taken as opaque below.
    bool alpha = false;
    // A 16-bit pixel has room for one alpha bit, and it counts only when the descriptor declares
    // exactly one. For mapped pictures the alpha comes from the map's entries, not from the
    // pixels.
    if (base == TrueColor)
        alpha = (h.depth == 32 || (h.depth == 16 && h.alphaBits() == 1)) && !extensionSaysNoAlpha;
    else if (base == Grey)
        alpha = h.depth == 16 && !extensionSaysNoAlpha;
    else
        alpha = h.mapEntryBits == 32 && !extensionSaysNoAlpha;

    EncodingParams& p = out.params;
    p.width = h.width;
    p.height = h.height;
    p.dpiX = p.dpiY = 0;
    if (base == Mapped) {
        p.bitsPerSample = h.depth;
        p.samplesPerPixel = 1;
    } else if (base == Grey) {
        p.bitsPerSample = 8;
        p.samplesPerPixel = h.depth / 8;
    } else if (h.depth <= 16) {
        p.bitsPerSample = 5;
        p.samplesPerPixel = 3;
    } else {
        p.bitsPerSample = 8;
        p.samplesPerPixel = h.depth / 8;
    }
    p.typeDetail = h.rle() ? QStringLiteral("RLE") : QString();
    r.skip(std::size_t(h.idLength));

    QVector<QRgb> map;
    if (h.mapType == 1) {
        const std::size_t entryBytes = std::size_t(h.mapEntryBits + 7) / 8;
        // The map's full size is asked for before the table is allocated and filled. For pictures
        // that are not mapped the entries are still taken one by one, which leaves the reader at
        // the first pixel.
        r.need(std::size_t(h.mapLength) * entryBytes);
        if (base == Mapped)
            map.resize(h.mapLength);
        for (int i = 0; i < h.mapLength; ++i) {
            const std::uint8_t* e = r.take(entryBytes);
            if (base == Mapped)
                map[i] = colourOf(e, h.mapEntryBits, alpha);
        }
    }
    if (headerOnly)
        return;

    const int pixelBytes = (h.depth + 7) / 8;
    const std::size_t pixels = checkedMul(std::size_t(h.width), std::size_t(h.height));
    // Stored pixels need every byte; a run packet of 1 + pixelBytes bytes gives at most 128.
    const std::size_t minBytes = h.rle() ? pixels / 128 * std::size_t(1 + pixelBytes) : pixels * std::size_t(pixelBytes);
    // This lower bound is tested before the picture is allocated, so a tiny file cannot claim a
    // huge one. For 640 x 480 at 24 bits, packed data needs at least 307200 / 128 * 4 = 9600
    // bytes.
    if (minBytes > r.remaining())
        r.truncated();

    QImage img = raster::newImage(h.width, h.height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888, kTga);
    PixelSource src(r, pixelBytes, h.rle());
    std::vector<QRgb> row(std::size_t(h.width));
    bool anyAlpha = false;
    for (int fileRow = 0; fileRow < h.height; ++fileRow) {
        for (int x = 0; x < h.width; ++x) {
            const std::uint8_t* px = src.next();
            QRgb c;
            if (base == Mapped) {
                // Pixel values count from mapFirst, while the table starts at 0: with mapFirst 16,
                // value 20 is entry 4. Values below mapFirst become negative and are caught by the
                // test that follows.
                const int index = (h.depth == 16 ? (px[0] | (px[1] << 8)) : px[0]) - h.mapFirst;
                if (index < 0 || index >= map.size())
                    r.damaged("colour index outside the colour map");
                c = map[index];
            } else if (base == Grey) {
                c = qRgba(px[0], px[0], px[0], alpha ? px[1] : 255);
            } else {
                c = colourOf(px, h.depth, alpha);
            }
            // Mirroring happens here, in the row buffer, so the copying below can go left to right
            // for both directions.
            row[std::size_t(h.rightToLeft() ? h.width - 1 - x : x)] = c;
        }
        const int y = h.topDown() ? fileRow : h.height - 1 - fileRow;
        if (alpha) {
            auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < h.width; ++x) {
                dst[x] = row[std::size_t(x)];
                anyAlpha |= qAlpha(row[std::size_t(x)]) != 0;
            }
        } else {
            uchar* dst = img.scanLine(y);
            for (int x = 0; x < h.width; ++x) {
                const QRgb c = row[std::size_t(x)];
                dst[3 * x] = uchar(qRed(c));
                dst[3 * x + 1] = uchar(qGreen(c));
                dst[3 * x + 2] = uchar(qBlue(c));
            }
        }
    }
    // Many writers leave the alpha bytes of 32-bit files at zero: a picture
    // that would be invisible everywhere is taken as opaque.
    if (alpha && !anyAlpha) {
        for (int y = 0; y < h.height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < h.width; ++x)
                line[x] |= 0xFF000000u;
        }
        img = raster::trueColor(img, false);
    }
    out.image = img;
}

namespace {

// Run-length packets of one row of pixels of `bytes` bytes each.
void encodeRow(const std::uint8_t* data, int count, int bytes, QByteArray& out)
{
    // Compares two pixels of the row by their bytes, so one routine serves palette indices and 3-
    // or 4-byte colours.
    const auto same = [&](int a, int b) { return std::memcmp(data + a * bytes, data + b * bytes, std::size_t(bytes)) == 0; };
    int i = 0;
    while (i < count) {
        int run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run > 1) {
            out.append(char(0x80 | (run - 1)));
            out.append(reinterpret_cast<const char*>(data + i * bytes), bytes);
            i += run;
            continue;
        }
        // A literal packet stops just before two equal pixels, leaving them for a run. The row A A
        // B C C becomes a run of two A, one literal B and a run of two C. Packets end with the
        // row, as the caller passes one row at a time.
        int lit = 1;
        while (i + lit < count && lit < 128 && !(i + lit + 1 < count && same(i + lit, i + lit + 1)))
            ++lit;
        out.append(char(lit - 1));
        out.append(reinterpret_cast<const char*>(data + i * bytes), lit * bytes);
        i += lit;
    }
}

void writeHeader(ByteWriter& w, int mapType, int imageType, int mapLength, int mapBits, int width, int height,
                 int depth, int alphaBits)
{
    // No id field, no first map index and no screen position are written. The descriptor carries
    // just the alpha depth; its direction bits stay 0, which is why encode() writes the last row
    // first.
    w.u8(0);
    w.u8(unsigned(mapType));
    w.u8(unsigned(imageType));
    w.u16le(0);
    w.u16le(unsigned(mapLength));
    w.u8(unsigned(mapBits));
    w.u16le(0);
    w.u16le(0);
    w.u16le(unsigned(width));
    w.u16le(unsigned(height));
    w.u8(unsigned(depth));
    w.u8(unsigned(alphaBits)); // bottom-left origin
}

void writeFooter(ByteWriter& w)
{
    // A zero offset also makes extensionDisablesAlpha() return false, so alpha written by encode()
    // is read back as alpha.
    w.u32le(0); // no extension area
    w.u32le(0); // no developer directory
    w.bytes(kSignature, sizeof kSignature);
}

} // namespace

QByteArray encode(const QImage& picture, const EncodingParams& params)
{
    const int width = picture.width(), height = picture.height();
    if (width > 65535 || height > 65535)
        throw ImagingError(QStringLiteral("Targa pictures are limited to 65535 x 65535 pixels."));
    QByteArray out;
    out.reserve(qsizetype(width) * height * (picture.hasAlphaChannel() ? 4 : 3) / 2 + 1024);
    ByteWriter w(out);
    const int colours = params.paletteColors();

    if (picture.format() == QImage::Format_Indexed8 || colours >= 2) {
        const IndexedPicture ix = raster::indexedForWriting(picture, colours >= 2 ? colours : 256);
        // At least one entry is written, since consistent() rejects a mapped file whose map is
        // empty. A missing entry is filled in as black below.
        const int mapLength = std::max(1, int(ix.palette.size()));
        writeHeader(w, 1, MappedRle, mapLength, 24, width, height, 8, 0);
        for (int i = 0; i < mapLength; ++i) {
            const QRgb c = i < ix.palette.size() ? ix.palette[i] : qRgb(0, 0, 0);
            w.u8(unsigned(qBlue(c)));
            w.u8(unsigned(qGreen(c)));
            w.u8(unsigned(qRed(c)));
        }
        for (int y = height - 1; y >= 0; --y)
            encodeRow(ix.row(y), width, 1, out);
        writeFooter(w);
        return out;
    }

    const bool alpha = picture.hasAlphaChannel();
    const QImage src = raster::trueColor(picture, alpha);
    const int bytes = alpha ? 4 : 3;
    writeHeader(w, 0, TrueColorRle, 0, 0, width, height, 8 * bytes, alpha ? 8 : 0);
    std::vector<std::uint8_t> row(std::size_t(width) * std::size_t(bytes));
    for (int y = height - 1; y >= 0; --y) {
        if (alpha) {
            const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                std::uint8_t* d = row.data() + 4 * x;
                d[0] = std::uint8_t(qBlue(line[x]));
                d[1] = std::uint8_t(qGreen(line[x]));
                d[2] = std::uint8_t(qRed(line[x]));
                d[3] = std::uint8_t(qAlpha(line[x]));
            }
        } else {
            const uchar* line = src.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                std::uint8_t* d = row.data() + 3 * x;
                d[0] = line[3 * x + 2];
                d[1] = line[3 * x + 1];
                d[2] = line[3 * x];
            }
        }
        encodeRow(row.data(), width, bytes, out);
    }
    writeFooter(w);
    return out;
}

} // namespace imaging::tga
