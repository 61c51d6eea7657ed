#pragma once
#include <QLocale>
#include <QString>

namespace orvane {

// The system's long time format without a time-zone part. Desktop "long
// time" means hours, minutes and seconds; Qt's long format also names the
// zone, which does not belong in a log line or a watermark.
QString LongTimeFormat(const QLocale& locale);

} // namespace orvane
