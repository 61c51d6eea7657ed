/*
 * Reads PCX pictures and the first page of DCX files into QImages, and writes both formats.
 * Decoding goes through decodePage: readHeader checks the header, LineSource delivers one row at a
 * time with its planes one after the other, and the row becomes black and white, palette colours
 * expanded to RGB, or true colour. DCX is a table of offsets in front of whole PCX pages, so its
 * two functions only cut out or wrap a page. The encoder picks 1-bit, 8-bit palette or three-plane
 * output from the picture's format and the requested colours, and encodeLine packs each plane
 * line.
 */
#include "PcxCodec.h"

#include "imaging/codecs/RasterSupport.h"
#include "imaging/Limits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace imaging::pcx {

namespace {

constexpr const char* kPcx = "PCX";
constexpr const char* kDcx = "DCX";
// The pixel data starts right behind the header, at this offset.
constexpr std::size_t kHeaderSize = 128;
constexpr std::uint32_t kDcxMagic = 987654321u;
constexpr std::size_t kDcxMaxPages = 1023;

// The 16 colours of the EGA default palette, for version 3 files that carry none.
constexpr std::array<QRgb, 16> kEgaPalette = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// egaPalette is taken from the file's bytes, not copied, so a Header must not outlive them.
// bytesPerLine is the length of one plane's line, padding included.
struct Header {
    int version = 0;
    bool rle = false;
    int bitsPerPixel = 0;
    int width = 0;
    int height = 0;
    int dpiX = 0;
    int dpiY = 0;
    int planes = 0;
    std::size_t bytesPerLine = 0;
    const unsigned char* egaPalette = nullptr; // 48 bytes in the header
};

// The format has a single signature byte, which many other files could match by chance, so the
// other fields must hold usable values too. The corners are inclusive: equal ones mean a picture
// one pixel wide or high. The size test comes first because bytes up to 65 are read directly.
bool plausibleHeader(Span file)
{
    if (file.size < kHeaderSize)
        return false;
    const unsigned char* p = file.data;
    const int version = p[1];
    const int bpp = p[3];
    const int planes = p[65];
    const int xmin = p[4] | (p[5] << 8), ymin = p[6] | (p[7] << 8);
    const int xmax = p[8] | (p[9] << 8), ymax = p[10] | (p[11] << 8);
    return p[0] == 0x0A && (version == 0 || version == 2 || version == 3 || version == 4 || version == 5)
        && p[2] <= 1 && (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8) && planes >= 1 && planes <= 4
        && xmax >= xmin && ymax >= ymin;
}

Header readHeader(Span file)
{
    // Uses the same test as probePcx, and tells a file that is too short from one with wrong
    // fields.
    if (!plausibleHeader(file)) {
        if (file.size < kHeaderSize)
            ByteReader(file, kPcx).truncated();
        throw ImagingError(QStringLiteral("The file is not a PCX picture or its header is damaged."));
    }
    ByteReader r(file, kPcx);
    Header h;
    r.skip(1);
    h.version = r.u8();
    h.rle = r.u8() == 1;
    h.bitsPerPixel = r.u8();
    const int xmin = r.u16le(), ymin = r.u16le(), xmax = r.u16le(), ymax = r.u16le();
    // Both corners belong to the picture: 0 to 639 is 640 pixels. plausibleHeader has ruled out a
    // maximum below the minimum, so the result is at least 1.
    h.width = xmax - xmin + 1;
    h.height = ymax - ymin + 1;
    h.dpiX = r.u16le();
    h.dpiY = r.u16le();
    h.egaPalette = r.take(48);
    r.skip(1);
    h.planes = r.u8();
    h.bytesPerLine = r.u16le();
    checkDimensions(h.width, h.height, kPcx);

    const int bpp = h.bitsPerPixel, planes = h.planes;
    // One plane may have any accepted depth, 1-bit pictures up to four planes, and 8-bit ones
    // three or four. Two planes of 8 bits or three of 2 bits are refused.
    const bool supported = (planes == 1) || (bpp == 1 && planes <= 4) || (bpp == 8 && (planes == 3 || planes == 4));
    if (!supported)
        throw ImagingError(QStringLiteral("PCX pictures with %1 planes of %2 bits are not supported.")
                               .arg(planes).arg(bpp));
    // Rounded up to whole bytes: 10 pixels of 1 bit need 2. decodePage relies on this check when
    // it reads a full row of pixels from each plane line without testing bounds again.
    const std::size_t needed = (std::size_t(h.width) * std::size_t(bpp) + 7) / 8;
    if (h.bytesPerLine < needed)
        r.damaged("line length shorter than the picture width");
    return h;
}

// Scan lines of all planes, one after the other, through the run-length
// coding or as they stand. Runs may carry over from one line into the next,
// as some writers produce them.
class LineSource {
public:
    LineSource(Span file, std::size_t start, std::size_t end, bool rle) : m_file(file), m_pos(start), m_end(end), m_rle(rle) {}

