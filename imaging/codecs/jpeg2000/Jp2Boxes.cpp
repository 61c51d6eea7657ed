/*
 * Reads and rewrites the box structure of a JP2 file around the code stream. Both directions rest
 * on boxesIn, which lists the boxes of a byte range and is called again on a box's content to go
 * down a level. Reading collects resolution, colour profile and uuid metadata from those lists.
 * Writing copies the boxes in order, rebuilds the header box with its new children and slips the
 * uuid boxes in ahead of the code stream. The helpers dpiOf and ratioOf are each other's
 * counterpart, as are payload and putBox.
 */
#include "Jp2Boxes.h"

#include "imaging/Limits.h"

#include <cmath>
#include <cstring>

namespace imaging::jpeg2000 {

namespace {

constexpr unsigned char kUuidExif[16] = {'J', 'p', 'g', 'T', 'i', 'f', 'f', 'E', 'x', 'i', 'f', '-', '>', 'J', 'P', '2'};
constexpr unsigned char kUuidXmp[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                        0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
constexpr unsigned char kUuidIptc[16] = {0x33, 0xC7, 0xA4, 0xD2, 0xB8, 0x1D, 0x47, 0x23,
                                         0xA0, 0xBA, 0xF1, 0xA3, 0xE0, 0x97, 0xAD, 0x38};

// Packs four letters into the big-endian number that u32be yields for a box type, so types compare
// as integers. The parameter accepts only a literal of exactly four characters plus its
// terminator.
constexpr std::uint32_t boxType(const char (&t)[5])
{
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16)
         | (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// The offsets count from the start of the file, at every nesting level, so one span serves for
// parents and children alike.
struct Box {
    std::uint32_t type = 0;
    std::size_t start = 0;    // of the box header
    std::size_t content = 0;  // of the payload
    std::size_t end = 0;
};

// The boxes between begin and end; stops quietly at the first that does not fit.
std::vector<Box> boxesIn(Span file, std::size_t begin, std::size_t end)
{
    std::vector<Box> boxes;
    std::size_t pos = begin;
    // Needs begin <= end. Each accepted length is at most end - pos, so pos never passes end and
    // this unsigned subtraction cannot wrap.
    while (end - pos >= 8) {
        // The reader's span stops at the parent's end, so a child's header cannot be read from the
        // bytes behind its parent.
        ByteReader r(Span{file.data, end}, "JPEG 2000");
        r.seek(pos);
        std::uint64_t length = r.u32be();
        Box b;
        b.type = r.u32be();
        b.start = pos;
        // Length 1 means that a 64-bit length follows the type. The header is then 16 bytes long,
        // so a smaller length cannot be valid.
        if (length == 1) {
            if (r.remaining() < 8)
                break;
            length = (std::uint64_t(r.u32be()) << 32) | r.u32be();
            if (length < 16)
                break;
        } else if (length == 0) {
            // Length 0 stands for a box that runs to the end of the enclosing range.
            length = end - pos;
        } else if (length < 8) {
            break;
        }
        // Checked before the narrowing to size_t below, so a huge 64-bit length cannot turn into a
        // small one.
        if (length > end - pos)
            break;
        b.content = r.pos();
        b.end = pos + std::size_t(length);
        boxes.push_back(b);
        pos = b.end;
    }
    return boxes;
}

// Pixels per metre = N / D * 10^E, as dots per inch.
int dpiOf(std::uint16_t n, std::uint16_t d, std::int8_t e)
{
    // A zero on either side of the fraction counts as no resolution; the test also keeps the
    // division defined.
    if (n == 0 || d == 0)
        return 0;
    // For N = 15000, D = 127, E = 2 this is 118.11 * 100 = 11811 pixels per metre, times 0.0254 =
    // 300 dpi.
    const double dpi = double(n) / d * std::pow(10.0, e) * 0.0254;
    return dpi >= 1 && dpi < 1e6 ? int(std::lround(dpi)) : 0;
}

// N, D, E for a DPI value; exact for every DPI up to 13107 (ppm = dpi * 5000 / 127).
void ratioOf(int dpi, std::uint16_t& n, std::uint16_t& d, std::int8_t& e)
{
    d = 127;
    // N has to fit 16 bits, so larger values move a factor of ten into the exponent. 300 dpi gives
    // 15000 / 127 * 10^2; from 1311 dpi on, dpi * 50 passes 65535 and the next branch takes over.
    if (dpi * 50 <= 65535) {
        n = std::uint16_t(dpi * 50);
        e = 2;
    } else if (dpi * 5 <= 65535) {
        n = std::uint16_t(dpi * 5);
        e = 3;
    } else {
        // Here an odd DPI loses half a step to the integer division, and N stops at 65535, which
        // stands for 131070 dpi.
        n = std::uint16_t(std::min(65535, dpi / 2));
        e = 4;
    }
}

// The size goes through checkHeaderBytes before the copy is made, because it comes from the file.
QByteArray payload(Span file, const Box& b)
{
    checkHeaderBytes(b.end - b.content, "JPEG 2000");
    return QByteArray(reinterpret_cast<const char*>(file.data + b.content), qsizetype(b.end - b.content));
}

// The length field counts the 8 header bytes as well as the content, so an empty box has length 8.
void putBox(QByteArray& out, const char (&type)[5], const QByteArray& content)
{
    ByteWriter w(out);
    w.u32be(std::uint32_t(8 + content.size()));
    w.bytes(type, 4);
    w.bytes(content);
}

} // namespace

Jp2Extras readJp2Boxes(Span file)
{
    Jp2Extras x;
    for (const Box& top : boxesIn(file, 0, file.size)) {
        if (top.type == boxType("jp2h")) {
            for (const Box& h : boxesIn(file, top.content, top.end)) {
                // Only a colour box of method 2 holds a profile, and it must be longer than its
                // three leading bytes. The first profile found is kept.
                if (h.type == boxType("colr") && h.end - h.content > 3 && file.data[h.content] == 2
                    && x.icc.isEmpty()) {
                    Box profile = h;
                    profile.content += 3; // method, precedence, approximation
                    x.icc = payload(file, profile);
                }
                if (h.type != boxType("res "))
                    continue;
                // Zero means not found. The pairs start afresh for each resolution box, so values
                // from two of them never mix.
                int capture[2] = {0, 0}, display[2] = {0, 0};
                for (const Box& r : boxesIn(file, h.content, h.end)) {
                    if (r.end - r.content < 10)
                        continue;
                    ByteReader br(Span{file.data, r.end}, "JPEG 2000");
                    br.seek(r.content);
                    // The vertical fraction is stored before the horizontal one, and both
                    // exponents follow the fractions. The declarators run from left to right, so
                    // their order here is the byte order in the file.
                    const std::uint16_t vn = br.u16be(), vd = br.u16be(), hn = br.u16be(), hd = br.u16be();
                    const auto ve = std::int8_t(br.u8()), he = std::int8_t(br.u8());
                    int* target = r.type == boxType("resc") ? capture : (r.type == boxType("resd") ? display : nullptr);
                    if (target) {
                        target[0] = dpiOf(hn, hd, he);
                        target[1] = dpiOf(vn, vd, ve);
                    }
                }
                // The capture resolution is what scanners and cameras record; the
                // display one stands in when it is all there is.
                const int* use = capture[0] && capture[1] ? capture : display;
                // A resolution counts only when both directions are usable; otherwise dpiX and
                // dpiY keep what they had, initially 0.
                if (use[0] && use[1]) {
                    x.dpiX = use[0];
                    x.dpiY = use[1];
                }
            }
        } else if (top.type == boxType("uuid") && top.end - top.content > 16) {
            // A uuid box starts with a 16-byte identifier that tells what the rest holds. Unlike
            // the profile, a later box of the same kind replaces an earlier one.
            const unsigned char* id = file.data + top.content;
            Box inner = top;
            inner.content += 16;
            if (std::memcmp(id, kUuidXmp, 16) == 0)
                x.xmp = payload(file, inner);
            else if (std::memcmp(id, kUuidExif, 16) == 0) {
                x.exif = payload(file, inner);
                // Where the data opens with the six-byte Exif prefix, it is dropped, so callers
                // get the same form with or without it.
                if (x.exif.startsWith(QByteArray("Exif\0\0", 6)))
                    x.exif.remove(0, 6);
            } else if (std::memcmp(id, kUuidIptc, 16) == 0)
                x.iptc = payload(file, inner);
        }
    }
    return x;
}

QByteArray addJp2Boxes(const QByteArray& jp2, int dpiX, int dpiY, const Metadata& metadata, bool withIcc)
{
    const Span file{reinterpret_cast<const unsigned char*>(jp2.constData()), std::size_t(jp2.size())};
    const std::vector<Box> boxes = boxesIn(file, 0, file.size);
    QByteArray out;
    out.reserve(jp2.size() + 64 + metadata.exif.size() + metadata.xmp.size() + metadata.iptc.size());
    for (const Box& b : boxes) {
        const QByteArray whole = jp2.mid(qsizetype(b.start), qsizetype(b.end - b.start));
        // Only a header box with the short 8-byte box header is rebuilt; one with a 64-bit length
        // falls through to the last branch and is copied unchanged.
        if (b.type == boxType("jp2h") && b.content - b.start == 8) {
            QByteArray header;
            for (const Box& h : boxesIn(file, b.content, b.end)) {
                if (h.type == boxType("colr") && withIcc && !metadata.icc.isEmpty()) {
                    // Method 2: a restricted ICC profile follows.
                    putBox(header, "colr", QByteArray("\x02\x00\x00", 3) + metadata.icc);
                } else {
                    header += jp2.mid(qsizetype(h.start), qsizetype(h.end - h.start));
                }
            }
            if (dpiX > 0 && dpiY > 0) {
                QByteArray resc;
                ByteWriter w(resc);
                std::uint16_t hn, hd, vn, vd;
                std::int8_t he, ve;
                ratioOf(dpiX, hn, hd, he);
                ratioOf(dpiY, vn, vd, ve);
                // Same field order as readJp2Boxes expects: vertical fraction, horizontal
                // fraction, then the two exponents, 10 bytes in all.
                w.u16be(vn);
                w.u16be(vd);
                w.u16be(hn);
                w.u16be(hd);
                w.u8(std::uint8_t(ve));
                w.u8(std::uint8_t(he));
                QByteArray res;
                putBox(res, "resc", resc);
                putBox(header, "res ", res);
            }
            // The children may have grown, so the box is written anew with a fresh length instead
            // of patching the old one.
            putBox(out, "jp2h", header);
        } else if (b.type == boxType("jp2c")) {
            // Metadata goes before the code stream, where readers look first.
            if (!metadata.exif.isEmpty())
                putBox(out, "uuid", QByteArray(reinterpret_cast<const char*>(kUuidExif), 16) + metadata.exif);
            if (!metadata.iptc.isEmpty())
                putBox(out, "uuid", QByteArray(reinterpret_cast<const char*>(kUuidIptc), 16) + metadata.iptc);
            if (!metadata.xmp.isEmpty())
                putBox(out, "uuid", QByteArray(reinterpret_cast<const char*>(kUuidXmp), 16) + metadata.xmp);
            // Copied with its own header. If its length is 0, it runs to the end of the file, and
            // anything put after it would be taken for code stream.
            out += whole;
        } else {
            out += whole;
        }
    }
    return out;
}

} // namespace imaging::jpeg2000
