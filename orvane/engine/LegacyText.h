#pragma once
#include <QByteArray>
#include <QString>

namespace orvane {

// Text files of the program (Setup.ini, Log.dat, presets without a
// byte-order mark) were written in the system's 8-bit code page. Valid UTF-8
// is taken as UTF-8; anything else as Windows-1252.
QString decodeLegacyText(const QByteArray& bytes);

// Windows-1252 to Unicode, byte by byte (undefined bytes map to U+FFFD).
QString decodeWindows1252(const QByteArray& bytes);

} // namespace orvane
