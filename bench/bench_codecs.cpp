// Our JPEG and PNG paths against the bare libraries, in one run.
//
// JPEG: a 12-megapixel photo-like picture at quality 80, decoded and
// re-encoded through imaging::decodePicture / encodePicture and through the
// TurboJPEG API (tjDecompress2 to RGB, tjCompress2 quality 80, 4:2:0).
// PNG: a 1920 x 1080 picture at level 6 through our layer and plain libpng.
// After the run, the ratio ours / library of each pair is printed (CPU time
// of the fastest repetition, and the median). Run for example:
//   bench_codecs --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include "imaging/PictureIO.h"

#include <algorithm>
#include "tests/support/PhotoLike.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <png.h>
#include <string>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

namespace {


// Benchmarks run in pairs over the same input: one goes through the imaging layer, its partner
// makes the plain library calls. The JPEG and PNG fixtures hold a picture and a file compressed by
// the library itself, so both decoders of a pair read identical bytes. main builds the fixtures
// first, runs the benchmarks through RatioReporter, which collects CPU times by function name, and
// then has it print the ratios. Pairs are found by name, so the text before "_ours" must match
// that before "_turbojpeg" or "_libpng". The span returned here is a view, so the byte array must
// outlive it.
imaging::Span spanOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size())};
}

// ---------------------------------------------------------------------------
// JPEG

constexpr int kJpegWidth = 4000, kJpegHeight = 3000, kJpegQuality = 80;

// The picture is a member initialiser and so exists before the constructor body compresses it.
// Encode benchmarks read the picture, decode benchmarks read the file, and the round trips start
// from the file.
struct JpegFixture {
    QImage picture = testsupport::makePhotoLike(kJpegWidth, kJpegHeight);
    QByteArray file;
    JpegFixture()
    {
        tjhandle tj = tjInitCompress();
        // A null buffer with size 0 tells TurboJPEG to allocate the output itself, which is why
        // tjFree, not delete or free, releases it.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(tj, picture.constBits(), kJpegWidth, int(picture.bytesPerLine()), kJpegHeight, TJPF_RGB, &out, &size,
                    TJSAMP_420, kJpegQuality, 0);
        // QByteArray copies the bytes here, so the TurboJPEG buffer can be freed straight
        // afterwards.
        file = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
        tjFree(out);
        tjDestroy(tj);
    }
};

// The static is built on the first call and kept until the program exits, so the references and
// pixel pointers taken from it stay valid throughout the run.
const JpegFixture& jpegFixture()
{
    static const JpegFixture f;
    return f;
}

// Sets the same quality that turboEncode passes; a different value would make the two encoders do
// unequal work. The other fields keep their defaults.
imaging::EncodingParams jpegParams()
{
    imaging::EncodingParams p;
    p.jpegQuality = kJpegQuality;
    return p;
}

void JpegDecode_ours(benchmark::State& state)
{
    const auto& f = jpegFixture();
    for (auto _ : state) {
        imaging::DecodedPicture pic = imaging::decodePicture(spanOf(f.file), "photo.jpg", imaging::ReadScope::Orvane, false);
        // Handing the pixel pointer to DoNotOptimize keeps the compiler from treating the decoded
        // result as unused.
        benchmark::DoNotOptimize(pic.image.constBits());
    }
}

// Reads the header first, because the size of the output buffer depends on it, then decodes into
// packed RGB rows. The size is handed back through w and h. A failed decode ends the program,
// since its time would mean nothing in a ratio.
std::unique_ptr<unsigned char[]> turboDecode(tjhandle tj, const QByteArray& file, int& w, int& h)
{
    int subsampling = 0, colourspace = 0;
    tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(file.constData()), (unsigned long)file.size(), &w, &h,
                        &subsampling, &colourspace);
    // Plain new[] leaves the bytes uninitialised; std::make_unique would zero them first and add
    // that cost to the library's time. For 4000 x 3000 this is 36,000,000 bytes. The factors are
    // widened before multiplying so that the product is not computed in int.
    std::unique_ptr<unsigned char[]> rgb(new unsigned char[std::size_t(w) * std::size_t(h) * 3]);
    // The 0 after the width is the pitch, which TurboJPEG takes as w * 3, matching the buffer
    // allocated above.
    if (tjDecompress2(tj, reinterpret_cast<const unsigned char*>(file.constData()), (unsigned long)file.size(), rgb.get(),
                      w, 0, h, TJPF_RGB, 0) != 0)
        std::abort();
    return rgb;
}

