/*
 * Makes text harmless to print on a terminal by replacing control characters, backslashes and
 * undecodable file name bytes with backslash escapes. A first pass looks for such characters and
 * returns ordinary text unchanged; otherwise a second pass builds the escaped copy one code point
 * at a time.
 */
#include "ConsoleText.h"

#include "imaging/FileSystem.h"

#include <QList>

namespace orvane::cli {

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}


} // namespace

QString EscapedForTerminal(const QString& text)
{
    bool plain = true;
    for (QChar c : text)
        if (isControl(c.unicode()) || c == QLatin1Char('\\') || imaging::rawByteOf(c.unicode()) >= 0)
            plain = false;
    if (plain)
        return text;

    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // For example, the byte 0xE9 is written \351. This comes first because such a unit is no
        // real character.
        if (const int byte = imaging::rawByteOf(c); byte >= 0) {
            // A byte of a file name that is not UTF-8 (imaging::decodePath).
            out += QStringLiteral("\\%1").arg(byte, 3, 8, QLatin1Char('0'));
            continue;
        }
        // A proper pair is joined so that it is copied as one character.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        // Each continue here moves on to the next character of the text.
        switch (c) {
        case '\\': out += QLatin1String("\\\\"); continue;
        case '\a': out += QLatin1String("\\a"); continue;
        case '\b': out += QLatin1String("\\b"); continue;
        case '\t': out += QLatin1String("\\t"); continue;
        case '\n': out += QLatin1String("\\n"); continue;
        case '\v': out += QLatin1String("\\v"); continue;
        case '\f': out += QLatin1String("\\f"); continue;
        case '\r': out += QLatin1String("\\r"); continue;
        default: break;
        }
        if (!isControl(c)) {
            out += QString::fromUcs4(&c, 1);
            continue;
        }
        // The bytes the character has in UTF-8, each as three octal digits.
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        // U+009B, for example, is C2 9B in UTF-8 and becomes \302\233.
        for (char b : bytes)
            out += QStringLiteral("\\%1").arg(uint(uchar(b)), 3, 8, QLatin1Char('0'));
    }
    return out;
}

} // namespace orvane::cli
