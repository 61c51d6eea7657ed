/*
 * Compares resampleImage with a slow floating-point reference and checks properties that hold
 * without one. The reference takes a source through toPlanes, builds one weight table per axis
 * with refWeights from refKernel, and applies both in referenceResample; maxPlaneDiff then gives
 * the largest gap, which may be one level. Filter numbers index resampleKernels, so the case
 * labels of refKernel must keep the order of that table. Number 0, None, has a null weight
 * function and picks pixels instead of blending, so the reference comparisons leave it out.
 */
#include "orvane/engine/Resampler.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace orvane;

namespace {

// ------------------------------------------------------------------------
// A plain floating-point resampler, written from the kernel formulas, that
// the fast fixed-point one must agree with.

constexpr double pi = 3.14159265358979323846;

// x is the distance from the kernel centre, in units of the stretch that refWeights applies. The
// formulas other than the box are even and work on |x|; a number outside 1 to 11 gives 0.
double refKernel(int filter, double x)
{
    const double a = std::fabs(x);
    auto sinc = [](double v) { return v == 0.0 ? 1.0 : std::sin(pi * v) / (pi * v); };
    switch (filter) {
    case 1: case 8: case 9: case 10:  // tent
        return a < 1 ? 1 - a : 0;
    case 2:  // Hermite
        return a < 1 ? 2 * a * a * a - 3 * a * a + 1 : 0;
    case 3:  // Bell
        return a < 0.5 ? 0.75 - a * a : (a < 1.5 ? 0.5 * (a - 1.5) * (a - 1.5) : 0);
    case 4:  // cubic B-spline
        return a < 1 ? 0.5 * a * a * a - a * a + 2.0 / 3.0 : (a < 2 ? (2 - a) * (2 - a) * (2 - a) / 6 : 0);
    case 5:  // Lanczos3
        return a < 3 ? sinc(a) * sinc(a / 3) : 0;
    case 6: {  // Mitchell-Netravali, B = C = 1/3
        // At x = 0 the inner piece gives (6 - 2/3) / 6 = 8/9, not 1, so this filter softens even a
        // pixel hit on its centre.
        const double B = 1.0 / 3, C = 1.0 / 3;
        if (a < 1)
            return ((12 - 9 * B - 6 * C) * a * a * a + (-18 + 12 * B + 6 * C) * a * a + (6 - 2 * B)) / 6;
        if (a < 2)
            return ((-B - 6 * C) * a * a * a + (6 * B + 30 * C) * a * a + (-12 * B - 48 * C) * a + (8 * B + 24 * C)) / 6;
        return 0;
    }
    case 7:  // box, half open
        // Only one end counts, so a source centre on the border of two windows is used once. From
        // 3 pixels to 2, the middle one sits at +0.5 for the first result and at -0.5 for the
        // second, and goes to the first.
        return (x > -0.5 && x <= 0.5) ? 1 : 0;
    case 11:  // Catmull-Rom
        if (a < 1)
            return 1.5 * a * a * a - 2.5 * a * a + 1;
        if (a < 2)
            return -0.5 * a * a * a + 2.5 * a * a - 4 * a + 2;
        return 0;
    }
    return 0;
}

// weights[dst][src], normalised; an unchanged axis is the identity.
std::vector<std::vector<double>> refWeights(int filter, int srcSize, int dstSize)
{
    std::vector<std::vector<double>> w(dstSize, std::vector<double>(srcSize, 0.0));
    // Without this, filters such as Bell or Spline would blur an axis whose size does not change.
    if (srcSize == dstSize) {
        for (int i = 0; i < srcSize; ++i)
            w[i][i] = 1;
        return w;
    }
    const double scale = double(srcSize) / dstSize;
    for (int x = 0; x < dstSize; ++x) {
        double sum = 0;
        for (int i = 0; i < srcSize; ++i) {
            double v;
            if (filter == 9 && scale > 1) {  // FastLinear reducing: the covered share of each pixel
                // From 3 pixels to 2 the scale is 1.5, so result 0 covers pixel 0 fully and half
                // of pixel 1: shares 1 and 0.5, normalised to 2/3 and 1/3.
                v = std::max(0.0, std::min(i + 1.0, (x + 1) * scale) - std::max(double(i), x * scale));
            } else {
                // Reducing widens the kernel by the scale so that no source pixel is skipped: from
                // 400 to 40 the tent reaches 10 source pixels to each side. Enlarging leaves it at
                // its own width. Distances run between pixel centres, hence the two 0.5 terms.
                const double stretch = filter == 9 ? 1.0 : std::max(scale, 1.0);
                v = refKernel(filter, (i + 0.5 - (x + 0.5) * scale) / stretch);
            }
            w[x][i] = v;
            sum += v;
        }
        // At the picture's edges part of the kernel falls outside and is dropped; dividing by the
        // sum makes up for it, so a flat area keeps its level.
        for (double& v : w[x])
            v /= sum;
    }
    return w;
}

// Channel values as doubles, premultiplied by alpha when premultiply is set.
struct Planes {
    int w, h, c;
    std::vector<double> v;
    // Rows follow each other and the channels of a pixel lie together. It is not const, so code
    // holding a const Planes works out the same index on v itself.
    double& at(int x, int y, int ch) { return v[(std::size_t(y) * w + x) * c + ch]; }
};

Planes toPlanes(const QImage& img, bool premultiply)
{
    const bool alpha = img.hasAlphaChannel();
    Planes p{img.width(), img.height(), alpha ? 4 : 3, {}};
    p.v.resize(std::size_t(p.w) * p.h * p.c);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const QRgb px = img.pixel(x, y);
            const double a = alpha ? qAlpha(px) : 255.0;
            // Products stay fractional, e.g. red 200 at alpha 128 becomes 100.39, so the reference
            // carries no rounding from this step.
            const double f = premultiply ? a / 255.0 : 1.0;
            p.at(x, y, 0) = qRed(px) * f;
            p.at(x, y, 1) = qGreen(px) * f;
            p.at(x, y, 2) = qBlue(px) * f;
            if (alpha)
                p.at(x, y, 3) = a;
        }
    return p;
}