void JpegDecode_turbojpeg(benchmark::State& state)
{
    const auto& f = jpegFixture();
    // The handle is made before the loop and reused, so setting up the decompressor is not part of
    // the measured time.
    tjhandle tj = tjInitDecompress();
    for (auto _ : state) {
        int w = 0, h = 0;
        auto rgb = turboDecode(tj, f.file, w, h);
        benchmark::DoNotOptimize(rgb.get());
    }
    tjDestroy(tj);
}

void JpegEncode_ours(benchmark::State& state)
{
    const auto& f = jpegFixture();
    const imaging::EncodingParams params = jpegParams();
    for (auto _ : state) {
        QByteArray out = imaging::encodePicture(f.picture, params, imaging::FileType::JPEG);
        benchmark::DoNotOptimize(out.constData());
    }
}

// Starts from a null buffer on each call, so the time includes TurboJPEG allocating its output,
// just as encodePicture has to produce a new byte array. A pitch of 0 means rows of w * 3 bytes
// without padding.
void turboEncode(tjhandle tj, const unsigned char* rgb, int w, int pitch, int h)
{
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, rgb, w, pitch, h, TJPF_RGB, &out, &size, TJSAMP_420, kJpegQuality, 0) != 0)
        std::abort();
    benchmark::DoNotOptimize(out);
    tjFree(out);
}

void JpegEncode_turbojpeg(benchmark::State& state)
{
    const auto& f = jpegFixture();
    tjhandle tj = tjInitCompress();
    // The pitch comes from bytesPerLine because QImage aligns rows to 4 bytes. Here 4000 * 3 =
    // 12000 is already a multiple of 4, but another width could need padding.
    for (auto _ : state)
        turboEncode(tj, f.picture.constBits(), kJpegWidth, int(f.picture.bytesPerLine()), kJpegHeight);
    tjDestroy(tj);
}

void JpegTrip_ours(benchmark::State& state)
{
    const auto& f = jpegFixture();
    for (auto _ : state) {
        imaging::DecodedPicture pic = imaging::decodePicture(spanOf(f.file), "photo.jpg", imaging::ReadScope::Orvane, false);
        // The parameters come back from the decoder, so the quality is set explicitly to make this
        // side encode at the same 80 as turboEncode.
        pic.params.jpegQuality = kJpegQuality;
        QByteArray out = imaging::encodePicture(pic.image, pic.params, imaging::FileType::JPEG);
        benchmark::DoNotOptimize(out.constData());
    }
}

void JpegTrip_turbojpeg(benchmark::State& state)
{
    const auto& f = jpegFixture();
    // A TurboJPEG handle is initialised for one direction, so the round trip needs one for
    // decoding and one for encoding.
    tjhandle d = tjInitDecompress();
    tjhandle c = tjInitCompress();
    for (auto _ : state) {
        int w = 0, h = 0;
        auto rgb = turboDecode(d, f.file, w, h);
        // Pitch 0 is right here because turboDecode returns packed rows, unlike the QImage used in
        // JpegEncode_turbojpeg.
        turboEncode(c, rgb.get(), w, 0, h);
    }
    tjDestroy(d);
    tjDestroy(c);
}

// ---------------------------------------------------------------------------
// PNG, with the plain libpng calls any program would make.

constexpr int kPngWidth = 1920, kPngHeight = 1080, kPngLevel = 6;

struct MemoryWriter {
    std::vector<unsigned char> bytes;
};

// libpng calls this for successive pieces of the file, so each piece is appended. The io pointer
// is the MemoryWriter that plainPngEncode registered with png_set_write_fn.
void pngWrite(png_structp png, png_bytep data, png_size_t n)
{
    auto* w = static_cast<MemoryWriter*>(png_get_io_ptr(png));
    w->bytes.insert(w->bytes.end(), data, data + n);
}

// Memory needs no flushing, but the function must still be given: with a null flush callback
// libpng falls back to its default, which treats the io pointer as a FILE*.
void pngFlush(png_structp) {}

// Does not own the bytes. pos counts what has been consumed and must never exceed size, because
// pngRead subtracts the two as unsigned values.
struct MemoryReader {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
};

void pngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding to pos, so a huge n cannot overflow the test.
    // With size 100 and pos 90, a request for 16 exceeds the remaining 10 and fails. png_error
    // does not return; it jumps back to the setjmp in plainPngDecode.
    if (n > r->size - r->pos)
        png_error(png, "truncated");
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
}

