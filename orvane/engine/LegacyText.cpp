/*
 * Turns the raw bytes of text files into strings: splitLines cuts the text, and decodeLegacyLine
 * tries a line as UTF-8 before falling back to a Windows-1252 table.
 */
#include "LegacyText.h"

#include <QStringDecoder>

namespace orvane {

QString decodeWindows1252(const QByteArray& bytes)
{
    // 0x80..0x9F are the only bytes where Windows-1252 differs from Latin-1.
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    };
    // Every byte becomes exactly one UTF-16 unit, so the length is known beforehand. Byte 0x80
    // takes high[0], U+20AC.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *p++ = (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

QString decodeLegacyLine(const QByteArray& line, bool* isUtf8)
{
    // Stateless makes a sequence cut off at the end of the line count as an error instead of
    // waiting for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(line);
    const bool valid = !utf8.hasError();
    if (isUtf8)
        *isUtf8 = valid;
    return valid ? text : decodeWindows1252(line);
}

QList<QByteArray> splitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    const qsizetype n = text.size();
    qsizetype begin = 0;
    while (begin < n) {
        qsizetype end = begin;
        while (end < n && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.append(text.mid(begin, end - begin));
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
        if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n')
            ++end;
        begin = end + 1;
    }
    return lines;
}

} // namespace orvane
