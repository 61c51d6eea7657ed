/*
 * Turns a QImage into one byte per pixel plus a palette, or plain grey levels. True-colour input
 * is first tried with its exact colours, and the scan gives up at the first colour over the limit;
 * then it falls back to black and white for a limit of two, or to quantising. Exact and Indexed8
 * results are reordered so translucent entries lead, and the quantised path gets the same order by
 * placing its single transparent entry at 0. Pixels and palette have to change together, because
 * each byte is an index until the grey step turns it into a level.
 */
#include "PngPalette.h"

#include "imaging/codecs/RasterSupport.h"
#include "imaging/ImagingError.h"
#include "imaging/Quantize.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace imaging::png {

namespace {

// Exact colours of a picture, counted in a small open-addressing table: the
// search stops as soon as one colour too many turns up.
class ColourSet {
public:
    // maxColours must not exceed 256: indices are stored in one byte, and with 1024 slots the
    // table then stays at least three quarters empty, so probing always reaches a free slot.
    explicit ColourSet(int maxColours) : m_max(maxColours) { m_used.fill(false); }

    // The index of the colour, or -1 once there are more than maxColours.
    int indexOf(QRgb c)
    {
        std::uint32_t slot = (c * 2654435761u) >> (32 - kBits);
        while (m_used[slot]) {
            if (m_keys[slot] == c)
                return m_values[slot];
            // The mask wraps slot 1023 to 0, which works because kSize is a power of two.
            slot = (slot + 1) & (kSize - 1);
        }
        // Tested only after the search has failed, so colours already in a full set are still
        // found.
        if (int(m_colours.size()) == m_max)
            return -1;
        m_used[slot] = true;
        m_keys[slot] = c;
        m_values[slot] = std::uint8_t(m_colours.size());
        m_colours.push_back(c);
        return m_values[slot];
    }
    const QList<QRgb>& colours() const { return m_colours; }

private:
    static constexpr int kBits = 10;
    static constexpr std::uint32_t kSize = 1u << kBits;
    int m_max;
    // Occupancy needs its own flag because key 0 is a real colour, the one keyOf gives to
    // transparent pixels.
    std::array<bool, kSize> m_used;
    std::array<QRgb, kSize> m_keys{};
    std::array<std::uint8_t, kSize> m_values{};
    QList<QRgb> m_colours;
};

// Every fully transparent pixel is the same colour as far as a palette goes.
inline QRgb keyOf(QRgb argb)
{
    return qAlpha(argb) == 0 ? 0u : argb;
}

// Calls fn(position, colour) row by row, with position = y * width + x, and stops with false as
// soon as fn returns false. Anything but RGB888 is read as 32-bit QRgb, so callers must pass no
// other layout.
template <typename PixelFn>
bool forEachPixel(const QImage& img, PixelFn fn)
{
    const int w = img.width();
    for (int y = 0; y < img.height(); ++y) {
        const uchar* row = img.constScanLine(y);
        if (img.format() == QImage::Format_RGB888) {
            for (int x = 0; x < w; ++x, row += 3)
                if (!fn(std::size_t(y) * w + x, qRgb(row[0], row[1], row[2])))
                    return false;
        } else {
            const auto* px = reinterpret_cast<const QRgb*>(row);
            for (int x = 0; x < w; ++x)
                if (!fn(std::size_t(y) * w + x, keyOf(px[x])))
                    return false;
        }
    }
    return true;
}

bool exactPalette(const QImage& img, int maxColours, PalettePicture& out)
{
    ColourSet set(maxColours);
    out.pixels.resize(std::size_t(img.width()) * std::size_t(img.height()));
    QRgb last = 0;
    int lastIndex = -1;
    const bool ok = forEachPixel(img, [&](std::size_t at, QRgb c) {
        // A run of one colour skips the table lookup. The test for a negative lastIndex covers the
        // first pixel, whose colour may equal the initial 0.
        if (lastIndex < 0 || c != last) {
            lastIndex = set.indexOf(c);
            last = c;
            if (lastIndex < 0)
                return false;
        }
        out.pixels[at] = std::uint8_t(lastIndex);
        return true;
    });
    // The pixels are only partly written at this point; palettePicture discards them and builds a
    // new result.
    if (!ok)
        return false;
    out.palette = set.colours();
    return true;
}

// Moves translucent entries to the front and renumbers the pixels.
void translucentFirst(PalettePicture& p)
{
    std::vector<int> order(std::size_t(p.palette.size()));
    std::iota(order.begin(), order.end(), 0);
    // With alphas 255, 0, 255 the order becomes 1, 0, 2, so remap sends index 1 to 0 and index 0
    // to 1. The stable version keeps the colours within each group in their old order.
    std::stable_partition(order.begin(), order.end(), [&p](int i) { return qAlpha(p.palette[i]) < 255; });
    std::array<std::uint8_t, 256> remap{};
    QList<QRgb> sorted;
    for (std::size_t k = 0; k < order.size(); ++k) {
        remap[std::size_t(order[k])] = std::uint8_t(k);
        sorted.append(p.palette[order[k]]);
    }
    for (auto& v : p.pixels)
        v = remap[v];
    p.palette = sorted;
}

// Needs a palette that is opaque with equal red, green and blue throughout; one other entry leaves
// the picture as it was. The pixels must be rewritten before the palette is cleared, since the
// levels come from it.
void toGreyIfPossible(PalettePicture& p)
{
    for (const QRgb c : p.palette)
        if (qAlpha(c) != 255 || qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
            return;
    for (auto& v : p.pixels)
        v = std::uint8_t(qRed(p.palette[v]));
    p.palette.clear();
    p.grey = true;
}

// Black and white the way every palette writer makes it (dithered), from the
// colours as they show over white.
PalettePicture blackAndWhite(const QImage& img)
{
    QImage shown = img;
    if (img.format() == QImage::Format_ARGB32) {
        shown = raster::newImage(img.width(), img.height(), QImage::Format_RGB888, "PNG");
        for (int y = 0; y < img.height(); ++y) {
            const auto* px = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            uchar* out = shown.scanLine(y);
            for (int x = 0; x < img.width(); ++x, out += 3) {
                const int a = qAlpha(px[x]);
                // Blends over white, with 127 added to round to nearest: black at alpha 128 gives
                // (0 + 255 * 127 + 127) / 255 = 127.
                const auto over = [a](int c) { return uchar((c * a + 255 * (255 - a) + 127) / 255); };
                out[0] = over(qRed(px[x]));
                out[1] = over(qGreen(px[x]));
                out[2] = over(qBlue(px[x]));
            }
        }
    }
    IndexedPicture q = raster::indexedForWriting(shown, 2);
    PalettePicture p;
    p.pixels = std::move(q.indices);
    p.palette = QList<QRgb>(q.palette.begin(), q.palette.end());
    return p;
}

// Opaque pictures go straight to the shared quantiser. Translucent ones are split at alpha 128,
// and the colours are quantised from an RGB copy in which hidden pixels cannot add colours.
PalettePicture quantised(const QImage& img, int maxColours)
{
    const bool translucent = img.format() == QImage::Format_ARGB32 && !isOpaque(img);
    PalettePicture p;
    if (!translucent) {
        IndexedPicture q = raster::indexedForWriting(img, maxColours);
        p.pixels = std::move(q.indices);
        p.palette = QList<QRgb>(q.palette.begin(), q.palette.end());
        return p;
    }
    // Alpha becomes on or off: entry 0 is transparent and the colours of the
    // visible pixels share the other entries.
    const int w = img.width(), h = img.height();
    QImage visible = raster::newImage(w, h, QImage::Format_RGB888, "PNG");
    // Stays black when no pixel reaches alpha 128.
    QRgb fill = qRgb(0, 0, 0);
    bool haveFill = false;
    for (int y = 0; y < h && !haveFill; ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(px[x]) >= 128) {
                fill = px[x];
                haveFill = true;
                break;
            }
    }
    for (int y = 0; y < h; ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        uchar* out = visible.scanLine(y);
        for (int x = 0; x < w; ++x, out += 3) {
            // Hidden pixels take a visible colour so they do not claim entries.
            const QRgb c = qAlpha(px[x]) >= 128 ? px[x] : fill;
            out[0] = uchar(qRed(c));
            out[1] = uchar(qGreen(c));
            out[2] = uchar(qBlue(c));
        }
    }
    // One entry is held back for transparency: a limit of 256 asks for 255 colours, whose indices
    // 0..254 become 1..255 below and still fit a byte.
    IndexedPicture q = toIndexed(visible, std::max(1, maxColours - 1));
    if (q.palette.isEmpty() || q.indices.size() != std::size_t(w) * std::size_t(h))
        throw ImagingError(QStringLiteral("No palette could be built for the PNG file."));
    p.pixels.resize(q.indices.size());
    for (int y = 0; y < h; ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t at = std::size_t(y) * w + x;
            p.pixels[at] = qAlpha(px[x]) >= 128 ? std::uint8_t(q.indices[at] + 1) : 0;
        }
    }
    p.palette.append(qRgba(0, 0, 0, 0));
    for (const QRgb c : q.palette)
        p.palette.append(c | 0xFF000000u);
    return p;
}

} // namespace

