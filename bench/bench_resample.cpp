// The batch's hot path: reducing a camera-sized picture to a web size.
// Ours against libvips (one thread), same input, same output size:
//   Lanczos3             vs vips_reduce with its lanczos3 kernel
//   "Nearest(recommend)" vs vips_shrink (box)
// The Lanczos3 results must agree closely; the mean absolute difference is
// reported as a counter and the run fails when it reaches one level.
// glib names a member "signals", which Qt defines as a macro: vips goes first.
#ifdef ORVANE_HAVE_VIPS
#include <vips/vips.h>
#endif

#include "orvane/engine/Resampler.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Both sides shrink by the same factor, 4000 / 640 = 3000 / 480 = 6.25. vipsRun works out the
// factor from the widths alone, so new sizes must keep the proportions equal.
constexpr int srcW = 4000, srcH = 3000, dstW = 640, dstH = 480;

// Gradients, a hard-edged disc, texture and noise, like a photo.
const QImage& sourcePicture()
{
    // The lambda runs once, on the first call; afterwards everyone shares the same const picture.
    static const QImage img = [] {
        QImage p(srcW, srcH, QImage::Format_RGB888);
        std::uint32_t s = 12345;
        for (int y = 0; y < srcH; ++y) {
            uchar* row = p.scanLine(y);
            for (int x = 0; x < srcW; ++x) {
                s ^= s << 13;
                s ^= s >> 17;
                s ^= s << 5;
                const int n = int(s % 17) - 8;
                const double dx = x - 1500.0, dy = y - 1800.0;
                // Comparing squares avoids a square root for each of the 12 million pixels.
                const bool disc = dx * dx + dy * dy < 700.0 * 700.0;
                // Multiplying before dividing keeps the integer gradients smooth: at x = 2000, red
                // is 40 + 340000 / 4000 = 125, while x / srcW on its own would be 0 everywhere.
                int r = disc ? 220 : 40 + 170 * x / srcW;
                int g = disc ? 190 : 60 + 120 * y / srcH;
                int b = disc ? 90 : 180 - 120 * x / srcW * y / srcH;
                if ((x / 16 + y / 16) % 7 == 0)
                    r = r * 7 / 10;
                row[3 * x] = uchar(std::clamp(r + n, 0, 255));
                row[3 * x + 1] = uchar(std::clamp(g + n, 0, 255));
                row[3 * x + 2] = uchar(std::clamp(b + n, 0, 255));
            }
        }
        return p;
    }();
    return img;
}