// Applies the horizontal weights first, into a picture of the new width and the old height, and
// then the vertical ones. The intermediate values are neither rounded nor clamped, so the pass
// order does not affect the result beyond floating-point noise.
Planes referenceResample(const Planes& src, int dw, int dh, int filter)
{
    const auto wx = refWeights(filter, src.w, dw);
    const auto wy = refWeights(filter, src.h, dh);
    Planes mid{dw, src.h, src.c, std::vector<double>(std::size_t(dw) * src.h * src.c, 0.0)};
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < dw; ++x)
            for (int i = 0; i < src.w; ++i)
                if (wx[x][i] != 0)
                    for (int ch = 0; ch < src.c; ++ch)
                        mid.at(x, y, ch) += wx[x][i] * src.v[(std::size_t(y) * src.w + i) * src.c + ch];
    Planes out{dw, dh, src.c, std::vector<double>(std::size_t(dw) * dh * src.c, 0.0)};
    for (int y = 0; y < dh; ++y)
        for (int j = 0; j < src.h; ++j)
            if (wy[y][j] != 0)
                for (int x = 0; x < dw; ++x)
                    for (int ch = 0; ch < src.c; ++ch)
                        out.at(x, y, ch) += wy[y][j] * mid.at(x, j, ch);
    // Lanczos3, Mitchell and Catmull-Rom have negative weights and can overshoot near edges, so
    // values are cut to 0..255 only here, after both passes.
    for (double& v : out.v)
        v = std::clamp(std::round(v), 0.0, 255.0);
    return out;
}

// Callers must pass planes of equal size and channel count, because b is read with the indices of
// a.
double maxPlaneDiff(Planes a, Planes b)
{
    double worst = 0;
    for (std::size_t i = 0; i < a.v.size(); ++i)
        worst = std::max(worst, std::fabs(a.v[i] - b.v[i]));
    return worst;
}

std::vector<double> channelMeans(const QImage& img)
{
    std::vector<double> sum(3, 0.0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
        }
    for (double& s : sum)
        s /= double(img.width()) * img.height();
    return sum;
}

const std::vector<int> kernelFilters = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

struct SizeCase {
    int sw, sh, dw, dh;
};

// Reductions, enlargements, one axis only, and mixed cases that make the
// resampler choose either pass order.
const std::vector<SizeCase> sizeCases = {
    {97, 73, 31, 29},  {97, 73, 200, 150}, {97, 73, 97, 40}, {97, 73, 50, 73},
    {97, 73, 150, 30}, {97, 73, 20, 160},  {400, 30, 40, 90}, {64, 48, 7, 5},
    {5, 7, 64, 48},    {97, 73, 96, 72},
};

} // namespace

