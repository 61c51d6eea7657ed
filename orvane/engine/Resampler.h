#pragma once
#include <QImage>

#include <array>
#include <stdexcept>

namespace orvane {

// The entries of the resize page's filter list, in list order.
enum class ResampleFilter : int {
    None = 0,
    Triangle = 1,
    Hermite = 2,
    Bell = 3,
    Spline = 4,
    Lanczos3 = 5,
    Mitchell = 6,
    Nearest = 7,  // "Nearest(recommend)": the box kernel
    Linear = 8,
    FastLinear = 9,
    Bilinear = 10,
    Bicubic = 11,
};
constexpr int resampleFilterCount = 12;

// How an entry turns into weights along one axis.
enum class KernelMode {
    Pick,         // no filtering: the source pixel under the destination pixel
    Stretched,    // the kernel, widened by the reduction factor when reducing
    LinearOrArea, // linear interpolation when enlarging, area coverage when reducing
};

// One row of the kernel table: the kernel is evaluated on source-pixel
// distances (already divided by the reduction factor) within +-support.
struct ResampleKernel {
    const char* name;
    double support;
    double (*weight)(double x);
    KernelMode mode;
};

// Indexed by ResampleFilter. Entries without a kernel have weight == nullptr.
const std::array<ResampleKernel, resampleFilterCount>& resampleKernels();

// Raised when a picture cannot be resampled (size beyond the limits, memory).
class ResampleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Resamples to width x height with the given filter (0..11; anything else is
// the box kernel). The result is Format_RGB888, or Format_ARGB32 when the
// source has alpha; with "None" a Format_Mono source stays Format_Mono.
// Colour is filtered premultiplied by alpha, so transparent pixels lend no
// colour to their neighbours. An axis whose size does not change is copied
// unfiltered. Throws ResampleError (or std::bad_alloc) on failure.
QImage resampleImage(const QImage& source, int width, int height, int filter);

} // namespace orvane
