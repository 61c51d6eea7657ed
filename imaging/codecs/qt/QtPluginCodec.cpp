/*
 * Decodes XPM, MNG and JNG pictures with the help of Qt's own readers. decode picks the path by
 * signature: XPM and MNG go whole to an image plugin, while JNG is split into its chunks, whose
 * JPEG and PNG parts are read by Qt and joined again as colour and alpha. Both paths check sizes
 * before they build the final picture, and a header-only call leaves out.image untouched.
 */
#include "QtPluginCodec.h"

#include "imaging/Limits.h"

#include <QBuffer>
#include <QImageReader>

#include <zlib.h>

#include <cstring>

namespace imaging::qt {

namespace {

constexpr unsigned char kMngSignature[8] = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr unsigned char kJngSignature[8] = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Not probed for: it begins the PNG that decodeJng builds around the alpha data.
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr char kXpmSignature[] = "/* XPM */";

bool startsWith(Span file, const void* sig, std::size_t n)
{
    // The size is tested first so that memcmp never reads past a short file.
    return file.size >= n && std::memcmp(file.data, sig, n) == 0;
}

QByteArray bytesOf(Span file)
{
    // Wraps the file's bytes without copying them, so the span must outlive the array and
    // everything that reads from it.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(file.data), qsizetype(file.size));
}

// Expects 32-bit ARGB pixels, since it reads the lines as QRgb. It stops at the first pixel that
// is not fully opaque.
bool hasTransparency(const QImage& argb)
{
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return true;
    }
    return false;
}

// XPM and MNG go through Qt's image plugins: the first image of the file.
void decodeWithPlugin(Span file, const char* format, const char* name, DecodedPicture& out, bool headerOnly)
{
    QByteArray data = bytesOf(file);
    // The buffer points to data and the reader to the buffer, so they are declared in that order
    // and destroyed in reverse.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    if (!reader.canRead())
        throw ImagingError(QStringLiteral("The %1 file cannot be read here (no reader for it is installed, or the "
                                          "file is damaged).")
                               .arg(QLatin1String(name)));
    // Invalid when the plugin cannot tell the size before reading; a header-only call then has to
    // read the image as well.
    QSize size = reader.size();
    // The plugin's picture and the copy made of it below are held at once:
    // counted before reading where the header gives the size, after it otherwise.
    const auto checkNeed = [name](QSize s) {
        // Counts 4 bytes a pixel, twice: a 1000 x 1000 picture is checked as 8,000,000 bytes.
        checkMemory(mulBytes(pictureBytes(std::uint64_t(s.width()), std::uint64_t(s.height()), 4), 2), name);
    };
    if (size.isValid()) {
        checkDimensions(size.width(), size.height(), name);
        if (!headerOnly)
            checkNeed(size);
    }
    // Only width and height are set on this path; the sample counts below need the image itself.
    if (headerOnly && size.isValid()) {
        out.params.width = size.width();
        out.params.height = size.height();
        return;
    }
    QImage image = reader.read();
    if (image.isNull())
        throw ImagingError(QStringLiteral("The %1 file is damaged (%2).")
                               .arg(QLatin1String(name), reader.errorString()));
    // Repeated on the image itself, because the size may have been unknown before reading.
    checkDimensions(image.width(), image.height(), name);
    checkNeed(image.size());
    out.params.width = image.width();
    out.params.height = image.height();
    out.params.samplesPerPixel = image.hasAlphaChannel() ? 4 : 3;
    out.params.bitsPerSample = 8;
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono) {
        int bits = 1;
        // Finds the fewest bits that can number the colours: 2 colours give 1, 17 give 5, and 256
        // give 8, the upper bound.
        while ((1 << bits) < image.colorCount() && bits < 8)
            ++bits;
        out.params.bitsPerSample = bits;
        out.params.samplesPerPixel = 1;
    }
    // Some plugins hand out every picture with an alpha channel; only a
    // picture with transparent pixels keeps one.
    const bool alpha = image.hasAlphaChannel() && hasTransparency(image.convertToFormat(QImage::Format_ARGB32));
    // Transparent pixels make it 4 samples. Otherwise an unused alpha drops 4 to 3, and the 1 of
    // an indexed picture or the 3 of a colour one stays.
    out.params.samplesPerPixel = alpha ? 4 : out.params.samplesPerPixel == 4 ? 3 : out.params.samplesPerPixel;
    if (!headerOnly)
        out.image = alpha ? image.convertToFormat(QImage::Format_ARGB32) : image.convertToFormat(QImage::Format_RGB888);
}

void putChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    ByteWriter w(png);
    w.u32be(std::uint32_t(data.size()));
    // Taken after the length is written, because the CRC covers the type and the data but not the
    // length. constData is fetched anew below, as appending may have moved the bytes.
    const qsizetype start = png.size();
    w.bytes(type, 4);
    w.bytes(data);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + start), uInt(png.size() - start));
    w.u32be(std::uint32_t(crc));
}

// A JNG file is a JPEG picture in chunks, with an optional alpha plane stored
// either as PNG grey data or as a second JPEG. Qt has no reader for it, so we
// take it apart and hand the pieces to the JPEG and PNG readers.
void decodeJng(Span file, DecodedPicture& out, bool headerOnly)
{
    ByteReader r(file, "JNG");
    // The signature was already matched by probeJng, so it is just stepped over.
    r.skip(8);
    // The 16 bytes are two 32-bit sizes and eight single-byte fields, all read or skipped below
    // before the CRC.
    if (r.u32be() != 16 || std::memcmp(r.take(4), "JHDR", 4) != 0)
        r.damaged("no JHDR header");
    const std::uint32_t width = r.u32be(), height = r.u32be();
    const int colourType = r.u8(), sampleDepth = r.u8();
    r.skip(2); // compression, interlace
    const int alphaDepth = r.u8(), alphaCompression = r.u8();
    r.skip(2); // alpha filter, alpha interlace
    r.skip(4); // CRC
    checkDimensions(width, height, "JNG");
    if (colourType != 8 && colourType != 10 && colourType != 12 && colourType != 14)
        r.damaged("unknown colour type");
    const bool hasAlpha = colourType == 12 || colourType == 14;
    out.params.width = int(width);
    out.params.height = int(height);
    out.params.bitsPerSample = 8;
    // Types 8 and 12 are grey, 10 and 14 colour, and 12 and 14 add alpha: type 12 gives 2 samples,
    // type 14 gives 4.
    out.params.samplesPerPixel = (colourType == 8 || colourType == 12 ? 1 : 3) + (hasAlpha ? 1 : 0);
    out.params.typeDetail = sampleDepth == 12 ? QStringLiteral("12-bit") : QString();
    if (headerOnly)
        return;

    QByteArray jpeg, alphaJpeg, alphaZlib;
    bool separated = false; // after JSEP only the 12-bit copy follows; we keep the 8-bit one
    // Ends at IEND or at the end of the file, whichever comes first. Chunks of other types are
    // passed over.
    while (!r.atEnd()) {
        const std::uint32_t length = r.u32be();
        const unsigned char* type = r.take(4);
        if (length > r.remaining())
            r.truncated();
        const unsigned char* data = r.take(length);
        r.skip(4); // CRC
        // One stream may be spread over many chunks, so the pieces are joined in file order. The
        // limit is tested on the sum before each append, so many small chunks cannot get round it.
        auto append = [&](QByteArray& to) {
            checkHeaderBytes(std::uint64_t(to.size()) + length, "JNG");
            to.append(reinterpret_cast<const char*>(data), qsizetype(length));
        };
        if (std::memcmp(type, "JDAT", 4) == 0 && !separated)
            append(jpeg);
        else if (std::memcmp(type, "JSEP", 4) == 0)
            separated = true;
        else if (std::memcmp(type, "IDAT", 4) == 0)
            append(alphaZlib);
        else if (std::memcmp(type, "JDAA", 4) == 0)
            append(alphaJpeg);
        else if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    if (jpeg.isEmpty())
        throw ImagingError(QStringLiteral("The JNG file is damaged (it holds no picture data)."));
    QImage colour = QImage::fromData(jpeg, "JPEG");
    // The JPEG carries its own size, which must agree with the one checked in the JNG header.
    if (colour.isNull() || colour.width() != int(width) || colour.height() != int(height))
        throw ImagingError(QStringLiteral("The JNG file is damaged (its JPEG data cannot be read)."));

    QImage alpha;
    // The header's compression code decides which alpha data counts: 8 takes the JPEG chunks, 0
    // the PNG ones. If the matching data is absent, alpha stays null and is reported below.
    if (hasAlpha && alphaCompression == 8 && !alphaJpeg.isEmpty()) {
        alpha = QImage::fromData(alphaJpeg, "JPEG");
    } else if (hasAlpha && alphaCompression == 0 && !alphaZlib.isEmpty()) {
        if (alphaDepth != 1 && alphaDepth != 2 && alphaDepth != 4 && alphaDepth != 8 && alphaDepth != 16)
            r.damaged("unknown alpha depth");
        // The alpha plane is the data of a grey PNG of the same size.
        QByteArray png(reinterpret_cast<const char*>(kPngSignature), 8);
        QByteArray ihdr;
        ByteWriter w(ihdr);
        // Width, height and five single bytes make up the 13 bytes of a PNG header. The depth is
        // copied from the JNG, as the compressed rows were packed for it.
        w.u32be(width);
        w.u32be(height);
        w.u8(unsigned(alphaDepth));
        w.u8(0); // grey
        w.u8(0);
        w.u8(0);
        w.u8(0);
        putChunk(png, "IHDR", ihdr);
        putChunk(png, "IDAT", alphaZlib);
        putChunk(png, "IEND", QByteArray());
        alpha = QImage::fromData(png, "PNG");
    }
    if (!hasAlpha) {
        out.image = colour.convertToFormat(QImage::Format_RGB888);
        return;
    }
    // The merge loop uses the same x and y in both images, so their sizes must be equal.
    if (alpha.isNull() || alpha.size() != colour.size())
        throw ImagingError(QStringLiteral("The JNG file is damaged (its alpha data cannot be read)."));
    QImage result = colour.convertToFormat(QImage::Format_ARGB32);
    // Brings alpha of any depth to one byte a pixel: a set bit of a 1-bit plane becomes 255.
    const QImage grey = alpha.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < result.height(); ++y) {
        QRgb* d = reinterpret_cast<QRgb*>(result.scanLine(y));
        const uchar* a = grey.constScanLine(y);
        for (int x = 0; x < result.width(); ++x)
            d[x] = qRgba(qRed(d[x]), qGreen(d[x]), qBlue(d[x]), a[x]);
    }
    out.image = result;
}

} // namespace

bool probeXpm(Span file)
{
    // The - 1 drops the terminating zero of the string literal, leaving the 9 visible characters,
    // which must be the very first in the file.
    return startsWith(file, kXpmSignature, sizeof kXpmSignature - 1);
}

bool probeMng(Span file)
{
    return startsWith(file, kMngSignature, sizeof kMngSignature);
}

bool probeJng(Span file)
{
    return startsWith(file, kJngSignature, sizeof kJngSignature);
}

// Repeats the probes itself, so callers need not say which format was found. A file that matches
// none of them ends in the error.
void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    if (probeJng(file))
        return decodeJng(file, out, headerOnly);
    if (probeMng(file))
        return decodeWithPlugin(file, "mng", "MNG", out, headerOnly);
    if (probeXpm(file))
        return decodeWithPlugin(file, "xpm", "XPM", out, headerOnly);
    throw ImagingError(QStringLiteral("The file is not an XPM, MNG or JNG picture."));
}

} // namespace imaging::qt