    // Fills exactly n bytes, and what is left of a run waits for the next call. With n = 100 and
    // two runs of 63, the second gives 37 bytes here and keeps 26 for the following line.
    void next(std::uint8_t* out, std::size_t n)
    {
        std::size_t o = 0;
        while (o < n) {
            if (m_runLeft > 0) {
                const std::size_t k = std::min(m_runLeft, n - o);
                std::memset(out + o, m_runValue, k);
                o += k;
                m_runLeft -= k;
                continue;
            }
            // Tested only when no run is pending, so a last run can still be used up after the
            // data has ended.
            if (m_pos >= m_end)
                ByteReader(m_file, kPcx).truncated();
            const std::uint8_t b = m_file.data[m_pos++];
            // Two set top bits mark a run whose length is in the low six bits: 0xC5 0x10 gives
            // five bytes of 0x10. A length of 0 uses up two bytes and yields nothing. Without
            // run-length coding, such bytes are ordinary pixels.
            if (m_rle && (b & 0xC0) == 0xC0) {
                if (m_pos >= m_end)
                    ByteReader(m_file, kPcx).truncated();
                m_runLeft = b & 0x3F;
                m_runValue = m_file.data[m_pos++];
            } else {
                out[o++] = b;
            }
        }
    }
    std::size_t pos() const { return m_pos; }

private:
    Span m_file;
    std::size_t m_pos;
    std::size_t m_end;
    bool m_rle;
    std::size_t m_runLeft = 0;
    std::uint8_t m_runValue = 0;
};

// decodePage asks for at most 16 entries: 4 or 16 for packed pixels, 4, 8 or 16 for two to four
// planes.
QVector<QRgb> headerPalette(const Header& h, int count)
{
    QVector<QRgb> pal(count);
    const bool useEga = h.version == 3;
    for (int i = 0; i < count && i < 16; ++i) {
        const unsigned char* c = h.egaPalette + 3 * i;
        pal[i] = useEga ? kEgaPalette[std::size_t(i)] : qRgb(c[0], c[1], c[2]);
    }
    return pal;
}

// The 256-colour palette that follows the pixels of an 8-bit picture, or a grey
// ramp when the file ends without one.
QVector<QRgb> trailingPalette(Span page)
{
    QVector<QRgb> pal(256);
    // The palette is the last 769 bytes: the marker 0x0C and 256 colours of 3 bytes. The size test
    // keeps the subtraction from wrapping and the palette from overlapping the header.
    if (page.size >= kHeaderSize + 769 && page.data[page.size - 769] == 0x0C) {
        const unsigned char* c = page.data + page.size - 768;
        for (int i = 0; i < 256; ++i)
            pal[i] = qRgb(c[3 * i], c[3 * i + 1], c[3 * i + 2]);
    } else {
        for (int i = 0; i < 256; ++i)
            pal[i] = qRgb(i, i, i);
    }
    return pal;
}

void decodePage(Span page, DecodedPicture& out, bool headerOnly)
{
    // Header errors are raised in headerOnly mode too; that mode leaves only the image out.
    const Header h = readHeader(page);
    EncodingParams& p = out.params;
    p.width = h.width;
    p.height = h.height;
    p.dpiX = h.dpiX;
    p.dpiY = h.dpiY;
    if (h.planes == 1) {
        p.bitsPerSample = h.bitsPerPixel;
        p.samplesPerPixel = 1;
    } else if (h.bitsPerPixel == 1) {
        // Planes of 1 bit together form one palette index, so four planes count as one sample of 4
        // bits, not as four samples.
        p.bitsPerSample = h.planes;
        p.samplesPerPixel = 1;
    } else {
        p.bitsPerSample = 8;
        p.samplesPerPixel = h.planes;
    }
    p.typeDetail = h.rle ? QString() : QStringLiteral("Uncompressed");
    if (headerOnly)
        return;

    const std::size_t bpl = h.bytesPerLine;
    const std::size_t lineBytes = checkedMul(bpl, std::size_t(h.planes));
    std::size_t dataEnd = page.size;
    // Must stay the same test as in trailingPalette. If the two differed, palette bytes could be
    // read as pixels or pixels as a palette.
    if (h.bitsPerPixel == 8 && h.planes == 1 && page.size >= kHeaderSize + 769 && page.data[page.size - 769] == 0x0C)
        dataEnd = page.size - 769;
    // Refuse before allocating when the data cannot fill the picture: stored
    // lines need every byte, and a run of two bytes gives at most 63.
    const std::size_t total = checkedMul(lineBytes, std::size_t(h.height));
    const std::size_t available = dataEnd - kHeaderSize;
    // A run gives at most 31.5 bytes per stored byte, so dividing by 32 errs on the lenient side
    // and refuses no complete file. A 640 x 480 palette picture of 307200 bytes needs at least
    // 9600.
    if (h.rle ? total / 32 > available : total > available)
        ByteReader(page, kPcx).truncated();

    LineSource src(page, kHeaderSize, dataEnd, h.rle);
    std::vector<std::uint8_t> line(lineBytes);
    const int w = h.width;

    if (h.planes == 1 && h.bitsPerPixel == 1) {
        QImage img = raster::newImage(w, h.height, QImage::Format_Mono, kPcx);
        // The header palette is not used for 1-bit pictures: 0 is black and 1 is white.
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        const std::size_t rowBytes = (std::size_t(w) + 7) / 8;
        for (int y = 0; y < h.height; ++y) {
            // Reads the whole line with its padding, or the next row would start in the wrong
            // place. Only rowBytes of it go into the image, which has the same bit order, leftmost
            // pixel in the highest bit.
            src.next(line.data(), lineBytes);
            std::memcpy(img.scanLine(y), line.data(), rowBytes);
        }
        out.image = img;
        return;
    }

    if (h.planes == 1 || h.bitsPerPixel == 1) {
        // Palette pictures: packed 2, 4 or 8 bits, or 1-bit planes giving up to 16 colours.
        const int colours = h.planes == 1 ? (1 << h.bitsPerPixel) : (1 << h.planes);
        const QVector<QRgb> pal = h.bitsPerPixel == 8 ? trailingPalette(page) : headerPalette(h, colours);
        QImage img = raster::newImage(w, h.height, QImage::Format_RGB888, kPcx);
        std::vector<std::uint8_t> idx(static_cast<std::size_t>(w));
        for (int y = 0; y < h.height; ++y) {
            src.next(line.data(), lineBytes);
            if (h.planes == 1) {
                const int bpp = h.bitsPerPixel;
                if (bpp == 8) {
                    std::memcpy(idx.data(), line.data(), std::size_t(w));
                } else {
                    const int perByte = 8 / bpp, mask = (1 << bpp) - 1;
                    for (int x = 0; x < w; ++x) {
                        // The leftmost pixel sits in the highest bits. With 2 bits per pixel, x =
                        // 1 gives a shift of 8 - 2 * 2 = 4, which picks bits 5 and 4.
                        const int shift = 8 - bpp * (x % perByte + 1);
                        idx[std::size_t(x)] = std::uint8_t((line[std::size_t(x / perByte)] >> shift) & mask);
                    }
                }
            } else {
                // The planes are ORed into the indices, so the previous row has to be cleared
                // first.
                std::fill(idx.begin(), idx.end(), 0);
                for (int plane = 0; plane < h.planes; ++plane) {
                    const std::uint8_t* bits = line.data() + std::size_t(plane) * bpl;
                    // Plane 0 supplies the lowest bit of the index: a pixel set in planes 0 and 2
                    // gets index 1 + 4 = 5.
                    for (int x = 0; x < w; ++x)
                        idx[std::size_t(x)] |= std::uint8_t(((bits[x >> 3] >> (7 - (x & 7))) & 1) << plane);
                }
            }
            uchar* dst = img.scanLine(y);
            for (int x = 0; x < w; ++x) {
                // The index always fits the palette: it has no more bits than the palette was
                // sized for.
                const QRgb c = pal[idx[std::size_t(x)]];
                dst[3 * x] = uchar(qRed(c));
                dst[3 * x + 1] = uchar(qGreen(c));
                dst[3 * x + 2] = uchar(qBlue(c));
            }
        }
        out.image = img;
        return;
    }

    // 24-bit (and 32-bit with alpha): one plane per channel.
    const bool alpha = h.planes == 4;
    QImage img = raster::newImage(w, h.height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888, kPcx);
    for (int y = 0; y < h.height; ++y) {
        src.next(line.data(), lineBytes);
        const std::uint8_t* r = line.data();
        // Planes lie bytesPerLine apart, not width apart, as a line may be padded.
        const std::uint8_t* g = r + bpl;
        const std::uint8_t* b = g + bpl;
        if (alpha) {
            const std::uint8_t* a = b + bpl;
            auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x)
                dst[x] = qRgba(r[x], g[x], b[x], a[x]);
        } else {
            uchar* dst = img.scanLine(y);
            for (int x = 0; x < w; ++x) {
                dst[3 * x] = r[x];
                dst[3 * x + 1] = g[x];
                dst[3 * x + 2] = b[x];
            }
        }
    }
    out.image = img;
}

