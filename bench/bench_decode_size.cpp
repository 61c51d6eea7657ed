// Decoding only what the output needs: a 12-megapixel photo-like JPEG read
// for a fit into 640 x 480 with Lanczos3, at full size and then resampled, and
// with the run's size hint (DCT scaling to at least twice the target), then
// resampled. Also libjpeg-turbo alone at each DCT scale M/8, which shows
// what a scale costs. Run for example:
//   bench_decode_size --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include "imaging/PictureIO.h"
#include "orvane/engine/DecodeSize.h"
#include "orvane/engine/ResizeGeometry.h"

#include "tests/support/PhotoLike.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <turbojpeg.h>
#include <vector>

namespace {


constexpr int kWidth = 4000, kHeight = 3000;

const QByteArray& photoJpeg()
{
    static const QByteArray file = [] {
        const QImage picture = testsupport::makePhotoLike(kWidth, kHeight);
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

// libjpeg-turbo alone decoding at scale M/8 (the argument): why the reader
// takes 4/8 where 3/8 would do, and the full size where 7/8 would (their
// transforms have no vector code).
void DecodeAtScale(benchmark::State& state)
{
    const int m = int(state.range(0));
    const int w = (kWidth * m + 7) / 8, h = (kHeight * m + 7) / 8;
    std::vector<unsigned char> rgb(std::size_t(w) * std::size_t(h) * 3);
    tjhandle tj = tjInitDecompress();
    const QByteArray& file = photoJpeg();
    for (auto _ : state) {
        if (tjDecompress2(tj, reinterpret_cast<const unsigned char*>(file.constData()), (unsigned long)file.size(),
                          rgb.data(), w, w * 3, h, TJPF_RGB, 0)
            != 0)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(rgb.data());
    }
    tjDestroy(tj);
}

} // namespace

BENCHMARK(FitTo640_fullSizeDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(FitTo640_reducedDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeAtScale)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
