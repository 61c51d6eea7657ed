#include "Resampler.h"

#include "imaging/Limits.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace orvane {

namespace {

// ---------------------------------------------------------------- kernels

constexpr double pi = 3.14159265358979323846;

double tentKernel(double x)
{
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

double hermiteKernel(double x)
{
    x = std::fabs(x);
    return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}

double bellKernel(double x)
{
    x = std::fabs(x);
    if (x < 0.5)
        return 0.75 - x * x;
    if (x < 1.5)
        return 0.5 * (x - 1.5) * (x - 1.5);
    return 0.0;
}

double splineKernel(double x)
{
    x = std::fabs(x);
    if (x < 1.0)
        return (0.5 * x - 1.0) * x * x + 2.0 / 3.0;
    if (x < 2.0) {
        const double t = 2.0 - x;
        return t * t * t / 6.0;
    }
    return 0.0;
}

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= pi;
    return std::sin(x) / x;
}

double lanczos3Kernel(double x)
{
    x = std::fabs(x);
    return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

double mitchellKernel(double x)
{
    constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
    x = std::fabs(x);
    if (x < 1.0)
        return ((12.0 - 9.0 * B - 6.0 * C) * x * x * x + (-18.0 + 12.0 * B + 6.0 * C) * x * x + (6.0 - 2.0 * B)) / 6.0;
    if (x < 2.0)
        return ((-B - 6.0 * C) * x * x * x + (6.0 * B + 30.0 * C) * x * x + (-12.0 * B - 48.0 * C) * x
                + (8.0 * B + 24.0 * C)) / 6.0;
    return 0.0;
}

// Half open, so that a sample exactly between two source pixels has one owner.
double boxKernel(double x)
{
    return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0;
}

// Keys' cubic with a = -0.5 (Catmull-Rom).
double catmullRomKernel(double x)
{
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1.0)
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0)
        return ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
    return 0.0;
}

const std::array<ResampleKernel, resampleFilterCount> kernelTable = {{
    {"None", 0.0, nullptr, KernelMode::Pick},
    {"Triangle", 1.0, tentKernel, KernelMode::Stretched},
    {"Hermite", 1.0, hermiteKernel, KernelMode::Stretched},
    {"Bell", 1.5, bellKernel, KernelMode::Stretched},
    {"Spline", 2.0, splineKernel, KernelMode::Stretched},
    {"Lanczos3", 3.0, lanczos3Kernel, KernelMode::Stretched},
    {"Mitchell", 2.0, mitchellKernel, KernelMode::Stretched},
    {"Nearest(recommend)", 1.0, boxKernel, KernelMode::Stretched},
    {"Linear", 1.0, tentKernel, KernelMode::Stretched},
    {"FastLinear", 1.0, tentKernel, KernelMode::LinearOrArea},
    // A plain two-tap bilinear reduction skips most source pixels and
    // aliases; the tent widened by the reduction factor is the same
    // interpolation when enlarging and a clean average when reducing.
    {"Bilinear", 1.0, tentKernel, KernelMode::Stretched},
    {"Bicubic", 2.0, catmullRomKernel, KernelMode::Stretched},
}};

// ---------------------------------------------------------- fixed point

// Weights carry 14 fraction bits and sum to exactly 1 << 14, so a constant
// picture stays exactly constant. The intermediate row keeps 6 fraction
// bits in int16, enough headroom for the overshoot of the negative lobes.
constexpr int weightBits = 14;
constexpr int weightOne = 1 << weightBits;
constexpr int midBits = 6;
// Spare samples after an intermediate row, so vector loads may run over.
constexpr std::size_t midPadding = 8;

template <class T>
constexpr int fracBits = 0;
template <>
constexpr int fracBits<std::int16_t> = midBits;

template <class Out>
inline Out storeSample(std::int32_t v);

