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
// The memory budget: what reading one picture may hold at once, the decoded
// picture together with every buffer its reader keeps beside it (coefficient
// buffers, strips, tiles, planes, scratch). 1 GiB unless the environment
// variable ORVANE_MAX_MEMORY_MB gives another number of MiB; it is read at
// each call, so a change applies to the next picture.
std::uint64_t memoryBudget();
// The bytes of a w x h picture with the given bytes per pixel, rows padded to
// 32 bits as QImage keeps them. Saturates instead of overflowing.
std::uint64_t pictureBytes(std::uint64_t width, std::uint64_t height, unsigned bytesPerPixel);
// Throws ImagingError before anything is allocated when reading needs more
// than the budget; `bytes` is the reader's whole need (picture and buffers).
// Returns the budget it checked against.
std::uint64_t checkMemory(std::uint64_t bytes, const char* format);
// Saturating sum and product for those estimates.
std::uint64_t addBytes(std::uint64_t a, std::uint64_t b);
std::uint64_t mulBytes(std::uint64_t a, std::uint64_t b);

// a * b, or throws on overflow of size_t.
std::size_t checkedMul(std::size_t a, std::size_t b);
std::size_t checkedAdd(std::size_t a, std::size_t b);

} // namespace imaging