// Other formats are judged by whether they have an alpha channel, without looking at pixels;
// ARGB32 is scanned up to the first pixel that is not opaque.
bool isOpaque(const QImage& picture)
{
    if (picture.format() != QImage::Format_ARGB32)
        return !picture.hasAlphaChannel();
    const int w = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(px[x]) != 255)
                return false;
    }
    return true;
}

PalettePicture palettePicture(const QImage& picture, int maxColours)
{
    maxColours = std::clamp(maxColours, 2, 256);
    PalettePicture p;
    if (exactPalette(picture, maxColours, p)) {
        translucentFirst(p);
        // A smaller limit keeps the palette, because grey levels range over 0..255 and would not
        // fit the number of entries asked for.
        if (maxColours == 256)
            toGreyIfPossible(p);
        return p;
    }
    if (maxColours == 2)
        return blackAndWhite(picture);
    return quantised(picture, maxColours);
}

PalettePicture palettePictureFromIndexed8(const QImage& picture)
{
    PalettePicture p;
    const int w = picture.width(), h = picture.height();
    p.pixels.resize(std::size_t(w) * std::size_t(h));
    int highest = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* row = picture.constScanLine(y);
        std::copy(row, row + w, p.pixels.begin() + std::ptrdiff_t(std::size_t(y) * w));
        // The highest index in use decides how far the table must reach: with 2 entries and a
        // highest index of 5, four black ones are added. An empty table gets at least one.
        highest = std::max(highest, int(*std::max_element(row, row + w)));
    }
    p.palette = picture.colorTable();
    // An index beyond the table would make the file invalid; such pixels show black.
    while (p.palette.size() <= highest)
        p.palette.append(qRgb(0, 0, 0));
    if (p.palette.size() > 256)
        p.palette.resize(256);
    translucentFirst(p);
    return p;
}

} // namespace imaging::png
