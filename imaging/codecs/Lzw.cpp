#include "Lzw.h"

#include <algorithm>
#include <cstring>

namespace imaging::codecs {

namespace {

constexpr unsigned kClear = 256, kEnd = 257, kFirst = 258;
// The decoder is one entry behind the encoder; at this many entries both
// start again, before a 13-bit code would be needed.
constexpr unsigned kFull = 4094;
// A slot holds (prefix code << 8 | byte) << 12 | code; no key reaches this.
constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

} // namespace

LzwEncoder::LzwEncoder() : m_table(std::size_t(1) << kHashBits, kEmpty), m_pairs(65536, 0)
{
    m_pairsUsed.reserve(kFull);
}

void LzwEncoder::clearTable()
{
    std::fill(m_table.begin(), m_table.end(), kEmpty);
    for (std::uint16_t i : m_pairsUsed)
        m_pairs[i] = 0;
    m_pairsUsed.clear();
}

void LzwEncoder::append(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out)
{
    // Room for the worst case up front: one 12-bit code per byte, the clear
    // codes, the first clear and the end code, and the last partial byte.
    // The codes go to scratch first: growing `out` by that much would fill
    // it with zeros only to overwrite them.
    const std::size_t bound = (size + size / (kFull - kFirst) + 4) * 3 / 2 + 8;
    if (m_scratchSize < bound) {
        m_scratch.reset(new std::uint8_t[bound]);
        m_scratchSize = bound;
    }
    std::uint8_t* op = m_scratch.get();

    std::uint64_t acc = 0;
    int bits = 0;
    auto put = [&](unsigned code, int width) {
        acc = (acc << width) | code;
        bits += width;
        if (bits >= 32) {
            bits -= 32;
            const auto v = std::uint32_t(acc >> bits);
            op[0] = std::uint8_t(v >> 24);
            op[1] = std::uint8_t(v >> 16);
            op[2] = std::uint8_t(v >> 8);
            op[3] = std::uint8_t(v);
            op += 4;
        }
    };

    constexpr std::uint32_t mask = (1u << kHashBits) - 1;
    std::uint32_t* table = m_table.data();
    std::uint16_t* pairs = m_pairs.data();
    clearTable();
    unsigned next = kFirst;
    int width = 9;
    put(kClear, width);
    if (size > 0) {
        unsigned ent = data[0];
        // After a string's code is out, the next string starts with the byte
        // that did not fit.
        auto emit = [&](unsigned c) {
            put(ent, width);
            ent = c;
            if (++next == kFull) {
                put(kClear, width);
                clearTable();
                next = kFirst;
                width = 9;
            } else if (next == (1u << width)) {
                ++width;
            }
        };
        for (std::size_t i = 1; i < size; ++i) {
            const unsigned c = data[i];
            const std::uint32_t key = (ent << 8) | c;
            if (ent < 256) {
                if (const unsigned code = pairs[key]) {
                    ent = code;
                    continue;
                }
                pairs[key] = std::uint16_t(next);
                m_pairsUsed.push_back(std::uint16_t(key));
                emit(c);
                continue;
            }
            std::uint32_t h = (key * 0x9E3779B1u) >> (32 - kHashBits);
            std::uint32_t slot;
            while ((slot = table[h]) != kEmpty && (slot >> 12) != key)
                h = (h + 1) & mask;
            if (slot != kEmpty) {
                ent = slot & 0xFFFu;
                continue;
            }
            table[h] = (key << 12) | next;
            emit(c);
        }
        put(ent, width);
        // The decoder adds an entry for this last code too before it reads
        // the end code, and may widen for it.
        if (++next == kFull) {
            put(kClear, width);
            width = 9;
        } else if (next == (1u << width)) {
            ++width;
        }
    }
    put(kEnd, width);
    while (bits >= 8) {
        bits -= 8;
        *op++ = std::uint8_t(acc >> bits);
    }
    if (bits > 0)
        *op++ = std::uint8_t(acc << (8 - bits));
    out.insert(out.end(), m_scratch.get(), op);
}

void horizontalDifference(const std::uint8_t* row, std::size_t bytes, int stride, std::uint8_t* out)
{
    const std::size_t first = std::min(bytes, std::size_t(stride));
    std::memcpy(out, row, first);
    for (std::size_t i = first; i < bytes; ++i)
        out[i] = std::uint8_t(row[i] - row[i - std::size_t(stride)]);
}

} // namespace imaging::codecs
