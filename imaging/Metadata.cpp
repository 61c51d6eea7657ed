#include "Metadata.h"

#include <QStringDecoder>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <mutex>

namespace imaging {

namespace {

// Some writers hand over the APP1 payload with its "Exif\0\0" prefix; every
// reader below wants the TIFF structure that follows it.
QByteArray tiffStructure(const QByteArray& exif)
{
    if (exif.startsWith(QByteArrayLiteral("Exif\0\0")))
        return exif.mid(6);
    return exif;
}

// A bounds-checked view of a TIFF-structured block. Every access checks its
// range, so a damaged block yields "not found" instead of a stray read.
class TiffView {
public:
    explicit TiffView(QByteArray& bytes) : m_data(reinterpret_cast<unsigned char*>(bytes.data())), m_size(std::size_t(bytes.size()))
    {
        if (m_size < 8)
            return;
        if (m_data[0] == 'I' && m_data[1] == 'I')
            m_little = true;
        else if (m_data[0] == 'M' && m_data[1] == 'M')
            m_little = false;
        else
            return;
        if (u16(2) != 42)
            return;
        m_valid = true;
    }

    bool valid() const { return m_valid; }
    std::uint32_t firstIfd() const { return u32(4); }

    bool inRange(std::uint64_t offset, std::uint64_t length) const { return offset + length <= m_size; }

    std::uint16_t u16(std::uint64_t at) const
    {
        if (!inRange(at, 2))
            return 0;
        const unsigned char* p = m_data + at;
        return m_little ? std::uint16_t(p[0] | (p[1] << 8)) : std::uint16_t((p[0] << 8) | p[1]);
    }
    std::uint32_t u32(std::uint64_t at) const
    {
        if (!inRange(at, 4))
            return 0;
        const unsigned char* p = m_data + at;
        return m_little ? std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24)
                        : (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
    }
    void put16(std::uint64_t at, std::uint16_t v)
    {
        unsigned char* p = m_data + at;
        p[m_little ? 0 : 1] = std::uint8_t(v & 0xFF);
        p[m_little ? 1 : 0] = std::uint8_t(v >> 8);
    }
    void put32(std::uint64_t at, std::uint32_t v)
    {
        unsigned char* p = m_data + at;
        for (int i = 0; i < 4; ++i)
            p[m_little ? i : 3 - i] = std::uint8_t((v >> (8 * i)) & 0xFF);
    }

    // Offset of the 12-byte entry of a tag in the directory at ifd, or 0.
    std::uint64_t findEntry(std::uint32_t ifd, std::uint16_t tag) const
    {
        if (ifd < 8 || !inRange(ifd, 2))
            return 0;
        const std::uint16_t count = u16(ifd);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t entry = std::uint64_t(ifd) + 2 + 12 * std::uint64_t(i);
            if (!inRange(entry, 12))
                return 0;
            if (u16(entry) == tag)
                return entry;
        }
        return 0;
    }

    // The first value of a RATIONAL entry as a double, or 0.
    double rational(std::uint64_t entry) const
    {
        if (!entry || u16(entry + 2) != 5 || u32(entry + 4) < 1)
            return 0;
        const std::uint32_t at = u32(entry + 8);
        if (!inRange(at, 8))
            return 0;
        const std::uint32_t num = u32(at), den = u32(at + 4);
        return den ? double(num) / double(den) : 0;
    }
    // The first value of a SHORT or LONG entry, or fallback.
    std::uint32_t integer(std::uint64_t entry, std::uint32_t fallback) const
    {
        if (!entry || u32(entry + 4) < 1)
            return fallback;
        switch (u16(entry + 2)) {
        case 3: return u16(entry + 8);
        case 4: return u32(entry + 8);
        default: return fallback;
        }
    }

private:
    unsigned char* m_data;
    std::size_t m_size;
    bool m_little = true;
    bool m_valid = false;
};

constexpr std::uint16_t kExifIfdPointer = 0x8769;
constexpr std::uint16_t kPixelXDimension = 0xA002;
constexpr std::uint16_t kPixelYDimension = 0xA003;
constexpr std::uint16_t kXResolution = 0x011A;
constexpr std::uint16_t kYResolution = 0x011B;
constexpr std::uint16_t kResolutionUnit = 0x0128;
constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kShort = 3;

// Exiv2 reports every oddity of a damaged block on stderr; a batch over
// thousands of camera files must stay quiet.
void muteExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

// A TIFF-structured block parsed by Exiv2; invalidByteOrder when it cannot
// be. Exiv2 may throw on a damaged block.
Exiv2::ByteOrder parseExif(const QByteArray& tiff, Exiv2::ExifData& data)
{
    muteExiv2();
    return Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(tiff.constData()),
                                     std::uint32_t(tiff.size()));
}

QByteArray encodedExif(Exiv2::ByteOrder order, const Exiv2::ExifData& data)
{
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, data);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

