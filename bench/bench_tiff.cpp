// TIFF with LZW and the horizontal predictor on a 12-megapixel photo-like
// picture: our writer against the plain libtiff calls any program makes
// (TIFFWriteScanline, libtiff's own predictor and LZW, the same strips), and
// the LZW encoder alone against the one PDF pages used before. The bytes
// each writes are reported as a counter, so size and speed read side by side.
// Run for example:
//   bench_tiff --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "tests/support/PhotoLike.h"

#include "imaging/PictureIO.h"
#include "imaging/codecs/Lzw.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

namespace {

const QImage& photo()
{
    static const QImage picture = testsupport::makePhotoLike(4000, 3000);
    return picture;
}

void TiffLzw_ours(benchmark::State& state)
{
    imaging::EncodingParams p;
    p.tiffCompression = imaging::TiffCompression::Lzw;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray file = imaging::encodePicture(photo(), p, imaging::FileType::TIFF);
        bytes = std::size_t(file.size());
        benchmark::DoNotOptimize(file.constData());
    }
    state.counters["bytes"] = double(bytes);
}

// libtiff writes to a file here (its memory streams are ours); the file sits
// in a temporary folder, normally on tmpfs or in the page cache.
void TiffLzw_libtiff(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("plain.tif")).toLocal8Bit();
    const QImage& img = photo();
    const int w = img.width(), h = img.height();
    std::vector<std::uint8_t> row(std::size_t(w) * 3);
    std::size_t bytes = 0;
    for (auto _ : state) {
        TIFF* t = TIFFOpen(path.constData(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(65536 / (w * 3)));
        for (int y = 0; y < h; ++y) {
            // libtiff's predictor works in place, on a copy of the row.
            std::memcpy(row.data(), img.constScanLine(y), row.size());
            TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
        }
        TIFFClose(t);
        bytes = std::size_t(QFileInfo(QString::fromLocal8Bit(path)).size());
    }
    state.counters["bytes"] = double(bytes);
}

// The encoder alone on the predicted rows of the whole picture, in strips of
// about 64 KiB as the writer cuts them.
void LzwEncoder_strips(benchmark::State& state)
{
    const QImage& img = photo();
    const std::size_t rowBytes = std::size_t(img.width()) * 3;
    std::vector<std::uint8_t> predicted(rowBytes * std::size_t(img.height()));
    for (int y = 0; y < img.height(); ++y)
        imaging::codecs::horizontalDifference(img.constScanLine(y), rowBytes, 3, predicted.data() + y * rowBytes);
    const std::size_t strip = rowBytes * (65536 / rowBytes);
    imaging::codecs::LzwEncoder lzw;
    std::vector<std::uint8_t> out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (std::size_t at = 0; at < predicted.size(); at += strip) {
            out.clear();
            lzw.append(predicted.data() + at, std::min(strip, predicted.size() - at), out);
            bytes += out.size();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(predicted.size()));
}

} // namespace

BENCHMARK(TiffLzw_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffLzw_libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(LzwEncoder_strips)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
