// Decoding only what the output needs: a 12-megapixel photo-like JPEG read
// for a fit into 640 x 480 with Lanczos3, at full size and then resampled, and
// with the run's size hint (DCT scaling to at least twice the target), then
// resampled. Also each DCT scale M/8 on its own, which shows what a scale
// costs. Run for example:
//   bench_decode_size --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include "BenchPictures.h"
#include "imaging/PictureIO.h"
#include "orvane/engine/DecodeSize.h"
#include "orvane/engine/ResizeGeometry.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <turbojpeg.h>

namespace {

using bench::photoLike;

constexpr int kWidth = 4000, kHeight = 3000;

const QByteArray& photoJpeg()
{
    static const QByteArray file = [] {
        const QImage picture = photoLike(kWidth, kHeight);
        tjhandle tj = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(tj, picture.constBits(), kWidth, int(picture.bytesPerLine()), kHeight, TJPF_RGB, &out, &size,
                    TJSAMP_420, 80, 0);
        QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
        tjFree(out);
        tjDestroy(tj);
        return bytes;
    }();
    return file;
}

imaging::Span spanOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size())};
}

orvane::JobSettings fitSettings()
{
    orvane::JobSettings s;
    s.ResizeChecked = true;
    s.RsMode = 1;
    s.RsType = 3;
    s.RsWidth = 640;
    s.RsHeight = 480;
    s.Filter = 5; // Lanczos3
    return s;
}

void FitTo640_fullSizeDecode(benchmark::State& state)
{
    const orvane::JobSettings s = fitSettings();
    for (auto _ : state) {
        orvane::WorkingPicture p = imaging::decodePicture(spanOf(photoJpeg()), "photo.jpg", imaging::ReadScope::Orvane, false);
        orvane::ResampleToSize(p, s.RsWidth, s.RsHeight, s.RsType, s.Filter);
        benchmark::DoNotOptimize(p.image.constBits());
    }
}

void FitTo640_reducedDecode(benchmark::State& state)
{
    const orvane::JobSettings s = fitSettings();
    for (auto _ : state) {
        orvane::WorkingPicture p = imaging::decodePicture(spanOf(photoJpeg()), "photo.jpg", imaging::ReadScope::Orvane,
                                                          false, orvane::DecodeSizeHintFor(s));
        orvane::ResampleToSize(p, s.RsWidth, s.RsHeight, s.RsType, s.Filter);
        benchmark::DoNotOptimize(p.image.constBits());
    }
}

// The decode alone at scale M/8 (the argument).
void DecodeAtScale(benchmark::State& state)
{
    const int m = int(state.range(0));
    const QSize want((kWidth * m + 7) / 8, (kHeight * m + 7) / 8);
    const imaging::SizeHint hint = [want](const imaging::EncodingParams&) { return want; };
    for (auto _ : state) {
        imaging::DecodedPicture p =
            imaging::decodePicture(spanOf(photoJpeg()), "photo.jpg", imaging::ReadScope::Orvane, false, hint);
        if (p.image.size() != want)
            state.SkipWithError("unexpected scale");
        benchmark::DoNotOptimize(p.image.constBits());
    }
}

} // namespace

BENCHMARK(FitTo640_fullSizeDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(FitTo640_reducedDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeAtScale)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
