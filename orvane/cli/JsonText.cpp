/*
 * Builds JSON text piece by piece, without a document tree. JsonString escapes one string, and the
 * add methods of JsonObject append finished "name":value members to m_members, which text()
 * finally wraps in braces. Each add returns the object so that calls can be chained. Repeated
 * names are not detected.
 */
#include "JsonText.h"

namespace orvane::cli {

namespace {

void appendEscape(QString& out, char16_t unit)
{
    out += QStringLiteral("\\u%1").arg(uint(unit), 4, 16, QLatin1Char('0'));
}

} // namespace

QString JsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        switch (u) {
        case '"': out += QLatin1String("\\\""); continue;
        case '\\': out += QLatin1String("\\\\"); continue;
        case '\b': out += QLatin1String("\\b"); continue;
        case '\f': out += QLatin1String("\\f"); continue;
        case '\n': out += QLatin1String("\\n"); continue;
        case '\r': out += QLatin1String("\\r"); continue;
        case '\t': out += QLatin1String("\\t"); continue;
        default: break;
        }
        // A complete surrogate pair is copied as it is, and the second half is consumed here;
        // otherwise both halves would be escaped as lone ones below.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
            continue;
        }
        // Control characters (DEL and the C1 set too, which a terminal would
        // obey) and surrogates without their partner.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || QChar::isSurrogate(u)) {
            appendEscape(out, u);
            continue;
        }
        out += text[i];
    }
    out += QLatin1Char('"');
    return out;
}

void JsonObject::key(const char* name)
{
    // An empty m_members means this is the first member, so the comma goes before every later one
    // and none is left at the end.
    if (!m_members.isEmpty())
        m_members += QLatin1Char(',');
    m_members += JsonString(QString::fromLatin1(name)) + QLatin1Char(':');
}

JsonObject& JsonObject::add(const char* name, const QString& text)
{
    key(name);
    m_members += JsonString(text);
    return *this;
}

JsonObject& JsonObject::add(const char* name, qint64 number)
{
    key(name);
    m_members += QString::number(number);
    return *this;
}

JsonObject& JsonObject::add(const char* name, const QStringList& texts)
{
    key(name);
    m_members += QLatin1Char('[');
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            m_members += QLatin1Char(',');
        m_members += JsonString(texts[i]);
    }
    m_members += QLatin1Char(']');
    return *this;
}

// An empty text and an absent one look the same to the reader of the output.
JsonObject& JsonObject::addOrNull(const char* name, const QString& text)
{
    return text.isEmpty() ? addNull(name) : add(name, text);
}

JsonObject& JsonObject::addNull(const char* name)
{
    key(name);
    m_members += QLatin1String("null");
    return *this;
}

} // namespace orvane::cli
