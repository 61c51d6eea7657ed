// What a sideways Adobe RGB photo of 12 megapixels costs before its stages:
// its conversion to sRGB (RGB888, and ARGB32 with alpha as Lumifix holds it),
// the check a profile gets before it is written, and turning it upright.
#include "imaging/ColorManagement.h"
#include "imaging/Orientation.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <QImage>

#include <cstdint>

namespace {

// Times colour conversion, the profile check and turning on one synthetic picture and one ICC
// profile, each built on first use and then shared. The conversion benchmarks both go through
// convert, which differs only in the pixel format and gives every pass an untouched copy. The
// other two pass the shared data straight to the function they measure.
constexpr int kWidth = 4000, kHeight = 3000;

const QImage& photo()
{
    static const QImage img = [] {
        QImage p(kWidth, kHeight, QImage::Format_RGB888);
        std::uint32_t s = 12345;
        for (int y = 0; y < kHeight; ++y) {
            uchar* row = p.scanLine(y);
            for (int x = 0; x < 3 * kWidth; ++x) {
                s ^= s << 13;
                s ^= s >> 17;
                s ^= s << 5;
                // Averages a horizontal and a vertical ramp and adds noise from -8 to 8. Halfway
                // across and down, both ramps give 127, so the bytes lie between 119 and 135. x /
                // 3 gives the three channels of a pixel the same base, while the noise differs per
                // byte.
                row[x] = uchar((x / 3 * 255 / kWidth + y * 255 / kHeight) / 2 + int(s % 17) - 8);
            }
        }
        return p;
    }();
    return img;
}

const QByteArray& adobeRgb()
{
    static const QByteArray icc = [] {
        const cmsCIExyY d65{0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
        // The exponent 563 / 256 is 2.19921875. One curve serves all three channels and is freed
        // once the profile has been created from it.
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        cmsHPROFILE h = cmsCreateRGBProfile(&d65, &primaries, curves);
        cmsFreeToneCurve(gamma);
        cmsUInt32Number size = 0;
        // With a null buffer Little CMS only reports the size needed; the second call fills the
        // array allocated from it.
        cmsSaveProfileToMem(h, nullptr, &size);
        QByteArray bytes(qsizetype(size), '\0');
        cmsSaveProfileToMem(h, bytes.data(), &size);
        cmsCloseProfile(h);
        return bytes;
    }();
    return icc;
}

void convert(benchmark::State& state, QImage::Format format)
{
    const QImage source = photo().convertToFormat(format);
    for (auto _ : state) {
        // convertToSrgb changes the picture in place, so each pass needs a fresh deep copy;
        // otherwise later passes would start from converted pixels. The copying is kept off the
        // clock.
        state.PauseTiming();
        QImage picture = source.copy();
        state.ResumeTiming();
        if (!imaging::convertToSrgb(picture, adobeRgb()))
            state.SkipWithError("not converted");
        benchmark::DoNotOptimize(picture.constBits());
    }
    // One pass handles 12 megapixels. The flag multiplies that by the iterations and divides by
    // the time, so 50 ms per pass shows as 240 Mpix/s.
    state.counters["Mpix/s"] =
        benchmark::Counter(double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ToSrgb_RGB888(benchmark::State& state) { convert(state, QImage::Format_RGB888); }
void BM_ToSrgb_ARGB32(benchmark::State& state) { convert(state, QImage::Format_ARGB32); }

void BM_ProfileCheckBeforeWriting(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(imaging::usableIccProfile(adobeRgb()).size());
}

void BM_TurnUpright_Orientation6(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(imaging::uprightImage(photo(), 6).constBits());
}

} // namespace

// Counts CPU time of the whole process, including other threads, and uses wall time for the
// iteration count and the Mpix/s rate.
BENCHMARK(BM_ToSrgb_RGB888)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ToSrgb_ARGB32)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ProfileCheckBeforeWriting)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TurnUpright_Orientation6)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_MAIN();