// Writes 8-bit RGB from h row pointers, each to at least w * 3 bytes. On a libpng error it returns
// false, and out may already hold part of a file, so callers must not use it then.
bool plainPngEncode(const unsigned char* const* rows, int w, int h, MemoryWriter* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first reached; a later libpng error jumps back here with a nonzero
    // value. Both structs are created before this point and not reassigned in between, so they can
    // be destroyed here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // The writer must be registered before png_write_info, which already sends output through it.
    png_set_write_fn(png, out, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kPngLevel);
    png_write_info(png, info);
    // The cast is needed because png_write_image takes non-const row pointers, though it only
    // reads the pixels.
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Decodes from memory into one packed block that the caller receives through pixels, with the size
// in w and h. The reader is consumed on the way, so a second decode needs one whose pos is 0
// again.
bool plainPngDecode(MemoryReader* in, std::unique_ptr<unsigned char[]>* pixels, png_uint_32* w, png_uint_32* h)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_bytep* rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, in, pngRead);
    png_read_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    // Expansion turns palettes and low bit depths into full 8-bit samples, and the next call
    // brings 16-bit samples down to 8. The fixture is 8-bit RGB already, so its pixels come out as
    // 3 bytes each.
    png_set_expand(png);
    png_set_scale_16(png);
    // Has to follow the transform settings and precede png_get_rowbytes, which then reports the
    // size of the transformed rows: 1920 * 3 = 5760 bytes for the fixture.
    png_read_update_info(png, info);
    const png_size_t rowBytes = png_get_rowbytes(png, info);
    pixels->reset(new unsigned char[rowBytes * *h]);
    // libpng wants an array of row pointers; they point into the single block above, so just this
    // array is freed after reading.
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * *h));
    for (png_uint_32 y = 0; y < *h; ++y)
        rows[y] = pixels->get() + y * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// As with the JPEG fixture, the picture is made before the constructor body needs it. Row pointers
// are collected with constScanLine, which respects QImage's row padding and does not detach the
// image.
struct PngFixture {
    QImage picture = testsupport::makePhotoLike(kPngWidth, kPngHeight);
    QByteArray file;
    PngFixture()
    {
        std::vector<const unsigned char*> rows(kPngHeight);
        for (int y = 0; y < kPngHeight; ++y)
            rows[std::size_t(y)] = picture.constScanLine(y);
        MemoryWriter out;
        if (!plainPngEncode(rows.data(), kPngWidth, kPngHeight, &out))
            std::abort();
        file = QByteArray(reinterpret_cast<const char*>(out.bytes.data()), qsizetype(out.bytes.size()));
    }
};

const PngFixture& pngFixture()
{
    static const PngFixture f;
    return f;
}

// Uses the level that plainPngEncode sets, so both sides compress equally hard.
imaging::EncodingParams pngParams()
{
    imaging::EncodingParams p;
    p.pngCompression = kPngLevel;
    return p;
}

void PngDecode_ours(benchmark::State& state)
{
    const auto& f = pngFixture();
    for (auto _ : state) {
        imaging::DecodedPicture pic = imaging::decodePicture(spanOf(f.file), "photo.png", imaging::ReadScope::Orvane, false);
        benchmark::DoNotOptimize(pic.image.constBits());
    }
}

void PngDecode_libpng(benchmark::State& state)
{
    const auto& f = pngFixture();
    for (auto _ : state) {
        // A fresh reader in each pass starts at position 0; a reused one would be at the end of
        // the file after the first decode.
        MemoryReader in{reinterpret_cast<const unsigned char*>(f.file.constData()), std::size_t(f.file.size()), 0};
        std::unique_ptr<unsigned char[]> pixels;
        png_uint_32 w = 0, h = 0;
        if (!plainPngDecode(&in, &pixels, &w, &h))
            std::abort();
        benchmark::DoNotOptimize(pixels.get());
    }
}

void PngEncode_ours(benchmark::State& state)
{
    const auto& f = pngFixture();
    const imaging::EncodingParams params = pngParams();
    for (auto _ : state) {
        QByteArray out = imaging::encodePicture(f.picture, params, imaging::FileType::PNG);
        benchmark::DoNotOptimize(out.constData());
    }
}

void PngEncode_libpng(benchmark::State& state)
{
    const auto& f = pngFixture();
    // The pointers are gathered before the loop and stay valid because the fixture picture is
    // const and outlives the benchmark.
    std::vector<const unsigned char*> rows(kPngHeight);
    for (int y = 0; y < kPngHeight; ++y)
        rows[std::size_t(y)] = f.picture.constScanLine(y);
    for (auto _ : state) {
        // A new, empty writer per pass keeps the files from piling up, and puts the growth of its
        // vector into the measured time.
        MemoryWriter out;
        if (!plainPngEncode(rows.data(), kPngWidth, kPngHeight, &out))
            std::abort();
        benchmark::DoNotOptimize(out.bytes.data());
    }
}

