/*
 * Bounds what reading a picture may cost. Dimension and header checks compare against fixed
 * limits, while checkMemory compares a reader's estimate with a budget taken from the environment.
 * The 64-bit sums and products behind such estimates stick at the largest value, so an overflow
 * cannot wrap to a small number that looks affordable; the size_t versions throw instead.
 */
#include "Limits.h"

#include "ImagingError.h"

#include <cstdlib>
#include <limits>

namespace imaging {

void checkDimensions(std::int64_t width, std::int64_t height, const char* format)
{
    if (width <= 0 || height <= 0)
        throw ImagingError(QStringLiteral("The %1 file has an invalid picture size (%2 x %3).")
                               .arg(QLatin1String(format)).arg(width).arg(height));
    // The cap on each side comes first: with both at most 2^30 the product stays within 2^60 and
    // cannot overflow. 16384 x 16384 is exactly 2^28 pixels and passes; one more column is
    // refused.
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

std::uint64_t memoryBudget()
{
    constexpr std::uint64_t kDefaultMiB = 1024;
    std::uint64_t mib = kDefaultMiB;
    if (const char* text = std::getenv("ORVANE_MAX_MEMORY_MB"); text && *text) {
        char* end = nullptr;
        // "512" is taken, while "512MB" stops at the M and leaves the default.
        const unsigned long long value = std::strtoull(text, &end, 10);
        // Anything but a positive whole number leaves the default in force.
        if (end && *end == '\0' && value > 0 && text[0] != '-')
            mib = value;
    }
    return mulBytes(mib, std::uint64_t(1) << 20);
}

std::uint64_t addBytes(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t mulBytes(std::uint64_t a, std::uint64_t b)
{
    return a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a ? std::numeric_limits<std::uint64_t>::max()
                                                                         : a * b;
}

std::uint64_t pictureBytes(std::uint64_t width, std::uint64_t height, unsigned bytesPerPixel)
{
    const std::uint64_t row = mulBytes(width, bytesPerPixel);
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: 5 pixels of 3 bytes
    // make 15, padded to 16.
    return mulBytes(addBytes(row, 3) & ~std::uint64_t(3), height);
}

std::uint64_t checkMemory(std::uint64_t bytes, const char* format)
{
    const std::uint64_t budget = memoryBudget();
    if (bytes <= budget)
        return budget;
    constexpr std::uint64_t mib = std::uint64_t(1) << 20;
    // Rounded up, so one byte over 1024 MiB is reported as 1025, not as the limit itself.
    const std::uint64_t needed = bytes / mib + (bytes % mib != 0);
    throw ImagingError(QStringLiteral("Reading the %1 picture needs %2 MB of memory, more than the %3 MB allowed "
                                      "(ORVANE_MAX_MEMORY_MB sets the limit).")
                           .arg(QLatin1String(format))
                           .arg(needed)
                           .arg(budget / mib));
}

std::size_t checkedMul(std::size_t a, std::size_t b)
{
    // Dividing the maximum detects overflow before it happens; the zero test keeps the division
    // defined.
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a)
        throw ImagingError(QStringLiteral("The picture is too large."));
    return a * b;
}

std::size_t checkedAdd(std::size_t a, std::size_t b)
{
    if (b > std::numeric_limits<std::size_t>::max() - a)
        throw ImagingError(QStringLiteral("The picture is too large."));
    return a + b;
}

} // namespace imaging
