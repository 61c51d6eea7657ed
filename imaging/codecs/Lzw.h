#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace imaging::codecs {

// The LZW code stream that TIFF (compression 5) and PDF's LZWDecode
// (EarlyChange 1) read: 9- to 12-bit codes packed most significant bit first,
// a clear code first and whenever the string table is full, the end code
// last, each width change one code early.
//
// One encoder keeps its string table between calls, so a writer that encodes
// many strips pays for the table once. Strings of two bytes are found in a
// direct table, longer ones in a hashed one: a byte costs one probe, where a
// linked list of children walks up to 256 entries after a short string.
class LzwEncoder {
public:
    LzwEncoder();

    // Appends the code stream of data[0, size) to out.
    void append(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

private:
    static constexpr int kHashBits = 14;
    void clearTable();
    std::vector<std::uint32_t> m_table;
    // The strings of two bytes, by their bytes: every string after an
    // emitted code starts as one of them.
    std::vector<std::uint16_t> m_pairs;
    std::vector<std::uint16_t> m_pairsUsed;
    std::unique_ptr<std::uint8_t[]> m_scratch;
    std::size_t m_scratchSize = 0;
};

// Horizontal differencing (TIFF predictor 2) of one row of 8-bit samples,
// `stride` samples a pixel: each sample less the same sample of the pixel
// before it, modulo 256; the first pixel stays.
void horizontalDifference(const std::uint8_t* row, std::size_t bytes, int stride, std::uint8_t* out);

} // namespace imaging::codecs
