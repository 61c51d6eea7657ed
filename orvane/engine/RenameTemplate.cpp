/*
 * Builds an output file name from a template, the source name, a running number and the time. The
 * replacements run in a fixed order: file name, extension, number, then date and time macros, each
 * working on the text the last one left. The source extension is added at the end and the result
 * is stripped of path characters. For "photo.jpg", number 7 and "{filename}_##" the result is
 * "photo_07.jpg".
 */
#include "RenameTemplate.h"

#include <array>
#include <cstdlib>

namespace orvane {

namespace {

QString twoDigits(int v)
{
    // The remainder cuts a year to its last two digits: 2024 gives "24", and 5 gives "05".
    return QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0'));
}

QString fourDigits(int v)
{
    return QStringLiteral("%1").arg(v, 4, 10, QLatin1Char('0'));
}

// The separator inside these macros is always "_", whatever the regional
// settings say, and "{DATE:YY_MM_DD}" is day first despite its name: existing
// templates keep producing the names their users already have.
struct DateTimeMacro {
    const char* macro;
    QString (*text)(const QDateTime& now);
};

// The closing brace is part of each macro, so "{TIME:hh_mm}" does not match inside
// "{TIME:hh_mm_ss}" and the order of the entries does not matter.
const std::array<DateTimeMacro, 8> dateTimeMacros = {{
    {"{DATE:YY_MM_DD}",
     [](const QDateTime& t) {
         return twoDigits(t.date().day()) + u'_' + twoDigits(t.date().month()) + u'_' + twoDigits(t.date().year());
     }},
    {"{DATE:YYYY_MM_DD}",
     [](const QDateTime& t) {
         // This form ends in "_": 5 March 2024 gives "2024_03_05_".
         return fourDigits(t.date().year()) + u'_' + twoDigits(t.date().month()) + u'_' + twoDigits(t.date().day())
                + u'_';
     }},
    {"{DATE:YYMMDD}",
     [](const QDateTime& t) {
         return twoDigits(t.date().year()) + twoDigits(t.date().month()) + twoDigits(t.date().day());
     }},
    {"{DATE:YYYYMMDD}",
     [](const QDateTime& t) {
         return fourDigits(t.date().year()) + twoDigits(t.date().month()) + twoDigits(t.date().day());
     }},
    {"{TIME:hh_mm}",
     [](const QDateTime& t) { return twoDigits(t.time().hour()) + u'_' + twoDigits(t.time().minute()); }},
    {"{TIME:hh_mm_ss}",
     [](const QDateTime& t) {
         return twoDigits(t.time().hour()) + u'_' + twoDigits(t.time().minute()) + u'_' + twoDigits(t.time().second());
     }},
    {"{TIME:hhmm}", [](const QDateTime& t) { return twoDigits(t.time().hour()) + twoDigits(t.time().minute()); }},
    {"{TIME:hhmmss}",
     [](const QDateTime& t) {
         return twoDigits(t.time().hour()) + twoDigits(t.time().minute()) + twoDigits(t.time().second());
     }},
}};

// At least `width` digits, filled with leading zeros; never cut.
QString paddedNumber(int number, int width)
{
    // Widened before taking the magnitude, since the lowest int has no positive counterpart. The
    // sign comes on top of the width: -5 at width 3 is "-005".
    const qint64 magnitude = std::llabs(qint64(number));
    QString digits = QString::number(magnitude).rightJustified(width, QLatin1Char('0'));
    return number < 0 ? u'-' + digits : digits;
}

// The expanded name must stay a name inside the output folder.
QString plainFileName(QString name)
{
    name.replace(u'/', u'_').replace(u'\\', u'_').replace(QChar(u'\0'), u'_');
    // These two names mean folders, so their dots become "_" as well.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.fill(u'_');
    return name;
}

} // namespace

QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement)
{
    // An empty pattern is found at any position without moving forward, so the loop below would
    // not end.
    if (pattern.isEmpty())
        return text;
    qsizetype found = text.indexOf(pattern, 0, Qt::CaseSensitive);
    if (found < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (found >= 0) {
        out += QStringView(text).mid(from, found - from);
        out += replacement;
        // The search goes on behind the match in the original text, so a replacement that contains
        // the pattern is not expanded again.
        from = found + pattern.size();
        found = text.indexOf(pattern, from, Qt::CaseSensitive);
    }
    out += QStringView(text).mid(from);
    return out;
}

QString ExpandRenameTemplate(const QString& templ, const QString& sourceFileName, int number)
{
    return ExpandRenameTemplate(templ, sourceFileName, number, [] { return QDateTime::currentDateTime(); });
}

QString ExpandRenameTemplate(const QString& templ, const QString& sourceFileName, int number,
                             const RenameClock& clock)
{
    if (templ.isEmpty())
        return sourceFileName;

    // Only the last dot counts: "a.b.jpg" splits into "a.b" and ".jpg".
    const qsizetype dot = sourceFileName.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : sourceFileName.mid(dot);
    const QString base = dot < 0 ? sourceFileName : sourceFileName.left(dot);

    // Each step sees what the steps before it brought in: a "#" or a macro
    // inside the file name takes part like one typed into the template.
    QString text = templ;
    if (text.contains(QLatin1String("{filename}")))
        text = ReplaceAll(text, QStringLiteral("{filename}"), base);
    if (text.contains(QLatin1String("{ext}")))
        text = ReplaceAll(text, QStringLiteral("{ext}"), ext.mid(1));

    const qsizetype hash = text.indexOf(u'#');
    if (hash >= 0) {
        qsizetype end = hash;
        while (end < text.size() && text[end] == u'#')
            ++end;
        const int width = int(end - hash);
        // The first run sets the width for the whole text. With number 7, "##_###" becomes
        // "07_07#", and a later single "#" would stay as it is.
        text = ReplaceAll(text, QString(width, u'#'), paddedNumber(number, width));
    }

    for (const DateTimeMacro& m : dateTimeMacros) {
        const QString macro = QLatin1String(m.macro);
        // The clock is asked only when a macro is present, once for each different macro found.
        if (text.contains(macro))
            text = ReplaceAll(text, macro, m.text(clock()));
    }

    // The extension is added even if the template used {ext}: "{filename}_{ext}" turns "a.jpg"
    // into "a_jpg.jpg". Cleaning comes last so that it also covers separators typed into the
    // template.
    return plainFileName(text + ext);
}

} // namespace orvane