// Run-length coding of one plane line; runs never cross it.
void encodeLine(const std::uint8_t* data, std::size_t n, QByteArray& out)
{
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        // Six bits hold the length, so a run stops at 63 and a longer stretch of equal bytes
        // becomes several runs.
        while (i + run < n && run < 63 && data[i + run] == data[i])
            ++run;
        // A single byte with both top bits set would be read back as a run marker, so it is
        // written as a run of one: 0xC8 becomes 0xC1 0xC8, while a lone 0x10 stays as it is.
        if (run > 1 || (data[i] & 0xC0) == 0xC0)
            out.append(char(0xC0 | run));
        out.append(char(data[i]));
        i += run;
    }
}

void writeHeader(ByteWriter& w, int bpp, int planes, std::size_t bpl, const QImage& picture, const EncodingParams& params,
                 const QVector<QRgb>* smallPalette)
{
    w.u8(0x0A);
    w.u8(5);
    w.u8(1);
    w.u8(unsigned(bpp));
    w.u16le(0);
    w.u16le(0);
    // The first corner is 0, 0 and the second is inclusive, which is why one is taken off;
    // readHeader adds it again.
    w.u16le(unsigned(picture.width() - 1));
    w.u16le(unsigned(picture.height() - 1));
    w.u16le(unsigned(std::clamp(params.dpiX, 0, 65535)));
    w.u16le(unsigned(std::clamp(params.dpiY, 0, 65535)));
    // Sixteen entries are written whatever the palette holds, with black for missing ones or when
    // there is none, so the fields after them keep their offsets.
    for (int i = 0; i < 16; ++i) {
        const QRgb c = smallPalette && i < smallPalette->size() ? (*smallPalette)[i] : qRgb(0, 0, 0);
        w.u8(unsigned(qRed(c)));
        w.u8(unsigned(qGreen(c)));
        w.u8(unsigned(qBlue(c)));
    }
    w.u8(0);
    w.u8(unsigned(planes));
    w.u16le(unsigned(bpl));
    w.u16le(1); // colour or black and white, not grey
    w.u16le(0);
    w.u16le(0);
    // Fills up to 128 bytes from what has been written so far, so the header must be the first
    // thing the writer gets.
    w.zeros(kHeaderSize - w.size());
}

} // namespace

