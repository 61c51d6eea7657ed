#pragma once
#include <QByteArray>

namespace imaging::pdf {

// The encoders behind the stream filters that PDF and PostScript readers
// decode: each returns the encoded bytes of the whole input.

// RunLengthDecode data, ending with the end-of-data byte 128.
QByteArray runLengthEncode(const QByteArray& data);
// LZWDecode data with the early code-width change (EarlyChange 1), 9 to 12-bit
// codes, starting with a clear code and ending with end-of-data.
QByteArray lzwEncode(const QByteArray& data);
// ASCII85Decode text, lines of at most 75 characters, ending with "~>".
QByteArray ascii85Encode(const QByteArray& data);

enum class FaxScheme { Group4, Group3TwoD };
// CCITT fax data for CCITTFaxDecode with the parameters faxDecodeParms gives.
// rows: height lines of (width + 7) / 8 bytes, most significant bit first,
// a set bit black.
QByteArray faxEncode(const QByteArray& rows, int width, int height, FaxScheme scheme);
// The DecodeParms dictionary matching faxEncode's output.
QByteArray faxDecodeParms(int width, int height, FaxScheme scheme);

} // namespace imaging::pdf
