/*
 * Guards that throw an ImagingError when a size read from a file is invalid or too large, so
 * callers can run them before allocating.
 */
#include "Limits.h"

#include "ImagingError.h"

#include <limits>

namespace imaging {

void checkDimensions(std::int64_t width, std::int64_t height, const char* format)
{
    if (width <= 0 || height <= 0)
        throw ImagingError(QStringLiteral("The %1 file has an invalid picture size (%2 x %3).")
                               .arg(QLatin1String(format)).arg(width).arg(height));
    // The limit of 2^30 a side keeps the product within 64 bits. 16384 x 16384 is exactly
    // maxPixels and passes; one more row fails.
    if (width > (std::int64_t(1) << 30) || height > (std::int64_t(1) << 30)
        || std::uint64_t(width) * std::uint64_t(height) > Limits::maxPixels)
        throw ImagingError(QStringLiteral("The %1 picture is too large (%2 x %3 pixels).")
                               .arg(QLatin1String(format)).arg(width).arg(height));
}

void checkHeaderBytes(std::uint64_t bytes, const char* format)
{
    if (bytes > Limits::maxHeaderBytes)
        throw ImagingError(QStringLiteral("The %1 file holds a header block that is too large.")
                               .arg(QLatin1String(format)));
}

std::size_t checkedMul(std::size_t a, std::size_t b)
{
    // Dividing the maximum avoids the overflow being tested for; a zero a is let through first, as
    // it cannot be a divisor.
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a)
        throw ImagingError(QStringLiteral("The picture is too large."));
    return a * b;
}

std::size_t checkedAdd(std::size_t a, std::size_t b)
{
    // This subtraction cannot wrap, whereas a + b could.
    if (b > std::numeric_limits<std::size_t>::max() - a)
        throw ImagingError(QStringLiteral("The picture is too large."));
    return a + b;
}

} // namespace imaging