TEST(ResamplerKernels, TableHoldsEveryFilterEntryInOrder)
{
    const auto& table = resampleKernels();
    const QStringList names = {"None", "Triangle", "Hermite", "Bell", "Spline", "Lanczos3", "Mitchell",
                               "Nearest(recommend)", "Linear", "FastLinear", "Bilinear", "Bicubic"};
    ASSERT_EQ(int(table.size()), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(QString::fromLatin1(table[i].name), names[i]);
        EXPECT_EQ(table[i].weight == nullptr, i == 0) << names[i].toStdString();
    }
    // The support is the half width past which the matching formula in refKernel is zero.
    EXPECT_EQ(table[3].support, 1.5);
    EXPECT_EQ(table[4].support, 2.0);
    EXPECT_EQ(table[5].support, 3.0);
    EXPECT_EQ(table[6].support, 2.0);
}

TEST(ResamplerKernels, KernelFunctionsFollowTheirFormulas)
{
    const auto& table = resampleKernels();
    // Steps of 0.125 are exact in binary, so the loop lands on -0.5 and 0.5, where the two ends of
    // the box differ, and it goes past 3, the widest support.
    for (int f : kernelFilters)
        for (double x = -3.25; x <= 3.25; x += 0.125)
            EXPECT_NEAR(table[f].weight(x), refKernel(f, x), 1e-12) << table[f].name << " at " << x;
}

TEST(Resampler, FastPathAgreesWithFloatingPointReference)
{
    // The photo is as wide and as high as the largest sides in sizeCases; QImage::copy would fill
    // anything beyond it with blank pixels.
    const QImage photo = testsupport::makePhotoLike(400, 73, 7);
    for (const SizeCase& sc : sizeCases) {
        const QImage src = photo.copy(0, 0, sc.sw, sc.sh);
        const Planes srcPlanes = toPlanes(src, false);
        for (int f : kernelFilters) {
            const QImage out = resampleImage(src, sc.dw, sc.dh, f);
            ASSERT_EQ(out.size(), QSize(sc.dw, sc.dh));
            ASSERT_EQ(out.format(), QImage::Format_RGB888);
            const double diff = maxPlaneDiff(toPlanes(out, false), referenceResample(srcPlanes, sc.dw, sc.dh, f));
            EXPECT_LE(diff, 1.0) << resampleKernels()[f].name << " " << sc.sw << "x" << sc.sh << " -> " << sc.dw
                                 << "x" << sc.dh;
        }
    }
}

TEST(Resampler, ExtremeReductionsStayAccurate)
{
    // Windows of thousands of tiny weights: their rounding must not pile up.
    const QImage src = testsupport::makePhotoLike(6000, 3, 2);
    const Planes srcPlanes = toPlanes(src, false);
    for (int f : kernelFilters)
        for (const int dw : {5, 3, 2}) {
            const double diff =
                maxPlaneDiff(toPlanes(resampleImage(src, dw, 1, f), false), referenceResample(srcPlanes, dw, 1, f));
            EXPECT_LE(diff, 1.0) << resampleKernels()[f].name << " 6000 -> " << dw;
        }
}

TEST(Resampler, AlphaPicturesAgreeWithPremultipliedReference)
{
    // Smoothly varying alpha over the photo.
    QImage src = testsupport::makePhotoLike(90, 70, 3).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            // Row 0 climbs from alpha 0 to 255 at x = 89; lower rows wrap past 255, e.g. to 0 at x
            // = 89, y = 1, which adds a hard alpha edge.
            src.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), (x * 255 / 89 + y) % 256));
        }
    const Planes srcPlanes = toPlanes(src, true);
    for (const SizeCase sc : {SizeCase{90, 70, 31, 23}, SizeCase{90, 70, 160, 130}}) {
        for (int f : kernelFilters) {
            const QImage out = resampleImage(src, sc.dw, sc.dh, f);
            ASSERT_EQ(out.format(), QImage::Format_ARGB32);
            // The comparison is made on premultiplied values because straight colour at low alpha
            // magnifies rounding: at alpha 2, one premultiplied level is about 127 straight ones.
            const QImage pre = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const Planes ref = referenceResample(srcPlanes, sc.dw, sc.dh, f);
            double worst = 0;
            for (int y = 0; y < sc.dh; ++y) {
                // pixel() would turn the colours back into straight ones, so the stored
                // premultiplied words are read from the scan line.
                const auto* p = reinterpret_cast<const QRgb*>(pre.constScanLine(y));
                for (int x = 0; x < sc.dw; ++x) {
                    const Planes& r = ref;
                    const std::size_t i = (std::size_t(y) * sc.dw + x) * 4;
                    // The reference may overshoot the alpha where ours holds the colour at it.
                    const double a = r.v[i + 3];
                    worst = std::max({worst, std::fabs(qAlpha(p[x]) - a),
                                      std::fabs(qRed(p[x]) - std::min(r.v[i], a)),
                                      std::fabs(qGreen(p[x]) - std::min(r.v[i + 1], a)),
                                      std::fabs(qBlue(p[x]) - std::min(r.v[i + 2], a))});
                }
            }
            EXPECT_LE(worst, 1.0) << resampleKernels()[f].name << " -> " << sc.dw << "x" << sc.dh;
        }
    }
}