void PngTrip_ours(benchmark::State& state)
{
    const auto& f = pngFixture();
    for (auto _ : state) {
        imaging::DecodedPicture pic = imaging::decodePicture(spanOf(f.file), "photo.png", imaging::ReadScope::Orvane, false);
        pic.params.pngCompression = kPngLevel;
        QByteArray out = imaging::encodePicture(pic.image, pic.params, imaging::FileType::PNG);
        benchmark::DoNotOptimize(out.constData());
    }
}

void PngTrip_libpng(benchmark::State& state)
{
    const auto& f = pngFixture();
    for (auto _ : state) {
        MemoryReader in{reinterpret_cast<const unsigned char*>(f.file.constData()), std::size_t(f.file.size()), 0};
        std::unique_ptr<unsigned char[]> pixels;
        png_uint_32 w = 0, h = 0;
        if (!plainPngDecode(&in, &pixels, &w, &h))
            std::abort();
        // The row table is built inside the loop since the pixels are newly allocated in each
        // pass. The step of w * 3 relies on the decoder delivering packed RGB, which holds for the
        // fixture.
        std::vector<const unsigned char*> rows(h);
        for (png_uint_32 y = 0; y < h; ++y)
            rows[y] = pixels.get() + std::size_t(y) * w * 3;
        MemoryWriter out;
        if (!plainPngEncode(rows.data(), int(w), int(h), &out))
            std::abort();
        benchmark::DoNotOptimize(out.bytes.data());
    }
}

// Remembers the CPU time of every repetition so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so piped output stays readable.
    RatioReporter() : benchmark::ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    // Stores the times of the real runs, then passes everything on for the normal console table.
    // Aggregate rows such as mean and median are left out, as they would otherwise count as
    // repetitions. The key is the bare function name without suffixes for options, so all
    // repetitions of a benchmark end up in one list.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                m_times[r.run_name.function_name].push_back(r.GetAdjustedCPUTime());
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        // On a shared machine other work only ever adds time, so the fastest
        // repetition is the steadiest figure; the median is shown beside it.
        std::printf("\nRatio of CPU time, ours / library (at most 1.10 wanted):\n");
        std::printf("  %-12s %23s %8s %23s %8s\n", "", "fastest repetition", "ratio", "median", "ratio");
        for (const auto& [name, times] : m_times) {
            // "JpegDecode_ours" is cut to the task "JpegDecode"; names without "_ours" are
            // skipped, because they are looked up as partners below.
            const auto cut = name.find("_ours");
            if (cut == std::string::npos)
                continue;
            const std::string task = name.substr(0, cut);
            for (const char* library : {"_turbojpeg", "_libpng"}) {
                // Uses find because the map is const here, and because a partner may be absent,
                // for instance when a filter selected only some benchmarks. Such a task is left
                // out of the table.
                const auto other = m_times.find(task + library);
                if (other == m_times.end())
                    continue;
                // The lists cannot be empty: a key comes into being only when ReportRuns adds a
                // time to it.
                const double oursMin = *std::min_element(times.begin(), times.end());
                const double theirsMin = *std::min_element(other->second.begin(), other->second.end());
                const double oursMedian = median(times), theirsMedian = median(other->second);
                std::printf("  %-12s %8.2f ms / %8.2f ms %8.3f %8.2f ms / %8.2f ms %8.3f\n", task.c_str(), oursMin,
                            theirsMin, oursMin / theirsMin, oursMedian, theirsMedian, oursMedian / theirsMedian);
            }
        }
    }

private:
    // Takes a copy, so sorting leaves the stored order alone. {3, 1, 2} gives 2, and {4, 1, 3, 2}
    // gives (2 + 3) / 2 = 2.5. The list must not be empty, as the index would then wrap around.
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    // CPU time per iteration, one entry per repetition, in the unit the benchmark was registered
    // with.
    std::map<std::string, std::vector<double>> m_times;
};

} // namespace

// Milliseconds must be kept for these registrations, because printRatios prints "ms" without
// converting.
BENCHMARK(JpegDecode_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecode_turbojpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncode_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncode_turbojpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegTrip_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegTrip_turbojpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecode_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecode_libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncode_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncode_libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(PngTrip_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(PngTrip_libpng)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Removes the flags it recognises from argv, so the check that follows sees only what is left
    // over.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The pictures are made once, outside every measurement.
    jpegFixture();
    pngFixture();
    RatioReporter reporter;
    // The reporter is passed in so that it takes the place of the default console output and has
    // the times ready for printRatios.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
