/*
 * Reads the merged composite of a PSD picture into a QImage and writes a picture back as 8-bit,
 * three-channel PSD. decode walks the sections in file order, because each is found only from the
 * length of the one before: header, colour mode data, resources, layers, pixels. The header fixes
 * how many channels are used; loadRow then fetches one row of each and Converter turns the samples
 * into colours. readResources and resource handle the same block layout, so a change to one must
 * be matched in the other. Layers are skipped, except for the count that signals transparency.
 */
#include "PsdCodec.h"

#include "imaging/Limits.h"
#include "imaging/codecs/RasterSupport.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace imaging::psd {

namespace {

constexpr const char* kPsd = "PSD";
constexpr int kMaxSide = 30000; // the limit of the classic (not large-document) format

enum Mode { Bitmap = 0, Grey = 1, Indexed = 2, Rgb = 3, Cmyk = 4, Multichannel = 7, Duotone = 8, Lab = 9 };

enum Resource : std::uint16_t {
    ResolutionInfo = 0x03ED,
    Iptc = 0x0404,
    Icc = 0x040F,
    TransparencyIndex = 0x0417,
    Exif = 0x0422,
    Xmp = 0x0424,
};

struct Header {
    int channels = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int mode = 0;
};

// Channels needed to show a picture of this mode, without any alpha. Modes not listed, such as
// indexed and duotone, are shown from their first channel alone.
int colourChannels(int mode)
{
    switch (mode) {
    case Rgb:
    case Lab:
        return 3;
    case Cmyk:
        return 4;
    default:
        return 1;
    }
}

// RGB has no word: it falls to the default and gives an empty string, which decode leaves out of
// the type detail.
QString modeWord(int mode)
{
    switch (mode) {
    case Bitmap:
        return QStringLiteral("Bitmap");
    case Grey:
        return QStringLiteral("Grayscale");
    case Indexed:
        return QStringLiteral("Indexed");
    case Cmyk:
        return QStringLiteral("CMYK");
    case Duotone:
        return QStringLiteral("Duotone");
    case Lab:
        return QStringLiteral("Lab");
    case Multichannel:
        return QStringLiteral("Multichannel");
    default:
        return QString();
    }
}

// 16.16 fixed point to whole dots per inch.
int fixedToDpi(std::uint32_t v)
{
    // Adding half before the shift rounds to nearest: 72.5 is 0x00488000, plus 0x8000 gives
    // 0x00490000, so 73.
    return int((v + 0x8000u) >> 16);
}

void readResources(ByteReader& r, std::size_t end, EncodingParams& p, int& transparentIndex)
{
    // Twelve bytes is the smallest block: 4 for the signature, 2 for the id, 2 for an empty padded
    // name and 4 for the size. A shorter tail ends the loop, and decode seeks past it.
    while (r.pos() + 12 <= end) {
        r.skip(4); // "8BIM" (or another owner's signature)
        const std::uint16_t id = r.u16be();
        const std::size_t nameLen = r.u8();
        // The length byte counts towards the even total: an empty name skips 1 more byte (2 in
        // all), a name of 3 skips 3 (4 in all), a name of 4 skips 5 (6 in all).
        r.skip(nameLen + ((nameLen + 1) & 1)); // the Pascal name is padded to an even length
        const std::uint32_t size = r.u32be();
        // A long name can carry the position beyond end; std::min then makes the room left 0
        // instead of letting the unsigned subtraction wrap to a huge value.
        if (size > end - std::min(end, r.pos()))
            r.damaged("resource past the end of its section");
        const unsigned char* data = r.take(size);
        // Makes a deep copy, so the metadata does not depend on the file's bytes staying in
        // memory. It runs only for the blocks that are kept.
        const auto block = [&] { return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)); };
        switch (id) {
        case ResolutionInfo:
            if (size >= 16) {
                ByteReader res(Span{data, size}, kPsd);
                const std::uint32_t h = res.u32be();
                // Steps over the two 16-bit unit fields between the horizontal and the vertical
                // resolution, the same layout that encode writes.
                res.skip(4);
                const std::uint32_t v = res.u32be();
                p.dpiX = fixedToDpi(h);
                p.dpiY = fixedToDpi(v);
            }
            break;
        case Icc:
            p.metadata.icc = block();
            break;
        case Iptc:
            p.metadata.iptc = block();
            break;
        case Exif:
            p.metadata.exif = block();
            break;
        case Xmp:
            p.metadata.xmp = block();
            break;
        case TransparencyIndex:
            // The value is 16 bits wide; decode uses it only for indexed pictures and only when it
            // lies in 0..255.
            if (size >= 2)
                transparentIndex = (data[0] << 8) | data[1];
            break;
        default:
            break;
        }
        // Odd-sized data is followed by a pad byte that size does not count. The last block may
        // end its section without one.
        if ((size & 1) && r.pos() < end)
            r.skip(1);
    }
}

