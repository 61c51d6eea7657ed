/*
 * Reads and writes the portable bitmap family: P1 to P6, PAM (P7) and float maps (PF, Pf).
 * Decoding parses the header into a Layout, reports the parameters, and then picks a raster
 * decoder by that Layout, all on one ByteReader whose position passes from header to raster. The
 * header must therefore be consumed to its exact last byte before a raw raster is read. Each
 * decoder compares the bytes left with the least the raster needs before it allocates the image.
 * Encoding writes raw P4, P5 or P6, depending on the colour count asked for and on whether the
 * picture is grey.
 */
#include "PnmCodec.h"

#include "imaging/Limits.h"
#include "imaging/codecs/RasterSupport.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace imaging::pnm {

namespace {

constexpr const char* kPnm = "PNM";

bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Header tokens of the classic formats: numbers between white space and
// comments, which may appear anywhere before the raster.
class Tokenizer {
public:
    // Holds no position of its own, so several tokenizers and direct reads can share one reader.
    explicit Tokenizer(ByteReader& r) : m_r(r) {}

    void skipSpaceAndComments()
    {
        while (!m_r.atEnd()) {
            const unsigned char c = m_r.data()[m_r.pos()];
            if (c == '#') {
                // Stops in front of the line end, which the outer loop then skips as white space.
                while (!m_r.atEnd() && m_r.data()[m_r.pos()] != '\n' && m_r.data()[m_r.pos()] != '\r')
                    m_r.skip(1);
            } else if (isSpace(c)) {
                m_r.skip(1);
            } else {
                return;
            }
        }
    }

    // A decimal number; values beyond `limit` are refused.
    std::uint32_t number(std::uint32_t limit, const char* what)
    {
        skipSpaceAndComments();
        std::uint64_t v = 0;
        int digits = 0;
        while (!m_r.atEnd()) {
            const unsigned char c = m_r.data()[m_r.pos()];
            if (c < '0' || c > '9')
                break;
            v = v * 10 + (c - '0');
            // Testing after each digit keeps v at or below the 32-bit limit, so the next v * 10 +
            // 9 cannot overflow 64 bits, however long the digit run is.
            if (v > limit)
                m_r.damaged(what);
            m_r.skip(1);
            ++digits;
        }
        // No digit at all means either the data ended, reported as truncated, or another character
        // stands where the number should be, reported as damaged.
        if (digits == 0) {
            if (m_r.atEnd())
                m_r.truncated();
            m_r.damaged(what);
        }
        return std::uint32_t(v);
    }

    // The single white-space byte that ends the header of a raw format.
    void endOfHeader()
    {
        // Takes exactly one byte and skips no further: the first raster byte may itself be 0x20 or
        // 0x0A, and swallowing it would shift the whole picture.
        if (m_r.atEnd() || !isSpace(m_r.data()[m_r.pos()]))
            m_r.damaged("no white space after the header");
        m_r.skip(1);
    }