template <>
inline std::uint8_t storeSample<std::uint8_t>(std::int32_t v)
{
    return std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

template <>
inline std::int16_t storeSample<std::int16_t>(std::int32_t v)
{
    return std::int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// The contributors of every destination pixel along one axis: the first
// source index, how many follow, and their weights (stride `taps`).
struct Axis {
    int taps = 0;
    std::vector<int> start;
    std::vector<int> count;
    std::vector<std::int16_t> weights;
    double meanTaps = 0.0;
};

// Rounds the running sum rather than each weight: every weight is then
// within one unit of its exact value and the weights sum to exactly one,
// even for long windows of tiny weights where rounding each one alone would
// pile the remainder onto a single pixel.
void quantizeWeights(std::vector<double>& w, int first, int n, std::int16_t* out)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += w[first + i];
    double running = 0.0;
    long previous = 0;
    int biggest = 0;
    for (int i = 0; i < n; ++i) {
        running += w[first + i] / sum * weightOne;
        const long now = std::lround(running);
        out[i] = std::int16_t(std::clamp<long>(now - previous, -32768, 32767));
        previous += out[i];
        if (std::abs(out[i]) > std::abs(out[biggest]))
            biggest = i;
    }
    out[biggest] = std::int16_t(out[biggest] + (weightOne - previous));
}

Axis buildAxis(const ResampleKernel& kernel, int srcSize, int dstSize)
{
    Axis axis;
    const double scale = double(srcSize) / double(dstSize);
    const bool area = kernel.mode == KernelMode::LinearOrArea && scale > 1.0;
    const double stretch = kernel.mode == KernelMode::Stretched ? std::max(scale, 1.0) : 1.0;
    const double support = area ? 0.5 * scale + 1.0 : kernel.support * stretch;
    // Clamped while still floating point: a huge reduction has a support
    // beyond the range of int.
    const int window = int(std::min(double(srcSize), std::ceil(2.0 * support) + 3.0));

    std::vector<double> w(window);
    std::vector<int> starts(dstSize), counts(dstSize);
    std::vector<std::int16_t> packed(std::size_t(dstSize) * window);
    long long totalTaps = 0;
    int maxTaps = 1;
    for (int x = 0; x < dstSize; ++x) {
        const double center = (x + 0.5) * scale;
        const int lo = int(std::max(0.0, std::floor(center - support)));
        int hi = int(std::min(double(srcSize), std::ceil(center + support) + 1.0));
        hi = std::min(hi, lo + window);
        double sum = 0.0;
        for (int i = lo; i < hi; ++i) {
            double v;
            if (area) {
                // the share of source pixel i inside [x * scale, (x + 1) * scale)
                const double a = std::max(double(i), x * scale);
                const double b = std::min(double(i + 1), (x + 1) * scale);
                v = b > a ? b - a : 0.0;
            } else {
                v = kernel.weight((i + 0.5 - center) / stretch);
            }
            w[i - lo] = v;
            sum += v;
        }
        int first = 0, n = hi - lo;
        while (n > 0 && w[first] == 0.0) {
            ++first;
            --n;
        }
        while (n > 0 && w[first + n - 1] == 0.0)
            --n;
        if (n == 0 || std::fabs(sum) < 1e-3) {
            // Cannot happen with the table's kernels; the nearest pixel is the
            // safe answer should a kernel ever give nothing here.
            const int nearest = std::clamp(int(center), 0, srcSize - 1);
            starts[x] = nearest;
            counts[x] = 1;
            packed[std::size_t(x) * window] = weightOne;
        } else {
            starts[x] = lo + first;
            counts[x] = n;
            quantizeWeights(w, first, n, &packed[std::size_t(x) * window]);
        }
        totalTaps += counts[x];
        maxTaps = std::max(maxTaps, counts[x]);
    }
    // Repack with the tightest even stride: the weights of a row then read as
    // pairs, the last one padded with a zero weight.
    maxTaps += maxTaps & 1;
    axis.taps = maxTaps;
    axis.start = std::move(starts);
    axis.count = std::move(counts);
    axis.weights.assign(std::size_t(dstSize) * maxTaps, 0);
    for (int x = 0; x < dstSize; ++x)
        std::copy_n(&packed[std::size_t(x) * window], axis.count[x], &axis.weights[std::size_t(x) * maxTaps]);
    axis.meanTaps = double(totalTaps) / dstSize;
    return axis;
}

// ---------------------------------------------------------------- passes

// One destination row of the column pass: n samples, each the weighted sum
// of the same sample in `count` rows. The portable version runs in strips
// so the sums stay in L1 and the inner loop is a plain multiply-add over
// contiguous samples, which compilers vectorise.
template <class In, class Out>
void columnPassPortable(const uchar* const* rows, int count, const std::int16_t* w, int x0, int n, Out* dst)
{
    constexpr int shift = weightBits + fracBits<In> - fracBits<Out>;
    constexpr int strip = 1024;
    alignas(64) std::int32_t acc[strip];
    for (; x0 < n; x0 += strip) {
        const int len = std::min(strip, n - x0);
        for (int i = 0; i < len; ++i)
            acc[i] = 1 << (shift - 1);
        for (int k = 0; k < count; ++k) {
            const In* r = reinterpret_cast<const In*>(rows[k]) + x0;
            const std::int16_t wk = w[k];
            for (int i = 0; i < len; ++i)
                acc[i] += std::int32_t(std::int16_t(r[i])) * wk;
        }
        for (int i = 0; i < len; ++i)
            dst[x0 + i] = storeSample<Out>(acc[i] >> shift);
    }
}

#if defined(__SSE2__)
// SSE2 is part of every x86-64 processor. Two source rows are interleaved
// so that one multiply-add instruction applies a pair of weights, and the
// sums of a 32-sample block stay in registers over all the taps.
template <class In>
inline void addTapPair(const uchar* p0, const uchar* p1, __m128i wv, __m128i (&acc)[8])
{
    const __m128i zero = _mm_setzero_si128();
    if constexpr (sizeof(In) == 1) {
        for (int half = 0; half < 2; ++half) {
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + 16 * half));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + 16 * half));
            const __m128i lo = _mm_unpacklo_epi8(r0, r1);
            const __m128i hi = _mm_unpackhi_epi8(r0, r1);
            __m128i* a = acc + 4 * half;
            a[0] = _mm_add_epi32(a[0], _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wv));
            a[1] = _mm_add_epi32(a[1], _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wv));
            a[2] = _mm_add_epi32(a[2], _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wv));
            a[3] = _mm_add_epi32(a[3], _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wv));
        }
    } else {
        for (int q = 0; q < 4; ++q) {
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + 16 * q));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + 16 * q));
            acc[2 * q] = _mm_add_epi32(acc[2 * q], _mm_madd_epi16(_mm_unpacklo_epi16(r0, r1), wv));
            acc[2 * q + 1] = _mm_add_epi32(acc[2 * q + 1], _mm_madd_epi16(_mm_unpackhi_epi16(r0, r1), wv));
        }
    }
}

