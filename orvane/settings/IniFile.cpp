/*
 * Holds an INI document as a plain list of lines and works out what a line means each time it is
 * looked at, so no index has to be kept in step with the text. Loading replaces the list, lookups
 * scan it from the top, and writes change one line or add new ones in memory; only save touches
 * the disk. Lines that are neither header nor key stay in the list, which is how comments and
 * foreign content survive a load, a change and a save.
 */
#include "IniFile.h"

#include "imaging/FileSystem.h"
#include "orvane/engine/LegacyText.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <limits>
#include <stdexcept>

namespace orvane {

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7F;
}

QString stripBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlankOrControl(s[b]))
        ++b;
    while (e > b && isBlankOrControl(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

} // namespace

void IniFile::load(const QString& path)
{
    m_lines.clear();
    // Only a missing file counts as an empty document. A failure to read leaves this method as an
    // exception, and the lines of an earlier load are gone by then.
    if (imaging::pathStatus(path).kind == imaging::EntryKind::Missing)  // a broken link too
        return;
    // Far beyond any settings file; a bound keeps a wrong path from filling memory.
    constexpr qint64 maxBytes = qint64(64) << 20;
    loadFromBytes(imaging::readWholeFile(path, maxBytes));
}

void IniFile::loadFromBytes(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QStringDecoder(QStringDecoder::Utf8)(bytes.mid(3));
    } else {
        m_lines.clear();
        // Without a mark the encoding is chosen line by line, so a file with mixed lines still
        // loads. Only a line that was not UTF-8 gets stored bytes; an empty stored tells toBytes
        // to encode the text.
        for (const QByteArray& raw : splitLines(bytes)) {
            bool utf8 = true;
            Line line{decodeLegacyLine(raw, &utf8), {}};
            if (!utf8)
                line.stored = raw;
            m_lines.push_back(std::move(line));
        }
        return;
    }
    loadFromText(text);
}

void IniFile::loadFromText(const QString& text)
{
    m_lines.clear();
    for (const QByteArray& raw : splitLines(text.toUtf8()))
        m_lines.push_back({QString::fromUtf8(raw), {}});
}

IniFile::Parsed IniFile::parse(const QString& rawLine) const
{
    Parsed p;
    const QString line = stripBlanks(rawLine);
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
        return p;
    // Tested before the "=", so "[a=b]" is a section. A header followed by anything but blanks,
    // such as "[a] ;x", is not one.
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
        p.isSection = true;
        p.name = stripBlanks(line.mid(1, line.size() - 2));
        return p;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return p;
    p.isKey = true;
    p.name = stripBlanks(line.left(eq));
    // The whole line was stripped above, so Keep saves only the blanks right after the "=": "Size
    // = 5 " gives " 5" under Keep and "5" under Strip. Further "=" signs belong to the value.
    p.value = line.mid(eq + 1);
    if (m_blanks == ValueBlanks::Strip)
        p.value = stripBlanks(p.value);
    return p;
}

int IniFile::findKey(const QString& section, const QString& key, int* sectionEnd) const
{
    bool inSection = false;
    int found = -1;
    if (sectionEnd)
        *sectionEnd = -1;
    // The scan goes on after a match, since sectionEnd may still move. Sections of the same name
    // count as one: a repeated header moves nothing, but the keys under it do. For the lines
    // "[A]", "x=1", "", "[B]" and section A, sectionEnd is 2, in front of the empty line.
    for (int i = 0; i < int(m_lines.size()); ++i) {
        const Parsed p = parse(m_lines[std::size_t(i)].text);
        if (p.isSection) {
            inSection = p.name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection && sectionEnd && *sectionEnd < 0)
                *sectionEnd = i + 1;
            continue;
        }
        if (!inSection || !p.isKey)
            continue;
        if (sectionEnd)
            *sectionEnd = i + 1;
        // The first of duplicate keys wins, for reading and writing alike.
        if (found < 0 && p.name.compare(key, Qt::CaseInsensitive) == 0)
            found = i;
    }
    return found;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const int i = findKey(section, key, nullptr);
    if (i < 0)
        return std::nullopt;
    return parse(m_lines[std::size_t(i)].text).value;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    return value(section, key).value_or(def);
}

std::optional<int> IniFile::parseInteger(const QString& text)
{
    const QString t = stripBlanks(text);
    bool ok = false;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || t.startsWith(QLatin1Char('$'))) {
        const QString digits = t.mid(t.startsWith(QLatin1Char('$')) ? 1 : 2);
        if (digits.isEmpty() || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
            return std::nullopt;
        const qulonglong v = digits.toULongLong(&ok, 16);
        // More than eight digits pass only with leading zeros; "$FFFFFFFF" passes and becomes -1.
        if (!ok || v > 0xFFFFFFFFull)
            return std::nullopt;
        return int(quint32(v));  // eight hex digits are a 32-bit pattern, as colour values are written
    }
    if (t.startsWith(QLatin1Char('+')))
        return std::nullopt;
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    return parseInteger(*v).value_or(def);
}

// Any non-zero number is true. Words such as "true" do not parse and give the default.
bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    // One value is one line: a line break inside it would cut the file.
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString line = key + QLatin1Char('=') + flat;
    int sectionEnd = -1;
    const int i = findKey(section, key, &sectionEnd);
    if (i >= 0) {
        Line& existing = m_lines[std::size_t(i)];
        // Comparing parsed values lets an unchanged line keep its spacing and stored bytes. A
        // replaced line must have stored empty, or toBytes would write the old bytes instead of
        // the new text.
        if (parse(existing.text).value != flat)
            existing = {line, {}};
        return;
    }
    if (sectionEnd < 0) {
        // A new section goes at the end, separated from what is there by an empty line.
        if (!m_lines.empty() && !stripBlanks(m_lines.back().text).isEmpty())
            m_lines.push_back({});
        m_lines.push_back({QLatin1Char('[') + section + QLatin1Char(']'), {}});
        m_lines.push_back({line, {}});
        // This empty line stays behind the section: the next key goes in at sectionEnd, right
        // after the last key.
        m_lines.push_back({});
        return;
    }
    m_lines.insert(m_lines.begin() + sectionEnd, Line{line, {}});
}

void IniFile::writeInteger(const QString& section, const QString& key, long long value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString IniFile::toText() const
{
    QString text;
    for (const Line& l : m_lines)
        text += l.text + QLatin1String("\r\n");
    return text;
}

QByteArray IniFile::toBytes(Encoding encoding) const
{
    if (encoding == Encoding::Utf16LE) {
        QStringEncoder enc(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE", 2) + QByteArray(enc(toText()));
    }
    QByteArray bytes;
    // Lines with stored bytes go out as they were read, so the result can mix encodings, which
    // loadFromBytes again tells apart line by line. The UTF-16 form has one encoding throughout
    // and uses the text alone.
    for (const Line& l : m_lines)
        bytes += (l.stored.isEmpty() ? l.text.toUtf8() : l.stored) + "\r\n";
    return bytes;
}

void IniFile::save(const QString& path, Encoding encoding) const
{
    // Setup.ini and the presets are the user's own files: a link kept there
    // stays a link, and the file it leads to gets the new text.
    imaging::writeFileAtomically(path, toBytes(encoding), imaging::LinkAtDestination::ReplaceItsTarget);
}

} // namespace orvane
