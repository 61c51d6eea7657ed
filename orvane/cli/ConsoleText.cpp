#include "ConsoleText.h"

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
        if (isControl(c.unicode()) || c == QLatin1Char('\\'))
            plain = false;
    if (plain)
        return text;

    QString out;
    out.reserve(text.size() + 8);
    for (const uint u : text.toUcs4()) {
        const char32_t c = u;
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
        for (char b : bytes)
            out += QStringLiteral("\\%1").arg(uint(uchar(b)), 3, 8, QLatin1Char('0'));
    }
    return out;
}

} // namespace orvane::cli