TEST(Resampler, ConstantPictureStaysExactlyConstantUnderEveryFilter)
{
    struct Case {
        QImage::Format format;
        QRgb colour;
    };
    // Exact results need weights that add up to exactly one, as a small shortfall could turn 255
    // into 254. The half-transparent colour is stricter: red 200 at alpha 128 premultiplies to
    // 100.39, and rounding that to 100 would bring back 199.
    const Case cases[] = {
        {QImage::Format_RGB888, qRgb(37, 200, 121)},
        {QImage::Format_ARGB32, qRgba(37, 200, 121, 255)},
        {QImage::Format_ARGB32, qRgba(200, 100, 51, 128)},
        {QImage::Format_RGB888, qRgb(255, 255, 255)},
        {QImage::Format_RGB888, qRgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        QImage src(83, 61, c.format);
        src.fill(c.colour);
        for (int f = 0; f < resampleFilterCount; ++f)
            for (const QSize size : {QSize(20, 15), QSize(200, 170), QSize(83, 30), QSize(150, 61), QSize(1, 1)}) {
                const QImage out = resampleImage(src, size.width(), size.height(), f);
                ASSERT_EQ(out.size(), size);
                int wrong = 0;
                for (int y = 0; y < out.height(); ++y)
                    for (int x = 0; x < out.width(); ++x)
                        wrong += out.pixel(x, y) != (c.colour | (out.hasAlphaChannel() ? 0u : 0xFF000000u));
                EXPECT_EQ(wrong, 0) << resampleKernels()[f].name << " " << std::hex << c.colour << std::dec << " -> "
                                    << size.width() << "x" << size.height();
            }
    }
}

TEST(Resampler, ReductionsKeepTheMean)
{
    const QImage src = testsupport::makePhotoLike(640, 480, 11);
    const std::vector<double> before = channelMeans(src);
    for (int f = 0; f < resampleFilterCount; ++f)
        for (const QSize size : {QSize(160, 120), QSize(213, 157), QSize(64, 48)}) {
            const std::vector<double> after = channelMeans(resampleImage(src, size.width(), size.height(), f));
            // Point sampling ("None") keeps the mean only statistically.
            const double tolerance = f == 0 ? 2.0 : 0.35;
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(after[ch], before[ch], tolerance)
                    << resampleKernels()[f].name << " channel " << ch << " -> " << size.width() << "x" << size.height();
        }
}

TEST(Resampler, TransparentAreaLendsNoColourToItsNeighbours)
{
    // Left half fully transparent red, right half opaque blue.
    QImage src(64, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            src.setPixel(x, y, x < 32 ? qRgba(255, 0, 0, 0) : qRgba(0, 0, 255, 255));
    int partlyVisible = 0;
    for (int f = 1; f < resampleFilterCount; ++f)
        for (const QSize size : {QSize(40, 20), QSize(100, 50), QSize(9, 9)}) {
            const QImage out = resampleImage(src, size.width(), size.height(), f);
            ASSERT_EQ(out.format(), QImage::Format_ARGB32);
            int tinted = 0;
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x) {
                    const QRgb p = out.pixel(x, y);
                    partlyVisible += qAlpha(p) > 0 && qAlpha(p) < 255;
                    // Fully transparent pixels are left out, since their colour is not visible; in
                    // the others, red or green could only come from the hidden half.
                    tinted += qAlpha(p) > 0 && (qRed(p) != 0 || qGreen(p) != 0);
                }
            EXPECT_EQ(tinted, 0) << resampleKernels()[f].name << " -> " << size.width() << "x" << size.height();
        }
    // The edge was blended somewhere, so the check above saw mixed pixels.
    EXPECT_GT(partlyVisible, 100);
}

TEST(Resampler, NonePicksExactlyTheTruncatedSourcePixels)
{
    // Each pixel names its own coordinates.
    auto coded = [](int w, int h) {
        QImage img(w, h, QImage::Format_RGB888);
        // Red and green hold the low eight bits of x and y, and blue holds their higher bits in
        // two nibbles: x = 700, y = 300 gives red 188, green 44 and blue 0x21.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, qRgb(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8)));
        return img;
    };
    auto sourceIndex = [](int srcSize, int dstSize, int i) {
        // The ratio is formed first and the product is then truncated. Where the product is close
        // to a whole number, the precision of the ratio decides the index, so both the order and
        // the type belong to the expected result.
        const long double ratio = static_cast<long double>(srcSize) / dstSize;
        return static_cast<int>(ratio * i);
    };
    // 1000 into 480 is a size pair where 53-bit arithmetic picks differently.
    const SizeCase cases[] = {{1000, 1000, 480, 480}, {640, 480, 100, 77}, {37, 23, 200, 99}, {300, 20, 299, 41}};
    for (const SizeCase& sc : cases) {
        const QImage src = coded(sc.sw, sc.sh);
        const QImage out = resampleImage(src, sc.dw, sc.dh, 0);
        int wrong = 0;
        for (int y = 0; y < sc.dh; ++y)
            for (int x = 0; x < sc.dw; ++x) {
                const QRgb p = out.pixel(x, y);
                const int px = qRed(p) | ((qBlue(p) >> 4) << 8), py = qGreen(p) | ((qBlue(p) & 15) << 8);
                wrong += px != sourceIndex(sc.sw, sc.dw, x) || py != sourceIndex(sc.sh, sc.dh, y);
            }
        EXPECT_EQ(wrong, 0) << sc.sw << "x" << sc.sh << " -> " << sc.dw << "x" << sc.dh;
    }
    // For this pair the 64-bit mantissa picks other pixels than 53-bit doubles.
    bool differs = false;
    // Such an index exists only where long double is wider than double; with equal widths both
    // expressions agree for every i.
    for (int i = 0; i < 480 && !differs; ++i)
        differs = sourceIndex(1000, 480, i) != static_cast<int>(1000.0 / 480.0 * i);
    EXPECT_TRUE(differs);
}

TEST(Resampler, BlackAndWhiteStaysBlackAndWhiteOnlyWithNone)
{
    QImage mono(50, 40, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});  // index 1 is black here
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            mono.setPixel(x, y, uint((x / 3 + y / 2) % 2));
    const QImage picked = resampleImage(mono, 23, 71, 0);
    ASSERT_EQ(picked.format(), QImage::Format_Mono);
    const QImage reference = resampleImage(mono.convertToFormat(QImage::Format_RGB888), 23, 71, 0);
    EXPECT_EQ(testsupport::maxChannelDiff(picked, reference), 0);

    // Blending makes greys, which a black and white palette cannot hold, so the result is RGB888
    // and equals that of converting first.
    for (int f = 1; f < resampleFilterCount; ++f) {
        const QImage out = resampleImage(mono, 23, 71, f);
        EXPECT_EQ(out.format(), QImage::Format_RGB888) << resampleKernels()[f].name;
        EXPECT_EQ(testsupport::maxChannelDiff(out, resampleImage(mono.convertToFormat(QImage::Format_RGB888), 23, 71, f)),
                  0);
    }
}