// Where each row of each channel starts, and how long its data is.
struct RowTable {
    // Both vectors are indexed by channel * height + row and are filled only for packed data.
    std::vector<std::size_t> offset;
    std::vector<std::uint32_t> length;
};

// The colour of one pixel from the 8-bit samples of its channels.
struct Converter {
    // The mode to show, not the one in the file: decode replaces Multichannel with Rgb or Grey
    // before it gets here.
    int mode;
    // Filled for indexed pictures only, always with 256 entries, so that any 8-bit sample is a
    // valid index.
    QVector<QRgb> palette;

    QRgb operator()(const std::uint8_t* s) const
    {
        switch (mode) {
        case Rgb:
            return qRgb(s[0], s[1], s[2]);
        case Indexed:
            return palette[s[0]];
        case Cmyk: {
            // Stored inverted: 255 is no ink.
            const int k = s[3];
            // Each ink is scaled by the black sample, and 127 rounds to nearest: 255 with k = 128
            // gives (32640 + 127) / 255 = 128.
            return qRgb((s[0] * k + 127) / 255, (s[1] * k + 127) / 255, (s[2] * k + 127) / 255);
        }
        case Lab:
            return lab(s[0], s[1], s[2]);
        default:
            return qRgb(s[0], s[0], s[0]);
        }
    }

    static QRgb lab(int l8, int a8, int b8)
    {
        // CIE L*a*b* (D50, as Photoshop stores it) to sRGB through XYZ with Bradford adaptation.
        const double L = l8 * 100.0 / 255.0, A = a8 - 128.0, B = b8 - 128.0;
        const double fy = (L + 16.0) / 116.0, fx = fy + A / 500.0, fz = fy - B / 200.0;
        const auto finv = [](double t) { return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0); };
        const double X = 0.9642 * finv(fx), Y = finv(fy), Z = 0.8249 * finv(fz);
        const double rl = 3.1338561 * X - 1.6168667 * Y - 0.4906146 * Z;
        const double gl = -0.9787684 * X + 1.9161415 * Y + 0.0334540 * Z;
        const double bl = 0.0719453 * X - 0.2289914 * Y + 1.4052427 * Z;
        const auto gamma = [](double c) {
            // Lab can describe colours outside sRGB; clamping keeps the result within 0..255 for
            // qRgb.
            c = std::clamp(c, 0.0, 1.0);
            const double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
            return int(std::lround(v * 255.0));
        };
        return qRgb(gamma(rl), gamma(gl), gamma(bl));
    }
};

} // namespace

