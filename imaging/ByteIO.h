/*
 * Gives codecs bounds-checked reading from a file in memory and appending to an output buffer. A
 * ByteReader walks a Span with one position: the typed reads go through take, which calls need
 * before it touches or consumes anything, and a shortfall ends in an ImagingError naming the
 * format. A ByteWriter builds its multi-byte values from u8 and can patch earlier positions.
 * Neither class owns its bytes, so the input and the output array must outlive them.
 */
#pragma once
#include "ImagingError.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace imaging {

// A read-only view of a whole file in memory.
struct Span {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// Bounds-checked reading of a Span for the hand-written codecs: every read
// past the end raises a clear "truncated" error instead of touching memory.
class ByteReader {
public:
    // The format name is kept as a pointer and read only when an error is raised, so it must live
    // as long as the reader; a string literal does.
    ByteReader(Span span, const char* format) : m_data(span.data), m_size(span.size), m_format(format) {}

    std::size_t pos() const { return m_pos; }
    std::size_t size() const { return m_size; }
    // Cannot wrap below zero, because seek and need never let m_pos pass m_size.
    std::size_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    const unsigned char* data() const { return m_data; }
    const char* format() const { return m_format; }

    void seek(std::size_t pos)
    {
        // Seeking exactly to the end is allowed; the next read of a byte or more then throws.
        if (pos > m_size)
            truncated();
        m_pos = pos;
    }
    void skip(std::size_t n)
    {
        need(n);
        m_pos += n;
    }
    // Pointer to the next n bytes, which are then consumed.
    const unsigned char* take(std::size_t n)
    {
        // Checked before the position moves, so a failed read leaves the reader where it was.
        need(n);
        const unsigned char* p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    void need(std::size_t n) const
    {
        // Compares with what is left instead of adding n to m_pos, since that sum could overflow
        // for a huge n from a damaged file. With size 10 and position 8, n = 2 passes and n = 3
        // throws.
        if (n > m_size - m_pos)
            truncated();
    }

    std::uint8_t u8() { return *take(1); }
    std::uint16_t u16le() { const auto* p = take(2); return std::uint16_t(p[0] | (p[1] << 8)); }
    std::uint16_t u16be() { const auto* p = take(2); return std::uint16_t((p[0] << 8) | p[1]); }
    std::uint32_t u32le()
    {
        const auto* p = take(4);
        // The bytes are widened to unsigned first; shifting a top byte of 0x80 or more as an int
        // would reach the sign bit.
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
    }
    std::uint32_t u32be()
    {
        const auto* p = take(4);
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
    }
    // Reinterprets the same bits as two's complement: 0xFFFE becomes -2.
    std::int16_t s16le() { return std::int16_t(u16le()); }
    std::int32_t s32le() { return std::int32_t(u32le()); }
    std::int32_t s32be() { return std::int32_t(u32be()); }

    [[noreturn]] void truncated() const
    {
        throw ImagingError(QStringLiteral("The %1 file is truncated or damaged.").arg(QLatin1String(m_format)));
    }
    [[noreturn]] void damaged(const char* what) const
    {
        throw ImagingError(QStringLiteral("The %1 file is damaged (%2).")
                               .arg(QLatin1String(m_format), QLatin1String(what)));
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    const char* m_format;
};

// Appending little- and big-endian values to an output buffer.
class ByteWriter {
public:
    explicit ByteWriter(QByteArray& out) : m_out(out) {}
    void u8(unsigned v) { m_out.append(char(v & 0xFF)); }
    // u8 keeps just the low byte, so bits above 16 are dropped: 0x12345 is written as 45 23.
    void u16le(unsigned v) { u8(v); u8(v >> 8); }
    void u16be(unsigned v) { u8(v >> 8); u8(v); }
    void u32le(std::uint32_t v) { u16le(v & 0xFFFF); u16le(v >> 16); }
    void u32be(std::uint32_t v) { u16be(v >> 16); u16be(v & 0xFFFF); }
    void bytes(const void* p, std::size_t n) { m_out.append(static_cast<const char*>(p), qsizetype(n)); }
    void bytes(const QByteArray& b) { m_out.append(b); }
    void zeros(std::size_t n) { m_out.append(qsizetype(n), '\0'); }
    std::size_t size() const { return std::size_t(m_out.size()); }
    // Writes a little-endian 32-bit value at an earlier position (for sizes known later).
    void patch32le(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_out[qsizetype(at) + i] = char((v >> (8 * i)) & 0xFF);
    }
    void patch32be(std::size_t at, std::uint32_t v)
    {
        // The most significant byte goes first: i = 0 shifts by 24, i = 3 by 0.
        for (int i = 0; i < 4; ++i)
            m_out[qsizetype(at) + i] = char((v >> (8 * (3 - i))) & 0xFF);
    }
    QByteArray& buffer() { return m_out; }

private:
    QByteArray& m_out;
};

} // namespace imaging
