#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <stdexcept>

class QClipboard;

namespace lumifix {

// A clipboard step that failed; the message is for the user.
class ClipboardError : public std::runtime_error {
public:
    explicit ClipboardError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The private format that carries the alpha channel beside the standard
// image: a 32-bit little-endian pixel count N, then N alpha bytes, rows top
// to bottom. The name is what other programs and other runs look for.
QString AlphaClipboardFormat();

// The private block for a picture, and the alpha bytes read back from one
// for a picture of pixelCount pixels. A block whose count differs, or that is
// shorter than its count, is refused with the error Paste reports.
QByteArray alphaBlockOf(const QImage& picture);
QByteArray alphaBytesOf(const QByteArray& block, quint64 pixelCount);

// Puts the picture on the clipboard: the standard image (opaque, as other
// programs show it) and the private alpha block.
void CopyBitmap32ToClipboard(const QImage& picture, QClipboard* clipboard = nullptr);

// When the clipboard holds an image, replaces dest by it, with the alpha of
// the private block when there is one, else with the alpha the image brings
// (another program's picture with transparency keeps it). Without an image
// dest stays as it is and the result is false.
bool PasteBitmap32FromClipboard(QImage& dest, QClipboard* clipboard = nullptr);

} // namespace lumifix