    // The next text word (for the float maps' scale).
    QByteArray word()
    {
        skipSpaceAndComments();
        const std::size_t start = m_r.pos();
        // Cut off after 64 bytes, so binary data without white space is not collected into one
        // long word.
        while (!m_r.atEnd() && !isSpace(m_r.data()[m_r.pos()]) && m_r.pos() - start < 64)
            m_r.skip(1);
        return QByteArray(reinterpret_cast<const char*>(m_r.data() + start), qsizetype(m_r.pos() - start));
    }

private:
    ByteReader& m_r;
};

enum class Kind { Bitmap, Grey, Rgb };

// What the header says about the raster. The defaults describe 8-bit RGB, and each header branch
// overwrites what differs; float maps leave maxval alone, as their samples do not use it.
struct Layout {
    Kind kind = Kind::Rgb;
    int width = 0;
    int height = 0;
    int channels = 3;      // samples per pixel in the file
    bool alpha = false;    // the last channel is alpha (PAM)
    std::uint32_t maxval = 255;
    bool plain = false;    // ASCII samples
    // Samples are whole bytes with 0 for black, the reverse of Kind::Bitmap, so decode handles
    // this case apart from decodeBitmap.
    bool pamBlackWhite = false;
    bool floatMap = false;
    bool floatLittleEndian = false;
};

// The smallest bit count whose largest value reaches maxval: 1 gives 1, 255 gives 8, 256 gives 9
// and 65535 gives 16. Header checks keep maxval at or below 65535, so the shift stays within 32
// bits.
int bitsFor(std::uint32_t maxval)
{
    int bits = 1;
    while ((std::uint32_t(1) << bits) - 1 < maxval)
        ++bits;
    return bits;
}

// The PAM header: lines of "KEY value" up to ENDHDR.
Layout readPamHeader(ByteReader& r)
{
    Layout l;
    l.channels = 0;
    // -1 marks a value not yet seen; the range check after the loop then rejects a header that
    // lacks one.
    int width = -1, height = -1;
    long depth = -1, maxval = -1;
    QByteArray tupleType;
    for (;;) {
        // One line, bounded by the header limit.
        const std::size_t start = r.pos();
        // The first pass reads what follows "P7" on its own line, normally nothing, and skips it
        // as an empty line.
        while (!r.atEnd() && r.data()[r.pos()] != '\n')
            r.skip(1);
        if (r.atEnd())
            r.truncated();
        QByteArray line(reinterpret_cast<const char*>(r.data() + start), qsizetype(r.pos() - start));
        r.skip(1);
        if (r.pos() > Limits::maxHeaderBytes)
            r.damaged("header too long");
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Splits at the first space, or at the first tab when the line has no space. A line with
        // neither is a key without a value, as ENDHDR is.
        const qsizetype sp = line.indexOf(' ') < 0 ? line.indexOf('\t') : line.indexOf(' ');
        const QByteArray key = sp < 0 ? line : line.left(sp);
        const QByteArray value = sp < 0 ? QByteArray() : line.mid(sp + 1).trimmed();
        bool ok = true;
        if (key == "ENDHDR")
            break;
        // A repeated number key overrides the earlier one, repeated TUPLTYPE values are joined
        // without a separator, and unknown keys are ignored.
        if (key == "WIDTH")
            width = value.toInt(&ok);
        else if (key == "HEIGHT")
            height = value.toInt(&ok);
        else if (key == "DEPTH")
            depth = value.toLong(&ok);
        else if (key == "MAXVAL")
            maxval = value.toLong(&ok);
        else if (key == "TUPLTYPE")
            tupleType += value;
        if (!ok)
            r.damaged("unreadable header value");
    }
    if (width <= 0 || height <= 0 || depth < 1 || depth > 4 || maxval < 1 || maxval > 65535)
        r.damaged("incomplete or invalid header");
    l.width = width;
    l.height = height;
    l.channels = int(depth);
    l.maxval = std::uint32_t(maxval);
    const bool alphaType = tupleType.endsWith("_ALPHA");
    const QByteArray baseType = alphaType ? tupleType.left(tupleType.size() - 6) : tupleType;
    // Without the suffix the depth decides: 2 is taken as grey plus alpha and 4 as RGB plus alpha,
    // even if the type just says RGB.
    l.alpha = alphaType ? true : (depth == 2 || depth == 4);
    if (baseType == "BLACKANDWHITE") {
        l.kind = Kind::Grey;
        l.pamBlackWhite = true;
    } else if (baseType == "GRAYSCALE") {
        l.kind = Kind::Grey;
    } else if (baseType == "RGB") {
        l.kind = Kind::Rgb;
    } else {
        // An unknown or absent tuple type is judged by depth alone: 3 or 4 channels are RGB, 1 or
        // 2 are grey.
        l.kind = depth >= 3 ? Kind::Rgb : Kind::Grey;
    }
    // GRAYSCALE_ALPHA needs 1 + 1 = 2 channels, so a depth of 1 is refused. More channels than
    // needed are accepted, and decodeSamples reads past them.
    const int needed = (l.kind == Kind::Rgb ? 3 : 1) + (l.alpha ? 1 : 0);
    if (l.channels < needed)
        r.damaged("fewer channels than the tuple type needs");
    return l;
}

// Leaves the reader on the first raster byte of raw formats. For plain ones it stays right behind
// the last number, since their samples skip leading white space anyway.
Layout readHeader(ByteReader& r)
{
    const std::uint8_t* magic = r.take(2);
    if (magic[0] != 'P')
        throw ImagingError(QStringLiteral("The file is not a portable pixmap."));
    Tokenizer t(r);
    Layout l;
    const char m = char(magic[1]);
    if (m == '7') {
        l = readPamHeader(r);
        return l;
    }
    if (m == 'F' || m == 'f') {
        l.floatMap = true;
        l.kind = m == 'F' ? Kind::Rgb : Kind::Grey;
        l.channels = m == 'F' ? 3 : 1;
        // The limit of 2^30 keeps the conversion to int in range.
        l.width = int(t.number(1u << 30, "width"));
        l.height = int(t.number(1u << 30, "height"));
        const QByteArray scale = t.word();
        bool ok = false;
        const double s = scale.toDouble(&ok);
        if (!ok || s == 0 || !std::isfinite(s))
            r.damaged("invalid scale");
        // The sign of the scale carries the byte order: -1.0 means little-endian, 1.0 big-endian.
        // Zero has no usable sign and was refused above.
        l.floatLittleEndian = s < 0;
        t.endOfHeader();
        return l;
    }
    if (m < '1' || m > '6')
        throw ImagingError(QStringLiteral("The file is not a portable pixmap."));
    const int type = m - '0';
    l.plain = type <= 3;
    // Types 1 to 3 are plain and 4 to 6 are their raw counterparts in the same order, so 2 and 5
    // are both grey.
    l.kind = (type == 1 || type == 4) ? Kind::Bitmap : (type == 2 || type == 5) ? Kind::Grey : Kind::Rgb;
    l.channels = l.kind == Kind::Rgb ? 3 : 1;
    l.width = int(t.number(1u << 30, "width"));
    l.height = int(t.number(1u << 30, "height"));
    if (l.kind == Kind::Bitmap) {
        // Bitmaps have no maximum value in the header; reading one here would eat the first
        // pixels.
        l.maxval = 1;
    } else {
        l.maxval = t.number(65535, "maximum value");
        // The sample scaling divides by maxval.
        if (l.maxval == 0)
            r.damaged("maximum value 0");
    }
    if (!l.plain)
        t.endOfHeader();
    return l;
}

// Reads one sample, plain or raw, scaled to 0..255.
class SampleReader {
public:
    // Keeps references to the reader and the layout, so both must outlive it. A maxval of at least
    // 1 is required.
    SampleReader(ByteReader& r, const Layout& l) : m_r(r), m_t(r), m_l(l), m_wide(l.maxval > 255)
    {
        // Values of a maxval below 256 map through a table; wider ones by arithmetic.
        if (!m_wide) {
            // Rounds to nearest by adding half of maxval: with maxval 15, sample 7 gives (7 * 255
            // + 7) / 15 = 119. Entries above maxval take the value of maxval, which leaves every
            // possible byte with a valid entry.
            for (std::uint32_t v = 0; v <= 255; ++v)
                m_table[v] = std::uint8_t((std::min(v, l.maxval) * 255 + l.maxval / 2) / l.maxval);
        }
    }