TEST(Resampler, OpaqueAlphaPictureMatchesTrueColourResult)
{
    const QImage rgb = testsupport::makePhotoLike(120, 90, 5);
    const QImage argb = rgb.convertToFormat(QImage::Format_ARGB32);
    for (int f = 0; f < resampleFilterCount; ++f) {
        const QImage a = resampleImage(argb, 47, 130, f);
        EXPECT_EQ(a.format(), QImage::Format_ARGB32);
        // At full alpha, premultiplying changes nothing, so the four-channel result has to match
        // exactly rather than within one level.
        EXPECT_EQ(testsupport::maxChannelDiff(a, resampleImage(rgb, 47, 130, f)), 0) << resampleKernels()[f].name;
    }
}

TEST(Resampler, RefusesSizesBeyondTheLimits)
{
    const QImage src = testsupport::makePhotoLike(10, 10);
    EXPECT_THROW(resampleImage(src, 0, 10, 5), ResampleError);
    EXPECT_THROW(resampleImage(src, 10, -3, 5), ResampleError);
    // 100000 x 100000 is 10^10 pixels, past the range of a 32-bit int, so a check on the product
    // needs a wider type.
    EXPECT_THROW(resampleImage(src, 100000, 100000, 5), ResampleError);
    EXPECT_THROW(resampleImage(QImage(), 10, 10, 5), ResampleError);
}