// Needs the full 26-byte fixed header. Version 2 is accepted here so that decode can name the
// large document format in its error rather than have the file go unrecognised.
bool probe(Span file)
{
    return file.size >= 26 && std::memcmp(file.data, "8BPS", 4) == 0 && file.data[4] == 0
        && (file.data[5] == 1 || file.data[5] == 2);
}

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    ByteReader r(file, kPsd);
    if (std::memcmp(r.take(4), "8BPS", 4) != 0)
        throw ImagingError(QStringLiteral("The file is not a Photoshop picture."));
    const int version = r.u16be();
    if (version == 2)
        throw ImagingError(QStringLiteral("Photoshop large document files (PSB) are not supported."));
    if (version != 1)
        r.damaged("unknown version");
    r.skip(6);
    Header h;
    h.channels = r.u16be();
    // Height comes first in the file. The two declarators are evaluated left to right, so their
    // order must stay as it is.
    const std::uint32_t height = r.u32be(), width = r.u32be();
    h.depth = r.u16be();
    h.mode = r.u16be();
    if (h.channels < 1 || h.channels > 56)
        r.damaged("invalid channel count");
    // Checked while the values are still unsigned, before they are narrowed to int.
    checkDimensions(width, height, kPsd);
    h.width = int(width);
    h.height = int(height);
    const bool modeKnown = h.mode == Bitmap || h.mode == Grey || h.mode == Indexed || h.mode == Rgb
        || h.mode == Cmyk || h.mode == Duotone || h.mode == Lab || h.mode == Multichannel;
    if (!modeKnown)
        throw ImagingError(QStringLiteral("This Photoshop colour mode (%1) is not supported.").arg(h.mode));
    // 32 bits a channel are floats (grey and RGB pictures only).
    const bool floats = h.depth == 32 && (h.mode == Grey || h.mode == Rgb || h.mode == Multichannel);
    // Bitmap must have exactly 1 bit; the other modes take 8 or 16, or 32 where floats was set
    // above.
    if (h.mode == Bitmap ? h.depth != 1 : (h.depth != 8 && h.depth != 16 && !floats))
        throw ImagingError(QStringLiteral("Photoshop pictures of %1 bits per channel are not supported.").arg(h.depth));
    // Multichannel pictures show their first three channels as RGB, as
    // ImageMagick does, or a single one as grey.
    const int shownMode = h.mode != Multichannel ? h.mode : (h.channels >= 3 ? Rgb : Grey);
    const int needed = colourChannels(shownMode);
    if (h.channels < needed)
        r.damaged("fewer channels than the colour mode needs");

    // Colour mode data: the palette of indexed pictures.
    const std::uint32_t modeDataLength = r.u32be();
    // The length comes from the file, so it is checked against the limit before that many bytes
    // are taken.
    checkHeaderBytes(modeDataLength, kPsd);
    // Taken for every mode, even where the data is not used, because this moves the reader to the
    // resource section.
    const unsigned char* modeData = r.take(modeDataLength);
    Converter convert{shownMode, {}};
    if (h.mode == Indexed) {
        if (modeDataLength < 768)
            r.damaged("colour table missing");
        convert.palette.resize(256);
        // The table is stored by component, 256 reds, then greens, then blues: entry 10 is made of
        // bytes 10, 266 and 522.
        for (int i = 0; i < 256; ++i)
            convert.palette[i] = qRgb(modeData[i], modeData[256 + i], modeData[512 + i]);
    }

    EncodingParams& p = out.params;
    p.width = h.width;
    p.height = h.height;
    // Resolution and metadata are reset first, since readResources sets only those it finds.
    p.dpiX = p.dpiY = 0;
    p.metadata.clear();
    const std::uint32_t resourcesLength = r.u32be();
    checkHeaderBytes(resourcesLength, kPsd);
    r.need(resourcesLength);
    const std::size_t resourcesEnd = r.pos() + resourcesLength;
    int transparentIndex = -1;
    readResources(r, resourcesEnd, p, transparentIndex);
    // Goes to the declared end wherever readResources stopped, so a short tail cannot shift the
    // sections that follow.
    r.seek(resourcesEnd);

    // A negative layer count says the first extra channel is the merged picture's transparency.
    const std::uint32_t layerSectionLength = r.u32be();
    r.need(layerSectionLength);
    const std::size_t layerSectionEnd = r.pos() + layerSectionLength;
    bool mergedAlpha = false;
    // Six bytes are the 4-byte layer info length and the 2-byte count read here. The cast makes
    // the count signed: 0xFFFF becomes -1.
    if (layerSectionLength >= 6) {
        const std::uint32_t layerInfoLength = r.u32be();
        if (layerInfoLength >= 2)
            mergedAlpha = std::int16_t(r.u16be()) < 0;
    }
    r.seek(layerSectionEnd);

    // Two sources of transparency: an extra channel beyond those the colours need, or one palette
    // index in an indexed picture. The second takes no channel, hence the separate alphaChannel.
    const bool alpha = (mergedAlpha && h.channels > needed && h.mode != Bitmap && h.mode != Multichannel)
        || (h.mode == Indexed && transparentIndex >= 0 && transparentIndex < 256);
    const bool alphaChannel = alpha && h.mode != Indexed;
    // Channels that are really read. An RGB file of 6 channels with merged alpha uses 4; the other
    // 2 are ignored.
    const int used = needed + (alphaChannel ? 1 : 0);
    p.bitsPerSample = h.depth;
    p.samplesPerPixel = h.mode == Indexed || h.mode == Bitmap ? 1 : used;

    const int compression = r.u16be();
    // This is tested before the headerOnly return, so a header read rejects the same compression
    // codes as a full one.
    if (compression > 1)
        throw ImagingError(QStringLiteral("Photoshop pictures with ZIP-compressed data are not supported."));
    // The parts are joined by a space: packed CMYK gives "CMYK RLE", packed RGB just "RLE", and
    // raw RGB an empty string.
    QStringList words;
    if (!modeWord(h.mode).isEmpty())
        words << modeWord(h.mode);
    if (compression == 1)
        words << QStringLiteral("RLE");
    p.typeDetail = words.join(QLatin1Char(' '));
    if (headerOnly)
        return;

    // Single bits are packed into whole bytes, so 10 pixels take 2 bytes; at 16 bits a channel
    // they take 20.
    const std::size_t rowBytes = h.depth == 1 ? (std::size_t(h.width) + 7) / 8 : checkedMul(std::size_t(h.width), std::size_t(h.depth / 8));
    // Counts the rows of all channels, unused ones too, because the table of packed lengths lists
    // them all and the data begins only after it.
    const std::size_t rows = checkedMul(std::size_t(h.channels), std::size_t(h.height));
    RowTable table;
    if (compression == 0) {
        // loadRow copies raw rows with no check of its own and relies on this one. Only the used
        // channels have to be present.
        if (checkedMul(checkedMul(rowBytes, std::size_t(h.height)), std::size_t(used)) > r.remaining())
            r.truncated();
    } else {
        if (checkedMul(rows, 2) > r.remaining())
            r.truncated();
        // Each packed row needs two bytes for every 128 bytes it unpacks to.
        const std::size_t minRow = (rowBytes + 127) / 128 * 2;
        // Rejects a small file that claims a huge picture before the tables and the image are
        // allocated. A row of 300 bytes needs at least (300 + 127) / 128 * 2 = 6.
        if (checkedMul(checkedMul(minRow, std::size_t(h.height)), std::size_t(used)) > r.remaining())
            r.truncated();
        table.offset.resize(rows);
        table.length.resize(rows);
        for (std::size_t i = 0; i < rows; ++i)
            table.length[i] = r.u16be();
        std::size_t at = r.pos();
        for (std::size_t i = 0; i < rows; ++i) {
            table.offset[i] = at;
            at += table.length[i];
            // Packed rows have no offsets of their own, so each start is the sum of the lengths
            // before it. Rows of unused channels, which come last, may run past the end of the
            // file as they are never loaded.
            if (at > file.size && i < std::size_t(used) * std::size_t(h.height))
                r.truncated();
        }
    }
    const std::size_t dataStart = r.pos();
    auto loadRow = [&](int channel, int y, std::uint8_t* dst) {
        // Channels are stored one after another: row 5 of channel 2 in a picture 100 rows high is
        // row 205.
        const std::size_t index = std::size_t(channel) * std::size_t(h.height) + std::size_t(y);
        if (compression == 0) {
            std::memcpy(dst, file.data + dataStart + index * rowBytes, rowBytes);
        } else {
            raster::unpackBits(file.data + table.offset[index], table.length[index], dst, rowBytes, kPsd);
        }
    };

    // One row for each used channel, overwritten for every y, so the whole planar picture is never
    // unpacked at once.
    std::vector<std::vector<std::uint8_t>> planes(static_cast<std::size_t>(used), std::vector<std::uint8_t>(rowBytes));
    if (h.mode == Bitmap) {
        // 1 is black here: the colour table says so and the bits stay as they are.
        QImage img = raster::newImage(h.width, h.height, QImage::Format_Mono, kPsd);
        img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        for (int y = 0; y < h.height; ++y) {
            loadRow(0, y, planes[0].data());
            // Only rowBytes are copied, as QImage pads its scan lines to 4 bytes and the file does
            // not.
            std::memcpy(img.scanLine(y), planes[0].data(), rowBytes);
        }
        out.image = img;
        return;
    }

    QImage img = raster::newImage(h.width, h.height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888, kPsd);
    const int bytesPerSample = h.depth / 8;
    // Five is the most that used can be: four CMYK channels and an alpha.
    std::uint8_t sample[5] = {};
    for (int y = 0; y < h.height; ++y) {
        for (int c = 0; c < used; ++c)
            loadRow(c, y, planes[std::size_t(c)].data());
        uchar* line = img.scanLine(y);
        for (int x = 0; x < h.width; ++x) {
            for (int c = 0; c < used; ++c) {
                const std::uint8_t* s = planes[std::size_t(c)].data() + std::size_t(x) * std::size_t(bytesPerSample);
                if (bytesPerSample == 1) {
                    sample[c] = s[0];
                } else if (bytesPerSample == 2) {
                    // Scales 0..65535 to 0..255, rounded: 0x8000 gives (8355840 + 32767) / 65535 =
                    // 128.
                    sample[c] = std::uint8_t((((s[0] << 8) | s[1]) * 255u + 32767u) / 65535u);
                } else {
                    // Big-endian IEEE floats, 0..1 clamped (NaN fails both tests and gives 0).
                    const std::uint32_t bits = (std::uint32_t(s[0]) << 24) | (std::uint32_t(s[1]) << 16)
                        | (std::uint32_t(s[2]) << 8) | s[3];
                    float v;
                    std::memcpy(&v, &bits, 4);
                    sample[c] = v > 0 ? (v < 1 ? std::uint8_t(std::lround(v * 255)) : 255) : 0;
                }
            }
            QRgb colour = convert(sample);
            if (alpha) {
                int a = alphaChannel ? sample[needed] : 255;
                if (h.mode == Indexed && sample[0] == transparentIndex)
                    a = 0;
                // Alpha 0 would divide by zero, and at 255 the formula changes nothing, so both
                // are left out.
                if (alphaChannel && a > 0 && a < 255) {
                    // The merged picture is stored blended over white: take the white out again.
                    const auto unmatte = [a](int c) {
                        // Solves stored = colour * a / 255 + 255 - a for the colour. With a = 128
                        // a stored 191 gives (64 * 255 + 64) / 128 = 128. Stored values below 255
                        // - a come out negative and are clamped.
                        const int v = ((c + a - 255) * 255 + a / 2) / a;
                        return v < 0 ? 0 : v > 255 ? 255 : v;
                    };
                    colour = qRgb(unmatte(qRed(colour)), unmatte(qGreen(colour)), unmatte(qBlue(colour)));
                }
                // qRgb sets the alpha byte to 255, so it is cleared before the real alpha is put
                // in.
                reinterpret_cast<QRgb*>(line)[x] = (colour & 0x00FFFFFFu) | (QRgb(a) << 24);
            } else {
                line[3 * x] = uchar(qRed(colour));
                line[3 * x + 1] = uchar(qGreen(colour));
                line[3 * x + 2] = uchar(qBlue(colour));
            }
        }
    }
    out.image = img;
}