    std::uint8_t next()
    {
        std::uint32_t v;
        // A plain sample above maxval is clamped like a raw one; only numbers beyond 0xFFFFFFFE
        // are refused.
        if (m_l.plain)
            v = std::min(m_t.number(0xFFFFFFFEu, "sample"), m_l.maxval);
        else if (m_wide)
            v = std::min<std::uint32_t>(m_r.u16be(), m_l.maxval);
        else
            return m_table[m_r.u8()];
        return std::uint8_t((std::uint64_t(v) * 255 + m_l.maxval / 2) / m_l.maxval);
    }

private:
    ByteReader& m_r;
    Tokenizer m_t;
    const Layout& m_l;
    bool m_wide;
    std::uint8_t m_table[256] = {};
};

// Both variants end up as Format_Mono, with the leftmost pixel in the highest bit. Raw rows
// already have that layout and are copied whole, while plain ones are packed bit by bit.
QImage decodeBitmap(ByteReader& r, const Layout& l)
{
    const std::size_t rowBytes = (std::size_t(l.width) + 7) / 8;
    if (l.plain) {
        // A plain bitmap may leave out the spaces between its digits, so one byte per pixel is the
        // least it can take.
        if (checkedMul(std::size_t(l.width), std::size_t(l.height)) > r.remaining())
            r.truncated();
    } else if (checkedMul(rowBytes, std::size_t(l.height)) > r.remaining()) {
        r.truncated();
    }
    // 1 is black in these files: the colour table says so and the bits stay as they are.
    QImage img = raster::newImage(l.width, l.height, QImage::Format_Mono, kPnm);
    img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    Tokenizer t(r);
    for (int y = 0; y < l.height; ++y) {
        uchar* line = img.scanLine(y);
        if (!l.plain) {
            std::memcpy(line, r.take(rowBytes), rowBytes);
            continue;
        }
        // Bits are only ever set below, so the row has to start at zero.
        std::memset(line, 0, rowBytes);
        for (int x = 0; x < l.width; ++x) {
            t.skipSpaceAndComments();
            // Reads one character rather than a number, because "0110" is four pixels here.
            const std::uint8_t c = r.u8();
            if (c != '0' && c != '1')
                r.damaged("a bit that is neither 0 nor 1");
            // Pixel 10 goes to byte 1 with mask 0x80 >> 2 = 0x20.
            if (c == '1')
                line[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        }
    }
    return img;
}

QImage decodeFloatMap(ByteReader& r, const Layout& l)
{
    const std::size_t rowFloats = checkedMul(std::size_t(l.width), std::size_t(l.channels));
    if (checkedMul(checkedMul(rowFloats, 4), std::size_t(l.height)) > r.remaining())
        r.truncated();
    QImage img = raster::newImage(l.width, l.height, QImage::Format_RGB888, kPnm);
    // Clamps to 0..1 and rounds, so 0.5 becomes 128. Infinities end at 0 or 255, and lround never
    // sees a NaN.
    const auto toByte = [](float f) -> uchar {
        if (!(f > 0.0f)) // also NaN
            return 0;
        if (f >= 1.0f)
            return 255;
        return uchar(std::lround(f * 255.0f));
    };
    // Rows are stored from the bottom up.
    for (int fileRow = 0; fileRow < l.height; ++fileRow) {
        // The first row in the file is the lowest of the picture, so it goes to line height - 1.
        uchar* dst = img.scanLine(l.height - 1 - fileRow);
        for (int x = 0; x < l.width; ++x) {
            uchar v[3];
            for (int c = 0; c < l.channels; ++c) {
                const std::uint32_t bits = l.floatLittleEndian ? r.u32le() : r.u32be();
                float f;
                // Copies the bit pattern into the float; a plain conversion would turn the
                // integer's value into a number instead.
                std::memcpy(&f, &bits, 4);
                v[c] = toByte(f);
            }
            if (l.channels == 1)
                v[1] = v[2] = v[0];
            dst[3 * x] = v[0];
            dst[3 * x + 1] = v[1];
            dst[3 * x + 2] = v[2];
        }
    }
    return img;
}

// Handles grey and RGB samples, plain or raw, with or without alpha. Two raw 8-bit layouts are
// copied directly, as scaling with maxval 255 changes nothing; the others go through SampleReader
// one sample at a time.
QImage decodeSamples(ByteReader& r, const Layout& l)
{
    const std::size_t pixels = checkedMul(std::size_t(l.width), std::size_t(l.height));
    const std::size_t sampleBytes = l.plain ? 1 : (l.maxval > 255 ? 2 : 1);
    // Plain samples need at least a digit and a separator each (the last one excepted).
    const std::size_t minBytes = checkedMul(checkedMul(pixels, std::size_t(l.channels)), l.plain ? 2 : sampleBytes);
    // The extra byte allows for the missing last separator: "1 2" holds two samples in 3 bytes,
    // against a computed minimum of 4.
    if (minBytes > r.remaining() + (l.plain ? 1 : 0))
        r.truncated();
    const bool alpha = l.alpha;
    QImage img = raster::newImage(l.width, l.height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888, kPnm);
    if (!l.plain && l.maxval == 255 && !alpha && l.kind == Kind::Rgb && l.channels == 3) {
        // The common case: the rows are already what the picture holds.
        const std::size_t rowBytes = std::size_t(l.width) * 3;
        for (int y = 0; y < l.height; ++y)
            std::memcpy(img.scanLine(y), r.take(rowBytes), rowBytes);
        return img;
    }
    if (!l.plain && l.maxval == 255 && !alpha && l.kind == Kind::Grey && l.channels == 1) {
        for (int y = 0; y < l.height; ++y) {
            const std::uint8_t* src = r.take(std::size_t(l.width));
            uchar* dst = img.scanLine(y);
            for (int x = 0; x < l.width; ++x)
                dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
        }
        return img;
    }
    SampleReader s(r, l);
    const int colourChannels = l.kind == Kind::Rgb ? 3 : 1;
    // A GRAYSCALE picture of depth 3 has 3 - 1 - 0 = 2 samples per pixel that the image cannot
    // hold.
    const int extra = l.channels - colourChannels - (alpha ? 1 : 0);
    for (int y = 0; y < l.height; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < l.width; ++x) {
            uchar v[3];
            for (int c = 0; c < colourChannels; ++c)
                v[c] = s.next();
            if (colourChannels == 1)
                v[1] = v[2] = v[0];
            const uchar a = alpha ? s.next() : 255;
            // Surplus samples must still be read, or the next pixel would begin in the middle of
            // this one.
            for (int e = 0; e < extra; ++e)
                s.next();
            if (alpha)
                reinterpret_cast<QRgb*>(line)[x] = qRgba(v[0], v[1], v[2], a);
            else {
                line[3 * x] = v[0];
                line[3 * x + 1] = v[1];
                line[3 * x + 2] = v[2];
            }
        }
    }
    return img;
}

} // namespace