template <class In, class Out>
void columnPassRow(const uchar* const* rows, int count, const std::int16_t* w, int n, Out* dst)
{
    constexpr int shift = weightBits + fracBits<In> - fracBits<Out>;
    constexpr int block = 32;
    int x = 0;
    for (; x + block <= n; x += block) {
        __m128i acc[8];
        for (__m128i& a : acc)
            a = _mm_set1_epi32(1 << (shift - 1));
        const std::size_t offset = std::size_t(x) * sizeof(In);
        for (int k = 0; k < count; k += 2) {
            // w[count] is the zero padding when count is odd; the row is then read twice.
            std::int32_t pair;
            std::memcpy(&pair, w + k, sizeof pair);
            addTapPair<In>(rows[k] + offset, rows[k + 1 < count ? k + 1 : k] + offset, _mm_set1_epi32(pair), acc);
        }
        for (__m128i& a : acc)
            a = _mm_srai_epi32(a, shift);
        if constexpr (sizeof(Out) == 1) {
            const __m128i lo = _mm_packs_epi32(acc[0], acc[1]), hi = _mm_packs_epi32(acc[2], acc[3]);
            const __m128i lo2 = _mm_packs_epi32(acc[4], acc[5]), hi2 = _mm_packs_epi32(acc[6], acc[7]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(lo, hi));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 16), _mm_packus_epi16(lo2, hi2));
        } else {
            for (int q = 0; q < 4; ++q)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 8 * q),
                                 _mm_packs_epi32(acc[2 * q], acc[2 * q + 1]));
        }
    }
    if (x < n)
        columnPassPortable<In, Out>(rows, count, w, x, n, dst);
}
#else
template <class In, class Out>
void columnPassRow(const uchar* const* rows, int count, const std::int16_t* w, int n, Out* dst)
{
    columnPassPortable<In, Out>(rows, count, w, 0, n, dst);
}
#endif