QString textOf(const std::string& bytes)
{
    // EXIF text is meant to be ASCII; in practice it is UTF-8 or an 8-bit code page.
    const std::string cut = bytes.substr(0, bytes.find('\0'));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArray::fromStdString(cut));
    if (utf8.hasError())
        text = QString::fromLatin1(cut.data(), qsizetype(cut.size()));
    return text.trimmed();
}

std::optional<double> rationalOf(const Exiv2::Value& value)
{
    if (value.count() < 1)
        return std::nullopt;
    if (const auto* u = dynamic_cast<const Exiv2::URationalValue*>(&value)) {
        const auto& r = u->value_.front();
        if (r.second == 0)
            return std::nullopt;
        return double(r.first) / double(r.second);
    }
    if (const auto* s = dynamic_cast<const Exiv2::RationalValue*>(&value)) {
        const auto& r = s->value_.front();
        if (r.second == 0)
            return std::nullopt;
        return double(r.first) / double(r.second);
    }
    return std::nullopt;
}

} // namespace

ExifValues readExifValues(const Metadata& metadata)
{
    ExifValues values;
    const QByteArray tiff = tiffStructure(metadata.exif);
    if (tiff.size() < 8)
        return values;
    try {
        Exiv2::ExifData data;
        if (parseExif(tiff, data) == Exiv2::invalidByteOrder)
            return values;
        auto find = [&data](std::initializer_list<const char*> keys) -> const Exiv2::Exifdatum* {
            for (const char* key : keys) {
                const auto it = data.findKey(Exiv2::ExifKey(key));
                if (it != data.end() && it->count() > 0)
                    return &*it;
            }
            return nullptr;
        };
        if (const auto* d = find({"Exif.Image.DateTime"}))
            values.dateTime = textOf(d->toString());
        if (const auto* d = find({"Exif.Image.Copyright"}))
            values.copyright = textOf(d->toString());
        // TIFF/EP files may hold these in the first directory instead of the EXIF one.
        if (const auto* d = find({"Exif.Photo.ApertureValue", "Exif.Image.ApertureValue"}))
            values.aperture = rationalOf(d->value());
        if (const auto* d = find({"Exif.Photo.ShutterSpeedValue", "Exif.Image.ShutterSpeedValue"}))
            values.shutterSpeed = rationalOf(d->value());
    } catch (...) {
        // A block Exiv2 cannot make sense of carries no values we can trust.
        return ExifValues();
    }
    return values;
}

QByteArray exifForNewPixels(const QByteArray& exif, int width, int height)
{
    // The two values are patched where they stand: re-encoding the block (as
    // Exiv2 does) would rebuild maker notes and may drop the thumbnail or
    // tags it does not know, and a patch changes nothing else.
    const bool prefixed = exif.startsWith(QByteArrayLiteral("Exif\0\0"));
    QByteArray tiff = prefixed ? exif.mid(6) : exif;
    TiffView view(tiff);
    if (!view.valid() || width <= 0 || height <= 0)
        return exif;
    const std::uint64_t pointer = view.findEntry(view.firstIfd(), kExifIfdPointer);
    const std::uint32_t exifIfd = view.integer(pointer, 0);
    if (!exifIfd)
        return exif;
    bool changed = false;
    for (const auto& [tag, value] : {std::pair{kPixelXDimension, width}, std::pair{kPixelYDimension, height}}) {
        const std::uint64_t entry = view.findEntry(exifIfd, tag);
        if (!entry || view.u32(entry + 4) != 1)
            continue;
        const std::uint16_t type = view.u16(entry + 2);
        if (type != 3 && type != 4)
            continue;
        const std::uint32_t v = std::uint32_t(value);
        if (type == 3 && v <= 0xFFFF) {
            view.put16(entry + 8, std::uint16_t(v));
            view.put16(entry + 10, 0);
        } else {
            // A single value sits in the entry itself, so a SHORT too small
            // for the new size becomes a LONG in place.
            view.put16(entry + 2, 4);
            view.put32(entry + 8, v);
        }
        changed = true;
    }
    if (!changed)
        return exif;
    return prefixed ? QByteArrayLiteral("Exif\0\0") + tiff : tiff;
}

QByteArray exifFromOffsetBlock(const QByteArray& block)
{
    if (block.size() < 4)
        return {};
    const auto* p = reinterpret_cast<const unsigned char*>(block.constData());
    const std::uint32_t offset = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    if (offset > std::uint32_t(block.size() - 4))
        return {};
    const QByteArray tiff = tiffStructure(block.mid(4 + qsizetype(offset)));
    const bool valid = tiff.startsWith(QByteArrayLiteral("II*\0")) || tiff.startsWith(QByteArrayLiteral("MM\0*"));
    return valid ? tiff : QByteArray();
}

