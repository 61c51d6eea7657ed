// Colour reduction on a 12-megapixel photo-like picture: our quantiser
// (exact palette test, Wu's boxes refined by Lloyd rounds, exact nearest mapping) against giflib's
// median cut, plus the ordered dither and the editor's octree + Floyd-Steinberg.
// Each run reports the mean per-channel error of the result as a counter, so
// speed and quality are read side by side.
#include "imaging/Quantize.h"

#include "tests/support/PhotoLike.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <QImage>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Measures several ways of reducing a shared picture's colours. The two indexed quantisers run
// with the same colour counts, and their results are expanded to RGB and compared with the source
// by meanError after the timed loop, so the quality check costs no measured time. The octree
// benchmark reports the same error, while the reduceColors and mono dither benchmarks report time
// alone. The picture is created on the first call and reused from then on.
const QImage& photo()
{
    static const QImage picture = testsupport::makePhotoLike(4000, 3000);
    return picture;
}

// Averages the absolute difference over all channel bytes: a pixel off by 3 in red alone has an
// error of 1. Both images are first brought to RGB888 so that their bytes line up. The loops
// follow the size of a, so b must be at least as large.
double meanError(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < 3 * x.width(); ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (3.0 * x.width() * x.height());
}

// Looks up each index in the palette to get a picture meanError can compare. Indices are packed at
// exactly width per row, whereas QImage rows may be padded, hence the separate row pointers. Each
// index must lie within the palette.
QImage expand(const imaging::IndexedPicture& ip)
{
    QImage img(ip.width, ip.height, QImage::Format_RGB888);
    for (int y = 0; y < ip.height; ++y) {
        uchar* p = img.scanLine(y);
        const std::uint8_t* idx = ip.indices.data() + std::size_t(y) * std::size_t(ip.width);
        for (int x = 0; x < ip.width; ++x, p += 3) {
            const QRgb c = ip.palette[idx[x]];
            p[0] = uchar(qRed(c));
            p[1] = uchar(qGreen(c));
            p[2] = uchar(qBlue(c));
        }
    }
    return img;
}

void BM_ToIndexed(benchmark::State& state)
{
    const QImage& picture = photo();
    // Declared outside the loop so that the last result is still there for the counters.
    imaging::IndexedPicture ip;
    for (auto _ : state) {
        ip = imaging::toIndexed(picture, int(state.range(0)));
        benchmark::DoNotOptimize(ip.indices.data());
    }
    state.counters["meanError"] = meanError(expand(ip), picture);
    state.counters["colours"] = double(ip.palette.size());
}
BENCHMARK(BM_ToIndexed)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// giflib's median cut as the yardstick: it takes separate channel planes.
void BM_GiflibMedianCut(benchmark::State& state)
{
    const QImage& picture = photo();
    const int w = picture.width(), h = picture.height();
    const std::size_t n = std::size_t(w) * std::size_t(h);
    std::vector<GifByteType> r(n), g(n), b(n), out(n);
    for (int y = 0; y < h; ++y) {
        const uchar* p = picture.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // Planes are packed without padding: at width 4000, the pixel x = 2, y = 1 is at index
            // 4002.
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            r[i] = p[3 * x];
            g[i] = p[3 * x + 1];
            b[i] = p[3 * x + 2];
        }
    }
    // Room for 256 entries whatever number is asked for, because the indices are single bytes.
    std::vector<GifColorType> map(256);
    int size = 0;
    for (auto _ : state) {
        // GifQuantizeBuffer takes the wanted number of colours in size and writes back the number
        // it used, so it is set again before each pass.
        size = int(state.range(0));
        if (GifQuantizeBuffer(unsigned(w), unsigned(h), &size, r.data(), g.data(), b.data(), out.data(), map.data())
            == GIF_ERROR)
            state.SkipWithError("GifQuantizeBuffer failed");
        benchmark::DoNotOptimize(out.data());
    }
    imaging::IndexedPicture ip;
    ip.width = w;
    ip.height = h;
    ip.indices.assign(out.begin(), out.end());
    // Copies the whole map, so every byte index finds an entry in expand. The colour count is
    // therefore reported from size and not from the palette's length.
    for (int i = 0; i < 256; ++i)
        ip.palette.append(qRgb(map[std::size_t(i)].Red, map[std::size_t(i)].Green, map[std::size_t(i)].Blue));
    state.counters["meanError"] = meanError(expand(ip), picture);
    state.counters["colours"] = double(size);
}
BENCHMARK(BM_GiflibMedianCut)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReduceColors(benchmark::State& state)
{
    QImage out;
    for (auto _ : state) {
        out = imaging::reduceColors(photo(), int(state.range(0)));
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_ReduceColors)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DitherToMono(benchmark::State& state)
{
    QImage out;
    for (auto _ : state) {
        out = imaging::ditherToMono(photo());
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_DitherToMono)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OctreeFloydSteinberg(benchmark::State& state)
{
    QImage out;
    for (auto _ : state) {
        // The palette is built inside the loop, so the time covers both choosing the colours and
        // diffusing the error.
        const QVector<QRgb> palette = imaging::octreePalette(photo(), 236);
        out = imaging::mapFloydSteinberg(photo(), palette);
        benchmark::DoNotOptimize(out.constBits());
    }
    // The result is already a QImage, so it needs no expand; meanError converts it to RGB888.
    state.counters["meanError"] = meanError(out, photo());
}
BENCHMARK(BM_OctreeFloydSteinberg)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
