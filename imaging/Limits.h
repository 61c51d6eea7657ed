#pragma once
#include <cstddef>
#include <cstdint>

namespace imaging {

// Upper bounds a reader checks before it allocates anything.
struct Limits {
    static constexpr std::uint64_t maxPixels = std::uint64_t(1) << 28;
    static constexpr std::uint64_t maxHeaderBytes = std::uint64_t(64) << 20;
};

// Throws ImagingError when the size is zero, negative or beyond the limits.
void checkDimensions(std::int64_t width, std::int64_t height, const char* format);
// Throws when a metadata/palette/header block would exceed maxHeaderBytes.
void checkHeaderBytes(std::uint64_t bytes, const char* format);
// a * b, or throws on overflow of size_t.
std::size_t checkedMul(std::size_t a, std::size_t b);
std::size_t checkedAdd(std::size_t a, std::size_t b);

} // namespace imaging