// Looks at three bytes only. Requiring white space after the digit keeps ordinary text such as
// "P2P" from matching.
bool probe(Span file)
{
    if (file.size < 3 || file.data[0] != 'P')
        return false;
    const unsigned char m = file.data[1];
    if (m == 'F' || m == 'f' || (m >= '1' && m <= '7'))
        return isSpace(file.data[2]);
    return false;
}

// Fills out.params first and leaves out.image untouched when headerOnly is set, so the header can
// be examined without allocating a picture. Errors in the header or dimensions come up in both
// modes.
void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    ByteReader r(file, kPnm);
    const Layout l = readHeader(r);
    checkDimensions(l.width, l.height, kPnm);
    EncodingParams& p = out.params;
    p.width = l.width;
    p.height = l.height;
    p.dpiX = p.dpiY = 0;
    if (l.floatMap)
        p.bitsPerSample = 32;
    else
        p.bitsPerSample = bitsFor(l.maxval);
    p.samplesPerPixel = l.channels;
    p.typeDetail = l.plain ? QStringLiteral("ASCII") : QString();
    if (headerOnly)
        return;
    if (l.kind == Kind::Bitmap)
        out.image = decodeBitmap(r, l);
    else if (l.floatMap)
        out.image = decodeFloatMap(r, l);
    else if (l.pamBlackWhite && !l.alpha && l.maxval == 1 && l.channels == 1) {
        // PAM's black and white is 0 black, 1 white, one byte each.
        const std::size_t n = checkedMul(std::size_t(l.width), std::size_t(l.height));
        if (n > r.remaining())
            r.truncated();
        QImage img = raster::newImage(l.width, l.height, QImage::Format_Mono, kPnm);
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < l.height; ++y) {
            uchar* line = img.scanLine(y);
            std::memset(line, 0, std::size_t(img.bytesPerLine()));
            const std::uint8_t* src = r.take(std::size_t(l.width));
            // Any byte other than 0 counts as white; eight source bytes are packed into one,
            // leftmost pixel highest.
            for (int x = 0; x < l.width; ++x)
                if (src[x])
                    line[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        }
        out.image = img;
    } else {
        out.image = decodeSamples(r, l);
    }
}

