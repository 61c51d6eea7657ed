/*
 * Removes the zone token from Qt's long time format by copying it character by character, so
 * "h:mm:ss t" becomes "h:mm:ss".
 */
#include "RegionalFormats.h"

namespace orvane {

QString LongTimeFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            // Inside quotes a "t" is literal text and must stay.
            quoted = !quoted;
            out += c;
        } else if (!quoted && c == QLatin1Char('t')) {
            // drop the zone token and the blank before it
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
        } else {
            out += c;
        }
    }
    return out.trimmed();
}

} // namespace orvane
