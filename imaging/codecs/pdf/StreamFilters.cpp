#include "StreamFilters.h"

#include "imaging/ImagingError.h"
#include "imaging/codecs/Lzw.h"

#include <tiffio.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace imaging::pdf {

QByteArray runLengthEncode(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    QByteArray out;
    out.reserve(n + n / 128 + 2);
    qsizetype i = 0;
    while (i < n) {
        // A run of two or more equal bytes is worth a repeat record.
        qsizetype run = 1;
        while (i + run < n && run < 128 && p[i + run] == p[i])
            ++run;
        if (run >= 2) {
            out.append(char(257 - run));
            out.append(char(p[i]));
            i += run;
            continue;
        }
        // Otherwise copy literally up to the next run of three (a run of two
        // inside a literal costs no more than breaking the literal for it).
        qsizetype len = 1;
        while (i + len < n && len < 128) {
            if (i + len + 2 < n && p[i + len] == p[i + len + 1] && p[i + len] == p[i + len + 2])
                break;
            ++len;
        }
        out.append(char(len - 1));
        out.append(reinterpret_cast<const char*>(p + i), len);
        i += len;
    }
    out.append(char(128));
    return out;
}

QByteArray lzwEncode(const QByteArray& data)
{
    std::vector<std::uint8_t> coded;
    codecs::LzwEncoder().append(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()),
                                coded);
    return QByteArray(reinterpret_cast<const char*>(coded.data()), qsizetype(coded.size()));
}

QByteArray ascii85Encode(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size() * 5 / 4 + data.size() / 60 + 8);
    int column = 0;
    auto put = [&](char c) {
        out.append(c);
        if (++column == 75) {
            out.append('\n');
            column = 0;
        }
    };
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint32_t v = (std::uint32_t(p[i]) << 24) | (std::uint32_t(p[i + 1]) << 16) | (std::uint32_t(p[i + 2]) << 8)
                        | std::uint32_t(p[i + 3]);
        if (v == 0) {
            put('z');
            continue;
        }
        char g[5];
        for (int k = 4; k >= 0; --k) {
            g[k] = char('!' + v % 85);
            v /= 85;
        }
        for (char c : g)
            put(c);
    }
    if (const qsizetype rest = n - i; rest > 0) {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (k < rest ? p[i + k] : 0);
        char g[5];
        for (int k = 4; k >= 0; --k) {
            g[k] = char('!' + v % 85);
            v /= 85;
        }
        for (qsizetype k = 0; k < rest + 1; ++k)
            put(g[k]);
    }
    // The end marker stays on one line: some readers do not join "~" and ">".
    if (column > 73)
        out.append('\n');
    out.append("~>");
    return out;
}

namespace {

// libtiff writes its fax coders' output into a TIFF; we give it a TIFF file
// in memory and take the one strip's raw bytes back out.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    toff_t pos = 0;
};

tmsize_t memRead(thandle_t h, void* buf, tmsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    if (f->pos >= f->bytes.size())
        return 0;
    const tmsize_t n = std::min<tmsize_t>(size, tmsize_t(f->bytes.size() - f->pos));
    std::memcpy(buf, f->bytes.data() + f->pos, std::size_t(n));
    f->pos += toff_t(n);
    return n;
}

tmsize_t memWrite(thandle_t h, void* buf, tmsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    const toff_t end = f->pos + toff_t(size);
    if (end > f->bytes.size())
        f->bytes.resize(end);
    std::memcpy(f->bytes.data() + f->pos, buf, std::size_t(size));
    f->pos = end;
    return size;
}

toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemoryFile*>(h);
    toff_t base = whence == SEEK_CUR ? f->pos : (whence == SEEK_END ? f->bytes.size() : 0);
    f->pos = base + off;
    return f->pos;
}

int memClose(thandle_t)
{
    return 0;
}

toff_t memSize(thandle_t h)
{
    return static_cast<MemoryFile*>(h)->bytes.size();
}

int memMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void memUnmap(thandle_t, void*, toff_t) {}

int quietTiff(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // handled: nothing reaches the console
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

TIFF* openMemory(MemoryFile& file, const char* mode, TIFFOpenOptions* options)
{
    return TIFFClientOpenExt("fax", mode, &file, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap,
                             options);
}

// Rows per inch told to the 2-D coder: above 150 it codes up to three rows
// two-dimensionally after each one-dimensional row, which the K below states.
constexpr float kFaxRowsPerInch = 200.0f;
constexpr int kG3K = 4;

} // namespace

QByteArray faxEncode(const QByteArray& rows, int width, int height, FaxScheme scheme)
{
    const qsizetype stride = (qsizetype(width) + 7) / 8;
    if (width <= 0 || height <= 0 || rows.size() < stride * height)
        throw ImagingError(QStringLiteral("Cannot fax-encode the picture: its size is wrong."));
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietTiff, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietTiff, nullptr);

    MemoryFile file;
    {
        std::unique_ptr<TIFF, TiffCloser> tif(openMemory(file, "w", options.get()));
        if (!tif)
            throw ImagingError(QStringLiteral("Cannot fax-encode the picture."));
        TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
        TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(height));
        TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
        TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // The fax coders take a clear bit as white.
        TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif.get(), TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, kFaxRowsPerInch);
        TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, kFaxRowsPerInch);
        if (scheme == FaxScheme::Group4) {
            TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        } else {
            TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
            TIFFSetField(tif.get(), TIFFTAG_GROUP3OPTIONS, std::uint32_t(GROUP3OPT_2DENCODING));
        }
        QByteArray copy = rows.left(stride * height); // libtiff may scribble on its input
        if (TIFFWriteEncodedStrip(tif.get(), 0, copy.data(), tmsize_t(copy.size())) < 0)
            throw ImagingError(QStringLiteral("Cannot fax-encode the picture."));
        if (!TIFFWriteDirectory(tif.get()))
            throw ImagingError(QStringLiteral("Cannot fax-encode the picture."));
    }
    file.pos = 0;
    std::unique_ptr<TIFF, TiffCloser> tif(openMemory(file, "r", options.get()));
    if (!tif)
        throw ImagingError(QStringLiteral("Cannot fax-encode the picture."));
    std::uint64_t* counts = nullptr;
    if (!TIFFGetField(tif.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts || counts[0] == 0)
        throw ImagingError(QStringLiteral("Cannot fax-encode the picture."));
    QByteArray out(qsizetype(counts[0]), Qt::Uninitialized);
    const tmsize_t got = TIFFReadRawStrip(tif.get(), 0, out.data(), tmsize_t(out.size()));
    if (got <= 0)
        throw ImagingError(QStringLiteral("Cannot fax-encode the picture."));
    out.resize(qsizetype(got));
    return out;
}

QByteArray faxDecodeParms(int width, int height, FaxScheme scheme)
{
    // Every row of the 2-D Group 3 data starts with an end-of-line code and
    // no row is padded to a byte; decoding stops after the given rows, so a
    // missing or present end-of-block pattern does not matter.
    if (scheme == FaxScheme::Group4)
        return QStringLiteral("<< /K -1 /Columns %1 /Rows %2 /BlackIs1 false /EndOfBlock false >>")
            .arg(width).arg(height).toLatin1();
    return QStringLiteral("<< /K %3 /Columns %1 /Rows %2 /EndOfLine true /EncodedByteAlign false /BlackIs1 false "
                          "/EndOfBlock false >>")
        .arg(width).arg(height).arg(kG3K).toLatin1();
}

} // namespace imaging::pdf