// One destination pixel of the row pass, C interleaved channels.
template <int C, class In, class Out>
inline void rowPassPixelPortable(const In* p, const std::int16_t* w, int count, Out* out)
{
    constexpr int shift = weightBits + fracBits<In> - fracBits<Out>;
    std::int32_t acc[C];
    for (int c = 0; c < C; ++c)
        acc[c] = 1 << (shift - 1);
    for (int k = 0; k < count; ++k, p += C) {
        const std::int32_t wk = w[k];
        for (int c = 0; c < C; ++c)
            acc[c] += wk * std::int32_t(p[c]);
    }
    for (int c = 0; c < C; ++c)
        out[c] = storeSample<Out>(acc[c] >> shift);
}

// One row of the row pass. `readable` is how many samples may be read from
// src: the vector path reads up to two samples past its last pixel, so it
// takes over only where that stays inside.
template <int C, class In, class Out>
void rowPassRow(const In* src, std::size_t readable, Out* dst, const Axis& axis, int dstWidth)
{
    const std::int16_t* w = axis.weights.data();
#if defined(__SSE2__)
    constexpr int shift = weightBits + fracBits<In> - fracBits<Out>;
    const __m128i zero = _mm_setzero_si128();
    for (int x = 0; x < dstWidth; ++x, w += axis.taps) {
        const int start = axis.start[x], count = axis.count[x];
        const In* p = src + std::size_t(start) * C;
        const std::size_t reach = std::size_t(start + count + (count & 1)) * C + (C == 3 ? 2 : 0);
        if (reach > readable) {
            rowPassPixelPortable<C, In, Out>(p, w, count, dst + x * C);
            continue;
        }
        // Two neighbouring pixels are interleaved channel by channel so one
        // multiply-add applies the weights of both; the odd count's partner
        // has the zero padding weight.
        __m128i acc = _mm_set1_epi32(1 << (shift - 1));
        for (int k = 0; k < count; k += 2, p += 2 * C) {
            std::int32_t pair;
            std::memcpy(&pair, w + k, sizeof pair);
            __m128i v;
            if constexpr (sizeof(In) == 2)
                v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            else
                v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
            const __m128i both = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 2 * C));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(both, _mm_set1_epi32(pair)));
        }
        acc = _mm_srai_epi32(acc, shift);
        const __m128i packed16 = _mm_packs_epi32(acc, acc);
        if constexpr (sizeof(Out) == 1) {
            const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(packed16, packed16));
            std::memcpy(dst + x * C, &bytes, C);
        } else {
            alignas(16) std::int16_t lanes[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), packed16);
            std::memcpy(dst + x * C, lanes, C * sizeof(std::int16_t));
        }
    }
#else
    (void)readable;
    for (int x = 0; x < dstWidth; ++x, w += axis.taps)
        rowPassPixelPortable<C, In, Out>(src + std::size_t(axis.start[x]) * C, w, axis.count[x], dst + x * C);
#endif
}

// ----------------------------------------------------------- the pictures

QImage newImage(int width, int height, QImage::Format format)
{
    QImage img(width, height, format);
    if (img.isNull())
        throw std::bad_alloc();
    return img;
}

// True when every pixel has the same alpha: the colour then needs no
// premultiplying (each weight scales colour and alpha alike), and filtering
// straight keeps such a picture, a constant one in particular, exact.
bool hasUniformAlpha(const QImage& img)
{
    const int first = qAlpha(reinterpret_cast<const QRgb*>(img.constScanLine(0))[0]);
    for (int y = 0; y < img.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(p[x]) != first)
                return false;
    }
    return true;
}

// "None": destination pixel x takes source pixel Trunc(w / width * x). The
// quotient and the product are rounded to a 64-bit mantissa (long double on
// x86-64), the precision the picks were always made in; 53-bit doubles land
// one pixel lower now and then.
std::vector<int> pickIndexes(int srcSize, int dstSize)
{
    std::vector<int> idx(dstSize);
    const long double ratio = static_cast<long double>(srcSize) / static_cast<long double>(dstSize);
    for (int i = 0; i < dstSize; ++i) {
        const long double pos = ratio * static_cast<long double>(i);
        idx[i] = std::clamp(static_cast<int>(pos), 0, srcSize - 1);
    }
    return idx;
}

