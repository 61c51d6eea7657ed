#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace orvane {

// Text files of the program without a byte-order mark (Setup.ini, Log.dat,
// presets) come from a time when they were written in the system's 8-bit
// code page, and from today's UTF-8 systems, often mixed in one file. Each
// line is decoded on its own: valid UTF-8 as UTF-8, anything else as
// Windows-1252; *isUtf8 says which it was.
QString decodeLegacyLine(const QByteArray& line, bool* isUtf8 = nullptr);

// The lines of a text; CR LF, a lone CR and a lone LF each end a line (not
// included), and a final line end starts no further line.
QList<QByteArray> splitLines(const QByteArray& text);

// Windows-1252 to Unicode, byte by byte (undefined bytes map to U+FFFD).
QString decodeWindows1252(const QByteArray& bytes);

} // namespace orvane
