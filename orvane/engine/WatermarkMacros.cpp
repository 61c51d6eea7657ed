/*
 * Expands the macros of a watermark text into dates, paths and EXIF values. The short overload
 * gathers the current time, the system locale and the picture's EXIF values and hands them to the
 * long one, which makes eight replacements in a fixed order. The case and number functions supply
 * the inserted text. The macro table describes the same macros for callers and is not read during
 * expansion.
 */
#include "WatermarkMacros.h"
#include "RegionalFormats.h"

namespace orvane {

const std::vector<WatermarkMacro>& watermarkMacros()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A new macro needs a row here and its own replaceFirst call in expandWatermarkMacros.
    static const std::vector<WatermarkMacro> table = {
        {"{$DN}", 1, "pmnToday", "The date today"},
        {"{$TN}", 2, "pmnuTimeNow", "The time now"},
        {"{$FU}", 3, "pmnuFilenameU", "FILENAME.EXT"},
        {"{$FL}", 4, "pmnuFilenameL", "filename.ext"},
        {"{$ED}", 5, "EXIFDateTime1", "EXIF DateTime"},
        {"{$EC}", 6, "EXIFCopyright1", "EXIF Copyright"},
        {"{$EX}", 7, "EXIFAperture1", "EXIF Aperture"},
        {"{$ES}", 8, "EXIFShutterSpeed1", "EXIF Shutter Speed"},
    };
    return table;
}

QString formatExifNumber(std::optional<double> value, const QLocale& locale)
{
    QLocale plain = locale;
    // Digit grouping would make 12345.6 read as two numbers in a watermark.
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    // Fifteen digits hide binary rounding: 2.8 gives 2.8 (or 2,8), not 2.7999999999999998.
    return plain.toString(value.value_or(0.0), 'g', 15);
}

namespace {

// Shifts the 26 letters starting at from to those starting at to: for upper case, c is 99 - 97 +
// 65 = 67, which is C.
QString changeAsciiCase(const QString& text, char16_t from, char16_t to)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= from && c.unicode() <= from + 25)
            c = QChar(char16_t(c.unicode() - from + to));
    return out;
}

void replaceFirst(QString& text, const QString& macro, const QString& value)
{
    const qsizetype at = text.indexOf(macro, 0, Qt::CaseSensitive);
    if (at >= 0)
        text.replace(at, macro.size(), value);
}

} // namespace

QString asciiUpper(const QString& text)
{
    return changeAsciiCase(text, u'a', u'A');
}

QString asciiLower(const QString& text)
{
    return changeAsciiCase(text, u'A', u'a');
}

QString expandWatermarkMacros(const QString& text, const QString& sourcePath, const imaging::ExifValues& exif,
                              const QDateTime& now, const QLocale& locale)
{
    QString out = text;
    replaceFirst(out, QStringLiteral("{$DN}"), locale.toString(now.date(), QLocale::ShortFormat));
    replaceFirst(out, QStringLiteral("{$TN}"), locale.toString(now.time(), LongTimeFormat(locale)));
    replaceFirst(out, QStringLiteral("{$FU}"), asciiUpper(sourcePath));
    replaceFirst(out, QStringLiteral("{$FL}"), asciiLower(sourcePath));
    replaceFirst(out, QStringLiteral("{$ED}"), exif.dateTime);
    replaceFirst(out, QStringLiteral("{$EC}"), exif.copyright);
    replaceFirst(out, QStringLiteral("{$EX}"), formatExifNumber(exif.aperture, locale));
    replaceFirst(out, QStringLiteral("{$ES}"), formatExifNumber(exif.shutterSpeed, locale));
    return out;
}

QString expandWatermarkMacros(const QString& text, const QString& sourcePath, const imaging::Metadata& metadata)
{
    // The clock is read once, so date and time belong to the same moment even around midnight.
    return expandWatermarkMacros(text, sourcePath, imaging::readExifValues(metadata), QDateTime::currentDateTime(),
                                 QLocale::system());
}

} // namespace orvane
