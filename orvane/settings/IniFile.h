#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace orvane {

// The INI files of the program (Setup.ini, presets), read tolerantly and
// written back without losing what others put there: foreign lines and
// sections stay, keys that exist keep their place, missing keys are appended
// to their section.
class IniFile {
public:
    enum class Encoding { Utf8, Utf16LE };
    // Setup.ini strips blanks around the "=" on both sides; presets keep the
    // blanks that follow it as part of the value.
    enum class ValueBlanks { Strip, Keep };

    explicit IniFile(ValueBlanks blanks = ValueBlanks::Strip) : m_blanks(blanks) {}

    // Reads the file; a missing file leaves an empty document. Throws
    // std::runtime_error when an existing file cannot be read.
    void load(const QString& path);
    // Decodes bytes: UTF-16 LE/BE and UTF-8 by their byte-order marks, else
    // line by line, each line UTF-8 when valid, else Windows-1252. Such a
    // line keeps its bytes: written again as UTF-8 unchanged, it is written
    // as it was read.
    void loadFromBytes(const QByteArray& bytes);
    void loadFromText(const QString& text);

    // The value of the first matching key of the section (both compared
    // without regard to letter case); nullopt when the section or key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // Decimal with an optional minus, or hexadecimal after "0x", "0X" or "$";
    // anything else (or beyond 32 bits) gives the default.
    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;

    // A key that already holds the value is left as it stands, blanks and
    // bytes included; otherwise its line is replaced, or a new one added.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, long long value);
    void writeBool(const QString& section, const QString& key, bool value);

    QString toText() const;  // lines joined with CR LF
    QByteArray toBytes(Encoding encoding) const;
    // Replaces the file safely (imaging::writeFileAtomically); a link under the
    // name stays and its target is replaced. Throws with the reason.
    void save(const QString& path, Encoding encoding) const;

    static std::optional<int> parseInteger(const QString& text);

private:
    struct Parsed {
        bool isSection = false;
        bool isKey = false;
        QString name;   // section name or key name, stripped
        QString value;  // key value
    };
    Parsed parse(const QString& rawLine) const;
    // Index of the first key line of the section, or -1. sectionEnd gets the
    // line after the section's last key (or header) line.
    int findKey(const QString& section, const QString& key, int* sectionEnd) const;

    struct Line {
        QString text;
        QByteArray stored;  // the bytes read, for a line that was not UTF-8
    };

    ValueBlanks m_blanks;
    std::vector<Line> m_lines;
};

} // namespace orvane