int exifOrientation(const QByteArray& exif)
{
    QByteArray tiff = tiffStructure(exif);
    TiffView view(tiff);
    if (!view.valid())
        return 1;
    const std::uint32_t value = view.integer(view.findEntry(view.firstIfd(), kOrientation), 1);
    return value >= 1 && value <= 8 ? int(value) : 1;
}

QByteArray exifWithOrientation(const QByteArray& exif, int orientation)
{
    const auto value = std::uint16_t(orientation >= 1 && orientation <= 8 ? orientation : 1);
    if (exif.isEmpty()) {
        if (value == 1)
            return exif;
        // "II*\0", the first directory at 8 with the one entry, no next directory.
        QByteArray block("II*\0\x08\0\0\0\x01\0", 10);
        block.append(QByteArray("\x12\x01\x03\0\x01\0\0\0", 8));
        block.append(char(value & 0xFF)).append(char(value >> 8)).append(QByteArray(2 + 4, '\0'));
        return block;
    }
    const bool prefixed = exif.startsWith(QByteArrayLiteral("Exif\0\0"));
    QByteArray tiff = prefixed ? exif.mid(6) : exif;
    TiffView view(tiff);
    if (!view.valid())
        return exif;
    if (const std::uint64_t entry = view.findEntry(view.firstIfd(), kOrientation)) {
        // One SHORT sits in the entry itself, whatever the entry held before.
        view.put16(entry + 2, kShort);
        view.put32(entry + 4, 1);
        view.put16(entry + 8, value);
        view.put16(entry + 10, 0);
        return prefixed ? QByteArrayLiteral("Exif\0\0") + tiff : tiff;
    }
    if (value == 1)
        return exif;
    // A directory has no room for another entry: the block is encoded anew.
    try {
        Exiv2::ExifData data;
        const Exiv2::ByteOrder order = parseExif(tiff, data);
        if (order == Exiv2::invalidByteOrder)
            return exif;
        data["Exif.Image.Orientation"] = value;
        const QByteArray encoded = encodedExif(order, data);
        if (encoded.isEmpty())
            return exif;
        return prefixed ? QByteArrayLiteral("Exif\0\0") + encoded : encoded;
    } catch (...) {
        return exif;
    }
}

QByteArray exifWithoutThumbnail(const QByteArray& exif)
{
    const bool prefixed = exif.startsWith(QByteArrayLiteral("Exif\0\0"));
    QByteArray tiff = prefixed ? exif.mid(6) : exif;
    TiffView view(tiff);
    if (!view.valid())
        return exif;
    const std::uint32_t ifd0 = view.firstIfd();
    const std::uint64_t next = std::uint64_t(ifd0) + 2 + 12 * std::uint64_t(view.u16(ifd0));
    if (ifd0 < 8 || !view.inRange(next, 4) || view.u32(next) == 0)
        return exif;
    view.put32(next, 0);
    return prefixed ? QByteArrayLiteral("Exif\0\0") + tiff : tiff;
}

QByteArray exifForJpegSegment(const QByteArray& exif)
{
    constexpr qsizetype kMaxBlock = 65527; // 65533 bytes of payload less the "Exif\0\0" prefix
    const QByteArray tiff = tiffStructure(exif);
    if (tiff.size() <= kMaxBlock)
        return tiff;
    try {
        Exiv2::ExifData data;
        const Exiv2::ByteOrder order = parseExif(tiff, data);
        if (order == Exiv2::invalidByteOrder)
            return {};
        // Exiv2 sheds tags by importance until the block fits a JPEG segment.
        const QByteArray encoded = encodedExif(order, data);
        if (encoded.size() > kMaxBlock)
            return {};
        return encoded;
    } catch (...) {
        return {};
    }
}

ExifResolution exifResolution(const QByteArray& exif)
{
    QByteArray tiff = tiffStructure(exif);
    TiffView view(tiff);
    if (!view.valid())
        return {};
    const std::uint32_t ifd0 = view.firstIfd();
    const double x = view.rational(view.findEntry(ifd0, kXResolution));
    const double y = view.rational(view.findEntry(ifd0, kYResolution));
    // Unit 2 (the default) is inches, 3 centimetres; 1 means "no unit", only an aspect ratio.
    const std::uint32_t unit = view.integer(view.findEntry(ifd0, kResolutionUnit), 2);
    double scale = 0;
    if (unit == 2)
        scale = 1;
    else if (unit == 3)
        scale = 2.54;
    auto toDpi = [scale](double v) {
        const double dpi = v * scale;
        return dpi >= 1 && dpi < 1e6 ? int(std::lround(dpi)) : 0;
    };
    ExifResolution r{toDpi(x), toDpi(y)};
    if (r.dpiX == 0 || r.dpiY == 0)
        r.dpiX = r.dpiY = std::max(r.dpiX, r.dpiY);
    return r;
}

} // namespace imaging
