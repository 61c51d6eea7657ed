#include "AlphaClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>

namespace lumifix {

namespace {

const char* const countMismatch =
    "Alpha count does not match Bitmap pixel count, PasteBitmap32FromClipboard(const Dest: TBitmap32);";

QClipboard* clipboardOr(QClipboard* clipboard)
{
    if (clipboard)
        return clipboard;
    QClipboard* c = QGuiApplication::clipboard();
    if (!c)
        throw ClipboardError(QStringLiteral("The clipboard cannot be opened."));
    return c;
}

} // namespace

QString AlphaClipboardFormat()
{
    // Windows registers the private format under this name; Qt spells such a
    // format this way on every platform, and X11 uses it as the target name.
    static const QString format = QStringLiteral("application/x-qt-windows-mime;value=\"Veltrane\"");
    return format;
}

QByteArray alphaBlockOf(const QImage& picture)
{
    const QImage src = picture.format() == QImage::Format_ARGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    const quint64 n = quint64(src.width()) * quint64(src.height());
    if (n > 0xFFFFFFFFull)
        throw ClipboardError(QStringLiteral("The picture is too large for the clipboard."));
    QByteArray block;
    block.resize(qsizetype(4 + n));
    auto* out = reinterpret_cast<unsigned char*>(block.data());
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>((n >> (8 * i)) & 0xFF);
    unsigned char* alpha = out + 4;
    for (int y = 0; y < src.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x)
            *alpha++ = static_cast<unsigned char>(qAlpha(line[x]));
    }
    return block;
}

QByteArray alphaBytesOf(const QByteArray& block, quint64 pixelCount)
{
    if (block.size() < 4)
        throw ClipboardError(QString::fromLatin1(countMismatch));
    const auto* p = reinterpret_cast<const unsigned char*>(block.constData());
    const quint64 n = quint64(p[0]) | (quint64(p[1]) << 8) | (quint64(p[2]) << 16) | (quint64(p[3]) << 24);
    // A block that claims more bytes than it holds is refused like a wrong
    // count: reading on would run past its end.
    if (n != pixelCount || quint64(block.size()) - 4 < n)
        throw ClipboardError(QString::fromLatin1(countMismatch));
    return block.mid(4, qsizetype(n));
}

void CopyBitmap32ToClipboard(const QImage& picture, QClipboard* clipboard)
{
    QClipboard* c = clipboardOr(clipboard);
    const QImage src = picture.format() == QImage::Format_ARGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    auto* data = new QMimeData;
    // The standard image is opaque; alpha travels only in the private block.
    // Setting the alpha bytes ourselves keeps the colours of transparent
    // pixels, which a conversion through premultiplied alpha would lose.
    QImage opaque = src.copy();
    for (int y = 0; y < opaque.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(opaque.scanLine(y));
        for (int x = 0; x < opaque.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    opaque.reinterpretAsFormat(QImage::Format_RGB32);
    data->setImageData(opaque);
    data->setData(AlphaClipboardFormat(), alphaBlockOf(src));
    c->setMimeData(data, QClipboard::Clipboard);
    // The clipboard gives no error code; a clipboard that did not take our
    // data is the failure we can see.
    const QMimeData* now = c->mimeData(QClipboard::Clipboard);
    if (!now || !now->hasFormat(AlphaClipboardFormat()))
        throw ClipboardError(QStringLiteral("The picture could not be put on the clipboard."));
}

bool PasteBitmap32FromClipboard(QImage& dest, QClipboard* clipboard)
{
    QClipboard* c = clipboardOr(clipboard);
    const QMimeData* data = c->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasImage())
        return false;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        throw ClipboardError(QStringLiteral("The picture on the clipboard cannot be read."));
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    if (data->hasFormat(AlphaClipboardFormat())) {
        // With the private block only the block's alpha counts.
        const QByteArray alpha =
            alphaBytesOf(data->data(AlphaClipboardFormat()), quint64(result.width()) * quint64(result.height()));
        const auto* a = reinterpret_cast<const unsigned char*>(alpha.constData());
        for (int y = 0; y < result.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < result.width(); ++x, ++a)
                line[x] = (line[x] & 0x00FFFFFFu) | (QRgb(*a) << 24);
        }
    }
    dest = result;
    return true;
}

} // namespace lumifix