bool probePcx(Span file)
{
    return plausibleHeader(file);
}

bool probeDcx(Span file)
{
    // Room for the magic number and the first page offset, the least decodeDcx needs.
    if (file.size < 8)
        return false;
    const unsigned char* p = file.data;
    return (std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
            | (std::uint32_t(p[3]) << 24))
        == kDcxMagic;
}

void decodePcx(Span file, DecodedPicture& out, bool headerOnly)
{
    decodePage(file, out, headerOnly);
}

void decodeDcx(Span file, DecodedPicture& out, bool headerOnly)
{
    ByteReader r(file, kDcx);
    if (r.u32le() != kDcxMagic)
        throw ImagingError(QStringLiteral("The file is not a multipage PCX file."));
    const std::uint32_t first = r.u32le();
    if (first == 0)
        throw ImagingError(QStringLiteral("The multipage PCX file holds no page."));
    // The page ends where the next one starts (its 256-colour palette sits at its end).
    std::uint32_t next = r.remaining() >= 4 ? r.u32le() : 0;
    // The second table entry ends the page only if it lies after the first and within the file. A
    // 0, the end of the table, lets the page run to the end of the file.
    std::size_t end = file.size;
    if (next > first && next <= file.size)
        end = next;
    // An offset below 8 would point into the magic number or the first entry itself. Past this
    // check end is greater than first, so the length below cannot wrap.
    if (first < 8 || first >= file.size)
        r.damaged("page offset outside the file");
    decodePage(Span{file.data + first, end - first}, out, headerOnly);
}