namespace {

// For Indexed8 the whole colour table is tested, so one coloured entry makes the answer false even
// if no pixel uses it.
bool isGreyPicture(const QImage& picture)
{
    if (picture.format() == QImage::Format_Indexed8) {
        for (QRgb c : picture.colorTable())
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
                return false;
        return true;
    }
    const QImage rgb = picture.format() == QImage::Format_RGB888 ? picture : raster::trueColor(picture, false);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            if (line[3 * x] != line[3 * x + 1] || line[3 * x + 1] != line[3 * x + 2])
                return false;
    }
    return true;
}

} // namespace

// An Indexed8 picture never becomes P4, even for two colours; it is written as P5 when its table
// is grey and as P6 otherwise. Other pictures are tested for grey only when more than two palette
// colours are asked for, so a grey true-colour picture without that goes to P6.
QByteArray encode(const QImage& picture, const EncodingParams& params)
{
    const int width = picture.width(), height = picture.height();
    const int colours = params.paletteColors();
    QByteArray out;

    if (colours == 2 && picture.format() != QImage::Format_Indexed8) {
        const QImage mono = raster::blackAndWhite(picture);
        out = QStringLiteral("P4\n%1 %2\n").arg(width).arg(height).toLatin1();
        const std::size_t rowBytes = (std::size_t(width) + 7) / 8;
        // Keeps just the used bits of the last byte: width 10 shifts by 6 and gives 0xC0, width 8
        // shifts by 0 and gives 0xFF. Without it the inversion could leave padding bits set.
        const auto lastMask = std::uint8_t(0xFF << ((8 - width % 8) % 8));
        std::vector<std::uint8_t> row(rowBytes);
        for (int y = 0; y < height; ++y) {
            // Our black is 0, the file's black is 1.
            const uchar* src = mono.constScanLine(y);
            for (std::size_t i = 0; i < rowBytes; ++i)
                row[i] = std::uint8_t(~src[i]);
            row[rowBytes - 1] &= lastMask;
            out.append(reinterpret_cast<const char*>(row.data()), qsizetype(rowBytes));
        }
        return out;
    }

    if ((colours > 2 || picture.format() == QImage::Format_Indexed8) && isGreyPicture(picture)) {
        out = QStringLiteral("P5\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
        const QImage rgb = raster::trueColor(picture, false);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            const uchar* src = rgb.constScanLine(y);
            // Red alone is enough, as the three channels are known to be equal.
            for (int x = 0; x < width; ++x)
                row[std::size_t(x)] = src[3 * x];
            out.append(reinterpret_cast<const char*>(row.data()), width);
        }
        return out;
    }

    out = QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
    out.reserve(out.size() + qsizetype(width) * height * 3);
    const QImage rgb = raster::trueColor(picture, false);
    // Appends width * 3 bytes per row, not the whole scan line, because QImage pads lines to a
    // multiple of four bytes and the file has no padding.
    for (int y = 0; y < height; ++y)
        out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(width) * 3);
    return out;
}

} // namespace imaging::pnm