namespace {

// Writes one block in the form readResources expects. The size leaves out the pad byte: 3 bytes of
// data are recorded as 3 but take up 4.
void resource(ByteWriter& w, std::uint16_t id, const QByteArray& data)
{
    w.bytes("8BIM", 4);
    w.u16be(id);
    w.u16be(0); // empty name, padded to even length
    w.u32be(std::uint32_t(data.size()));
    w.bytes(data);
    if (data.size() & 1)
        w.u8(0);
}

} // namespace

QByteArray encode(const QImage& picture, const EncodingParams& params)
{
    const int width = picture.width(), height = picture.height();
    if (width > kMaxSide || height > kMaxSide)
        throw ImagingError(QStringLiteral("Photoshop pictures are limited to %1 x %1 pixels.").arg(kMaxSide));
    // The row loop below picks src[3 * x + c], so it depends on this image having three bytes a
    // pixel in red, green, blue order.
    const QImage rgb = raster::trueColor(picture, false);

    QByteArray out;
    out.reserve(qsizetype(width) * height * 3 / 2 + params.metadata.icc.size() + 1024);
    ByteWriter w(out);
    w.bytes("8BPS", 4);
    w.u16be(1);
    w.zeros(6);
    w.u16be(3);
    w.u32be(std::uint32_t(height));
    w.u32be(std::uint32_t(width));
    w.u16be(8);
    w.u16be(Rgb);
    w.u32be(0); // no colour mode data

    // Built in a buffer of its own because the total length has to be written ahead of the blocks.
    QByteArray resources;
    ByteWriter rw(resources);
    if (params.dpiX > 0 || params.dpiY > 0) {
        QByteArray res;
        ByteWriter d(res);
        // The inverse of fixedToDpi: 72 becomes 0x00480000. The clamp keeps the whole part within
        // 15 bits, so the shift loses nothing.
        const auto fixed = [](int dpi) { return std::uint32_t(std::clamp(dpi, 1, 32767)) << 16; };
        // If only one direction is known, it serves for both.
        d.u32be(fixed(params.dpiX > 0 ? params.dpiX : params.dpiY));
        d.u16be(1); // pixels per inch
        d.u16be(1); // widths shown in inches
        d.u32be(fixed(params.dpiY > 0 ? params.dpiY : params.dpiX));
        d.u16be(1);
        d.u16be(1);
        resource(rw, ResolutionInfo, res);
    }
    const Metadata& m = params.metadata;
    if (!m.icc.isEmpty())
        resource(rw, Icc, m.icc);
    if (!m.iptc.isEmpty())
        resource(rw, Iptc, m.iptc);
    if (!m.exif.isEmpty())
        resource(rw, Exif, m.exif);
    if (!m.xmp.isEmpty())
        resource(rw, Xmp, m.xmp);
    w.u32be(std::uint32_t(resources.size()));
    w.bytes(resources);
    w.u32be(0); // no layers: the picture is the merged composite alone

    // PackBits rows, all of the red channel, then green, then blue.
    w.u16be(1);
    const std::size_t countsAt = w.size();
    // The packed lengths precede the data but are known only after packing, so room for 3 * height
    // 16-bit counts is set aside and filled in by the loop.
    w.zeros(std::size_t(3) * std::size_t(height) * 2);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    QByteArray packed;
    for (int c = 0; c < 3; ++c) {
        for (int y = 0; y < height; ++y) {
            const uchar* src = rgb.constScanLine(y);
            for (int x = 0; x < width; ++x)
                row[std::size_t(x)] = src[3 * x + c];
            packed.clear();
            raster::packBits(row.data(), row.size(), packed);
            // Uses the same channel-then-row order as the rows themselves, which is what decode
            // needs to add up the offsets. The count is patched into out directly, high byte
            // first, while w goes on appending at the end.
            const std::size_t at = countsAt + 2 * (std::size_t(c) * std::size_t(height) + std::size_t(y));
            out[qsizetype(at)] = char(packed.size() >> 8);
            out[qsizetype(at + 1)] = char(packed.size() & 0xFF);
            w.bytes(packed);
        }
    }
    return out;
}

} // namespace imaging::psd
