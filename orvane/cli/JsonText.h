#pragma once
#include <QString>
#include <QStringList>

namespace orvane::cli {

// A JSON string literal, quotes included. Every text is valid JSON however odd
// the name: quotes, backslashes and control characters are escaped as JSON
// escapes them, and a lone surrogate (U+DC80..U+DCFF stands for a byte of a
// file name that is not UTF-8) is written as its \uXXXX escape, which JSON
// parsers read back as that code unit. Everything else is written as it is.
QString JsonString(const QString& text);

// One JSON object on one line, its members in the order they are added.
class JsonObject {
public:
    JsonObject& add(const char* key, const QString& text);
    JsonObject& add(const char* key, qint64 number);
    JsonObject& add(const char* key, int number) { return add(key, qint64(number)); }
    JsonObject& add(const char* key, const QStringList& texts);
    // A text member that is null when the text is empty.
    JsonObject& addOrNull(const char* key, const QString& text);
    JsonObject& addNull(const char* key);
    QString text() const { return QLatin1Char('{') + m_members + QLatin1Char('}'); }

private:
    void key(const char* name);
    QString m_members;
};

} // namespace orvane::cli
