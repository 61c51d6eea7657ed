#pragma once
#include "imaging/Metadata.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>
#include <vector>

namespace orvane {

// One macro of the watermark text and its item in the macro menu.
struct WatermarkMacro {
    const char* macro;    // as typed, case-sensitive
    int tag;              // the menu item's tag
    const char* item;     // the menu item's name
    const char* caption;  // the menu item's text
};

// The macros in the order they are replaced.
const std::vector<WatermarkMacro>& watermarkMacros();

// An EXIF number in the general form with up to 15 significant digits and
// the locale's decimal separator; a missing number is 0.
QString formatExifNumber(std::optional<double> value, const QLocale& locale);

// Changes the case of the letters a-z / A-Z only; every other character
// stays as it is.
QString asciiUpper(const QString& text);
QString asciiLower(const QString& text);

// Replaces the first occurrence of each macro, in the order of the table,
// each search running over the text as the previous replacements left it.
QString expandWatermarkMacros(const QString& text, const QString& sourcePath, const imaging::ExifValues& exif,
                              const QDateTime& now, const QLocale& locale);

// The same with the current date and time, the system's regional formats and
// the EXIF values of the picture's metadata.
QString expandWatermarkMacros(const QString& text, const QString& sourcePath, const imaging::Metadata& metadata);

} // namespace orvane
