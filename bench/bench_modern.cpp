// Our HEIC and WebP readers against the bare libraries, in one run.
//
// A 12-megapixel (4000 x 3000) photo-like picture, encoded once as HEIC by
// libheif's x265 encoder at quality 80 and as lossy WebP at quality 80;
// decoded through imaging::decodePicture and through the libraries' own
// calls to interleaved 8-bit RGB (heif_decode_image, WebPDecodeRGB). After
// the run, the ratio ours / library of each pair is printed. Run for example:
//   bench_modern --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include "imaging/PictureIO.h"

#include <libheif/heif.h>
#include <webp/decode.h>

#include "tests/support/PhotoLike.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Compares two decoders per format on the same compressed bytes. The fixture encodes one synthetic
// picture to HEIC with libheif directly and to WebP through the imaging layer, and keeps just the
// two files. Each benchmark fetches the fixture before its loop, so encoding stays out of the
// timings. RatioReporter keeps the best wall time per benchmark name and prints the ratios when
// the library finalises it, so names must keep the pair's prefix and the "_ours" ending.
constexpr int kWidth = 4000, kHeight = 3000, kQuality = 80;


// Ends the program on a libheif error, because a benchmark that went on with a failed step would
// report a meaningless time.
void check(const heif_error& e)
{
    if (e.code != heif_error_Ok) {
        std::fprintf(stderr, "libheif: %s\n", e.message);
        std::abort();
    }
}

// Expects 3 bytes per pixel in RGB order, since it copies width * 3 bytes from each row into an
// interleaved RGB plane.
QByteArray encodeHeic(const QImage& picture)
{
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    check(heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder));
    check(heif_encoder_set_lossy_quality(encoder, kQuality));
    heif_image* img = nullptr;
    check(heif_image_create(picture.width(), picture.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img));
    check(heif_image_add_plane(img, heif_channel_interleaved, picture.width(), picture.height(), 8));
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    // Rows are copied one at a time because libheif chooses its own stride, which may be longer
    // than the 12000 bytes of pixels in a row, and QImage has its own alignment.
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(plane + std::size_t(y) * std::size_t(stride), picture.constScanLine(y), std::size_t(picture.width()) * 3);
    check(heif_context_encode_image(ctx, img, encoder, nullptr, nullptr));
    QByteArray out;
    // The lambda captures nothing, so it converts to the C callback libheif expects; the byte
    // array reaches it as the user pointer given to heif_context_write. Appending works whether
    // the data comes in one piece or several.
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* user) {
                           static_cast<QByteArray*>(user)->append(static_cast<const char*>(data), qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
                       }};
    check(heif_context_write(ctx, &writer, &out));
    heif_image_release(img);
    heif_encoder_release(encoder);
    heif_context_free(ctx);
    return out;
}

// The uncompressed picture is local to the constructor and is dropped once both files exist.
struct Fixture {
    QByteArray heic;
    QByteArray webp;
    Fixture()
    {
        const QImage picture = testsupport::makePhotoLike(kWidth, kHeight);
        heic = encodeHeic(picture);
        imaging::EncodingParams p;
        p.webpQuality = kQuality;
        webp = imaging::encodePicture(picture, p, imaging::FileType::WEBP);
    }
};

const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

// Refers to the array's bytes without owning them; the static fixture keeps them alive during the
// benchmarks.
imaging::Span spanOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size())};
}

void HeicDecode_ours(benchmark::State& state)
{
    const QByteArray& file = fixture().heic;
    for (auto _ : state) {
        imaging::DecodedPicture pic = imaging::decodePicture(spanOf(file), "photo.heic", imaging::ReadScope::Orvane, false);
        benchmark::DoNotOptimize(pic.image.constBits());
    }
}

void HeicDecode_libheif(benchmark::State& state)
{
    const QByteArray& file = fixture().heic;
    for (auto _ : state) {
        // Context, handle and image are made anew in each pass, so parsing the container is timed
        // along with decoding, as it is when decodePicture gets the whole file.
        heif_context* ctx = heif_context_alloc();
        // The context refers to the file's memory instead of copying it, so the bytes must stay
        // unchanged until heif_context_free.
        check(heif_context_read_from_memory_without_copy(ctx, file.constData(), std::size_t(file.size()), nullptr));
        heif_image_handle* handle = nullptr;
        check(heif_context_get_primary_image_handle(ctx, &handle));
        heif_image* img = nullptr;
        check(heif_decode_image(handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr));
        int stride = 0;
        // The plane belongs to img, so its pointer has to be used before the release below.
        benchmark::DoNotOptimize(heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride));
        heif_image_release(img);
        heif_image_handle_release(handle);
        heif_context_free(ctx);
    }
}

void WebpDecode_ours(benchmark::State& state)
{
    const QByteArray& file = fixture().webp;
    for (auto _ : state) {
        imaging::DecodedPicture pic = imaging::decodePicture(spanOf(file), "photo.webp", imaging::ReadScope::Orvane, false);
        benchmark::DoNotOptimize(pic.image.constBits());
    }
}

void WebpDecode_libwebp(benchmark::State& state)
{
    const QByteArray& file = fixture().webp;
    for (auto _ : state) {
        int w = 0, h = 0;
        // libwebp allocates the RGB buffer itself, so it goes back through WebPFree, and both the
        // allocation and the release are timed.
        uint8_t* rgb = WebPDecodeRGB(reinterpret_cast<const uint8_t*>(file.constData()), std::size_t(file.size()), &w, &h);
        benchmark::DoNotOptimize(rgb);
        WebPFree(rgb);
    }
}

// UseRealTime adds "/real_time" to the reported names, which ReportRuns cuts off again.
// Milliseconds must stay, as Finalize prints that unit.
BENCHMARK(HeicDecode_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HeicDecode_libheif)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WebpDecode_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WebpDecode_libwebp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints ours / library for each pair, from the fastest repetition.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Aggregates such as mean and standard deviation are skipped; a small deviation would
            // otherwise pass for the fastest time.
            if (r.run_type != Run::RT_Iteration)
                continue;
            // "HeicDecode_ours/real_time" and the like: the pair's member is before the slash.
            const std::string full = r.benchmark_name();
            // Without a slash, find returns npos and substr keeps the whole name.
            const std::string name = full.substr(0, full.find('/'));
            const double ms = r.GetAdjustedRealTime();
            // A new name starts at 0, which stands for "no time yet"; after that the smaller value
            // wins. Times of 52, 50 and 51 ms leave 50.
            auto& best = m_best[name];
            best = best == 0 ? ms : std::min(best, ms);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* pair : {"HeicDecode", "WebpDecode"}) {
            const double ours = m_best[std::string(pair) + "_ours"];
            // rfind with position 0 tests only whether the name begins with the pair, so
            // "HeicDecode_libheif" matches "HeicDecode". With 55 ms for ours and 50 ms for the
            // library, the ratio printed is 1.10.
            for (const auto& [name, ms] : m_best)
                if (name.rfind(pair, 0) == 0 && name.find("_ours") == std::string::npos && ms > 0)
                    std::printf("%s: ours %.1f ms, %s %.1f ms, ratio %.2f\n", pair, ours, name.c_str(), ms, ours / ms);
        }
    }

private:
    std::map<std::string, double> m_best;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The library calls Finalize on the reporter at the end of the run, so no separate call is
    // needed to print the ratios.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