QImage pickResample(const QImage& src, int width, int height)
{
    const std::vector<int> sx = pickIndexes(src.width(), width);
    const std::vector<int> sy = pickIndexes(src.height(), height);
    QImage dst = newImage(width, height, src.format());
    if (src.format() == QImage::Format_Mono) {
        dst.setColorTable(src.colorTable());
        for (int y = 0; y < height; ++y) {
            const uchar* s = src.constScanLine(sy[y]);
            uchar* d = dst.scanLine(y);
            std::memset(d, 0, size_t(dst.bytesPerLine()));
            for (int x = 0; x < width; ++x)
                if (s[sx[x] >> 3] & (0x80 >> (sx[x] & 7)))
                    d[x >> 3] |= uchar(0x80 >> (x & 7));
        }
        return dst;
    }
    const int bpp = src.depth() / 8;
    for (int y = 0; y < height; ++y) {
        uchar* d = dst.scanLine(y);
        if (y > 0 && sy[y] == sy[y - 1]) {
            std::memcpy(d, dst.constScanLine(y - 1), size_t(width) * bpp);
            continue;
        }
        const uchar* s = src.constScanLine(sy[y]);
        if (bpp == 4) {
            auto* d32 = reinterpret_cast<std::uint32_t*>(d);
            const auto* s32 = reinterpret_cast<const std::uint32_t*>(s);
            for (int x = 0; x < width; ++x)
                d32[x] = s32[sx[x]];
        } else {
            for (int x = 0; x < width; ++x) {
                const uchar* p = s + std::size_t(sx[x]) * 3;
                d[3 * x] = p[0];
                d[3 * x + 1] = p[1];
                d[3 * x + 2] = p[2];
            }
        }
    }
    return dst;
}

template <int C>
void filterResample(const QImage& src, QImage& dst, const ResampleKernel& kernel)
{
    const int sw = src.width(), sh = src.height();
    const int dw = dst.width(), dh = dst.height();
    const bool doRows = sw != dw, doCols = sh != dh;
    const Axis rows = doRows ? buildAxis(kernel, sw, dw) : Axis{};
    const Axis cols = doCols ? buildAxis(kernel, sh, dh) : Axis{};

    if (!doRows && !doCols) {
        for (int y = 0; y < dh; ++y)
            std::memcpy(dst.scanLine(y), src.constScanLine(y), std::size_t(dw) * C);
        return;
    }
    if (!doCols) {
        for (int y = 0; y < dh; ++y)
            rowPassRow<C, std::uint8_t, std::uint8_t>(src.constScanLine(y), std::size_t(sw) * C, dst.scanLine(y), rows,
                                                      dw);
        return;
    }
    std::vector<const uchar*> srcRows(sh);
    for (int y = 0; y < sh; ++y)
        srcRows[y] = src.constScanLine(y);
    if (!doRows) {
        for (int y = 0; y < dh; ++y)
            columnPassRow<std::uint8_t, std::uint8_t>(&srcRows[cols.start[y]], cols.count[y],
                                                      &cols.weights[std::size_t(y) * cols.taps], sw * C,
                                                      dst.scanLine(y));
        return;
    }

    // Both axes. The column pass runs over contiguous samples; the row pass
    // gathers interleaved channels and costs about three times as much per
    // tap. Pick the order with the smaller estimated work.
    constexpr double rowTapCost = 3.0;
    const double colsFirst = double(sw) * dh * cols.meanTaps + rowTapCost * double(dw) * dh * rows.meanTaps;
    const double rowsFirst = rowTapCost * double(dw) * sh * rows.meanTaps + double(dw) * dh * cols.meanTaps;

    if (colsFirst <= rowsFirst) {
        // Each destination row needs exactly one column-filtered source row.
        std::vector<std::int16_t> mid(std::size_t(sw) * C + midPadding);
        for (int y = 0; y < dh; ++y) {
            columnPassRow<std::uint8_t, std::int16_t>(&srcRows[cols.start[y]], cols.count[y],
                                                      &cols.weights[std::size_t(y) * cols.taps], sw * C, mid.data());
            rowPassRow<C, std::int16_t, std::uint8_t>(mid.data(), mid.size(), dst.scanLine(y), rows, dw);
        }
        return;
    }

    // Rows first: the row-filtered source rows live in a ring as tall as the
    // widest column window, each computed once while destination rows
    // move down, so memory stays small whatever the picture's height.
    const int ring = cols.taps;
    const std::size_t midStride = std::size_t(dw) * C;
    std::vector<std::int16_t> mid(imaging::checkedAdd(imaging::checkedMul(midStride, std::size_t(ring)), midPadding));
    std::vector<int> slotRow(ring, -1);
    std::vector<const uchar*> window(ring);
    for (int y = 0; y < dh; ++y) {
        const int first = cols.start[y], count = cols.count[y];
        for (int k = 0; k < count; ++k) {
            const int r = first + k, slot = r % ring;
            std::int16_t* row = &mid[midStride * slot];
            if (slotRow[slot] != r) {
                rowPassRow<C, std::uint8_t, std::int16_t>(srcRows[r], std::size_t(sw) * C, row, rows, dw);
                slotRow[slot] = r;
            }
            window[k] = reinterpret_cast<const uchar*>(row);
        }
        columnPassRow<std::int16_t, std::uint8_t>(window.data(), count, &cols.weights[std::size_t(y) * cols.taps],
                                                  dw * C, dst.scanLine(y));
    }
}