// Common body of both of our benchmarks. The source is fetched before the loop, so building it is
// never timed.
void oursReduce(benchmark::State& state, orvane::ResampleFilter filter)
{
    const QImage& src = sourcePicture();
    for (auto _ : state) {
        QImage out = orvane::resampleImage(src, dstW, dstH, int(filter));
        benchmark::DoNotOptimize(out.constBits());
    }
    // Counts source pixels, not output pixels. The flag multiplies the 12 megapixels by the
    // iterations and divides by the elapsed time, so 20 ms per picture shows as 600 Mpix/s.
    state.counters["Mpix/s"] = benchmark::Counter(double(srcW) * srcH * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ours_Lanczos3(benchmark::State& state)
{
    oursReduce(state, orvane::ResampleFilter::Lanczos3);
}
void BM_Ours_Box(benchmark::State& state)
{
    oursReduce(state, orvane::ResampleFilter::Nearest);
}
// Process CPU time adds up all threads, while real time shows the wait. Read together they reveal
// whether speed comes from less work or from more threads.
BENCHMARK(BM_Ours_Lanczos3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Ours_Box)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

#ifdef ORVANE_HAVE_VIPS

enum class VipsOp { ReduceLanczos3, Shrink };

// One vips run into memory; returns the pixels as a packed RGB QImage.
QImage vipsRun(VipsOp op)
{
    const QImage& src = sourcePicture();
    // vips uses these pixels in place, so they must outlive the image; the static source does. It
    // also expects packed rows, which holds because 4000 * 3 = 12000 is a multiple of 4 and QImage
    // adds no padding. Another width could skew the picture.
    VipsImage* in = vips_image_new_from_memory(src.constBits(), std::size_t(src.sizeInBytes()), srcW, srcH, 3,
                                               VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    const double shrink = double(srcW) / dstW;
    const int rc = op == VipsOp::ReduceLanczos3
                       ? vips_reduce(in, &out, shrink, shrink, "kernel", VIPS_KERNEL_LANCZOS3, nullptr)
                       : vips_shrink(in, &out, shrink, shrink, nullptr);
    // The output keeps its own reference to the input, so ours can be dropped at once.
    g_object_unref(in);
    if (rc != 0) {
        std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
        std::exit(1);
    }
    std::size_t size = 0;
    // vips works lazily: the reduction is really computed here, not in the calls above. The
    // returned block belongs to us and is released with g_free.
    void* mem = vips_image_write_to_memory(out, &size);
    const int w = vips_image_get_width(out), h = vips_image_get_height(out);
    g_object_unref(out);
    if (!mem || w != dstW || h != dstH) {
        std::fprintf(stderr, "vips gave %d x %d\n", w, h);
        std::exit(1);
    }
    QImage result(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        std::copy_n(static_cast<const uchar*>(mem) + std::size_t(y) * w * 3, w * 3, result.scanLine(y));
    g_free(mem);
    return result;
}

void vipsReduce(benchmark::State& state, VipsOp op)
{
    // vipsRun fetches the source inside the timed loop, so it is built here beforehand. The copy
    // into a QImage does count in the vips time.
    sourcePicture();
    for (auto _ : state) {
        QImage out = vipsRun(op);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["Mpix/s"] = benchmark::Counter(double(srcW) * srcH * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Vips_Reduce_Lanczos3(benchmark::State& state)
{
    vipsReduce(state, VipsOp::ReduceLanczos3);
}
void BM_Vips_Shrink(benchmark::State& state)
{
    vipsReduce(state, VipsOp::Shrink);
}
BENCHMARK(BM_Vips_Reduce_Lanczos3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Vips_Shrink)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Reads width * 3 bytes from each row without converting, so both pictures need the same size and
// three bytes per pixel. At 640 x 480 there are 921,600 values; a sum of 460,800 gives 0.5 levels.
double meanAbsDiff(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int i = 0; i < a.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(a.width()) * a.height() * 3);
}

#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef ORVANE_HAVE_VIPS
    // Has to succeed before any other vips call.
    if (VIPS_INIT(argv[0]) != 0)
        return 1;
    vips_concurrency_set(1);
    vips_cache_set_max(0);  // every iteration really computes
    const QImage& src = sourcePicture();
    // The comparison runs before the benchmarks, so a result that has drifted stops the program
    // before any time is reported.
    const double lanczos = meanAbsDiff(orvane::resampleImage(src, dstW, dstH, int(orvane::ResampleFilter::Lanczos3)),
                                       vipsRun(VipsOp::ReduceLanczos3));
    const double box = meanAbsDiff(orvane::resampleImage(src, dstW, dstH, int(orvane::ResampleFilter::Nearest)),
                                   vipsRun(VipsOp::Shrink));
    std::printf("mean absolute difference to vips: Lanczos3 %.3f levels, box %.3f levels\n", lanczos, box);
    // Only Lanczos3 decides over failure, and exactly 1.0 already fails. The box difference is
    // printed for information.
    if (lanczos >= 1.0) {
        std::fprintf(stderr, "Lanczos3 result differs from vips_reduce by %.3f levels on average\n", lanczos);
        return 1;
    }
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef ORVANE_HAVE_VIPS
    // Comes last, once no benchmark can call vips any more.
    vips_shutdown();
#endif
    return 0;
}