QByteArray encodePcx(const QImage& picture, const EncodingParams& params)
{
    const int width = picture.width(), height = picture.height();
    if (width > 65535 || height > 65535)
        throw ImagingError(QStringLiteral("PCX pictures are limited to 65535 x 65535 pixels."));
    QByteArray out;
    // Only a starting guess. Widening before the multiplication keeps large pictures from
    // overflowing int.
    out.reserve(qsizetype(width) * height * 3 / 2 + 1024);
    ByteWriter w(out);
    const int colours = params.paletteColors();

    // Indexed pictures skip this branch even when two colours are asked for, and are written with
    // 8 bits and their palette.
    if (picture.format() != QImage::Format_Indexed8 && colours == 2) {
        const QImage mono = raster::blackAndWhite(picture);
        const std::size_t rowBytes = (std::size_t(width) + 7) / 8;
        // Lines are padded to an even length: 17 pixels take 3 bytes and are stored as 4.
        const std::size_t bpl = (rowBytes + 1) & ~std::size_t(1);
        const QVector<QRgb> pal{qRgb(0, 0, 0), qRgb(255, 255, 255)};
        writeHeader(w, 1, 1, bpl, picture, params, &pal);
        std::vector<std::uint8_t> line(bpl, 0);
        // Clears the unused bits of the last byte. A width of 10 shifts by 6 and gives 0xC0,
        // keeping two pixels; a multiple of 8 shifts by 0 and keeps them all.
        const auto lastMask = std::uint8_t(0xFF << ((8 - width % 8) % 8));
        for (int y = 0; y < height; ++y) {
            std::memcpy(line.data(), mono.constScanLine(y), rowBytes);
            line[rowBytes - 1] &= lastMask;
            encodeLine(line.data(), bpl, out);
        }
        return out;
    }

    if (picture.format() == QImage::Format_Indexed8 || colours > 2) {
        const IndexedPicture ix = raster::indexedForWriting(picture, colours > 2 ? colours : 256);
        const std::size_t bpl = (std::size_t(width) + 1) & ~std::size_t(1);
        writeHeader(w, 8, 1, bpl, picture, params, nullptr);
        // Starts at zero, and the copy below covers only width bytes, so the pad byte of an odd
        // width stays 0 in every row.
        std::vector<std::uint8_t> line(bpl, 0);
        for (int y = 0; y < height; ++y) {
            std::memcpy(line.data(), ix.row(y), std::size_t(width));
            encodeLine(line.data(), bpl, out);
        }
        // The marker and a full 256 entries, filled up with black, go last, so the palette is
        // found exactly 769 bytes before the end, where trailingPalette looks.
        w.u8(0x0C);
        for (int i = 0; i < 256; ++i) {
            const QRgb c = i < ix.palette.size() ? ix.palette[i] : qRgb(0, 0, 0);
            w.u8(unsigned(qRed(c)));
            w.u8(unsigned(qGreen(c)));
            w.u8(unsigned(qBlue(c)));
        }
        return out;
    }

    const QImage rgb = raster::trueColor(picture, false);
    const std::size_t bpl = (std::size_t(width) + 1) & ~std::size_t(1);
    writeHeader(w, 8, 3, bpl, picture, params, nullptr);
    std::vector<std::uint8_t> plane(bpl, 0);
    for (int y = 0; y < height; ++y) {
        const uchar* src = rgb.constScanLine(y);
        // Splits the interleaved pixels into a red, a green and a blue line, each coded
        // separately, in the order decodePage expects.
        for (int c = 0; c < 3; ++c) {
            for (int x = 0; x < width; ++x)
                plane[std::size_t(x)] = src[3 * x + c];
            encodeLine(plane.data(), bpl, out);
        }
    }
    return out;
}

QByteArray encodeDcx(const QImage& picture, const EncodingParams& params)
{
    const QByteArray page = encodePcx(picture, params);
    QByteArray out;
    ByteWriter w(out);
    w.u32le(kDcxMagic);
    // The full offset table of 1024 entries: the first page, then the terminating zero.
    const std::size_t headerSize = 4 + 4 * (kDcxMaxPages + 1);
    // 4 + 4 * 1024 = 4100, where the page starts. The 1023 zero entries after this offset fill the
    // table, and decodeDcx reads the first of them as the end of the list.
    w.u32le(std::uint32_t(headerSize));
    w.zeros(4 * kDcxMaxPages);
    w.bytes(page);
    return out;
}

} // namespace imaging::pcx