// Negative lobes can push a premultiplied colour above its alpha; such a
// pixel has no straight-colour meaning, so it is held at the alpha.
void clampToAlpha(QImage& img)
{
    for (int y = 0; y < img.height(); ++y) {
        auto* p = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(p[x]);
            if (a == 255)
                continue;
            p[x] = qRgba(std::min(qRed(p[x]), a), std::min(qGreen(p[x]), a), std::min(qBlue(p[x]), a), a);
        }
    }
}

} // namespace

const std::array<ResampleKernel, resampleFilterCount>& resampleKernels()
{
    return kernelTable;
}

QImage resampleImage(const QImage& source, int width, int height, int filter)
{
    if (source.isNull())
        throw ResampleError("There is no picture to resize.");
    if (width < 1 || height < 1 || std::uint64_t(width) * std::uint64_t(height) > imaging::Limits::maxPixels)
        throw ResampleError(QStringLiteral("The picture cannot be resized to %1 x %2 pixels.")
                                .arg(width)
                                .arg(height)
                                .toStdString());
    if (filter < 0 || filter >= resampleFilterCount)
        filter = int(ResampleFilter::Nearest);
    const ResampleKernel& kernel = kernelTable[filter];
    const bool alpha = source.hasAlphaChannel();

    if (kernel.mode == KernelMode::Pick) {
        const QImage::Format keep = source.format() == QImage::Format_Mono ? QImage::Format_Mono
                                    : alpha                                ? QImage::Format_ARGB32
                                                                           : QImage::Format_RGB888;
        const QImage src = source.format() == keep ? source : source.convertToFormat(keep);
        if (src.isNull())
            throw std::bad_alloc();
        return pickResample(src, width, height);
    }

    if (!alpha) {
        const QImage src = source.format() == QImage::Format_RGB888 ? source
                                                                    : source.convertToFormat(QImage::Format_RGB888);
        if (src.isNull())
            throw std::bad_alloc();
        QImage dst = newImage(width, height, QImage::Format_RGB888);
        filterResample<3>(src, dst, kernel);
        return dst;
    }

    QImage src = source.format() == QImage::Format_ARGB32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    if (src.isNull())
        throw std::bad_alloc();
    if (hasUniformAlpha(src)) {
        QImage dst = newImage(width, height, QImage::Format_ARGB32);
        filterResample<4>(src, dst, kernel);
        return dst;
    }
    src.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (src.isNull())
        throw std::bad_alloc();
    QImage dst = newImage(width, height, QImage::Format_ARGB32_Premultiplied);
    filterResample<4>(src, dst, kernel);
    clampToAlpha(dst);
    dst.convertTo(QImage::Format_ARGB32);
    if (dst.isNull())
        throw std::bad_alloc();
    return dst;
}

} // namespace orvane
