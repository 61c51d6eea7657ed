/*
 * Brings pictures down to at most 256 colours, or to black and white. quantise() first tries to
 * keep the exact colours; failing that, it builds a palette with WuQuantizer, refines it first
 * over colour cells and then over sampled pixels, and maps each opaque pixel to its nearest entry.
 * RowSource gives the steps RGB rows whatever the pixel format, and AlphaMask tells them which
 * pixels to leave out. Octree palettes, Floyd-Steinberg mapping and ordered dithering to one bit
 * are separate ways in, which share RowSource and, for the mapping, NearestMapper.
 */
#include "Quantize.h"

#include "Limits.h"
#include "codecs/RasterSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace imaging {

namespace {

// RGB bytes of one row of any picture, without converting the whole picture
// when it is in one of the formats the layer uses.
class RowSource {
public:
    // The formats that row() can read directly are kept as a QImage that shares the caller's
    // pixels, so no copy is made. One-bit pictures become Indexed8, where a table lookup serves
    // each pixel; the rest become RGB888. The buffer stays empty for RGB888, whose rows are handed
    // out as they lie in the image.
    explicit RowSource(const QImage& picture) : m_width(picture.width())
    {
        switch (picture.format()) {
        case QImage::Format_RGB888:
        case QImage::Format_ARGB32:
        case QImage::Format_RGB32:
        case QImage::Format_Indexed8:
            m_image = picture;
            break;
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            m_image = picture.convertToFormat(QImage::Format_Indexed8);
            break;
        default:
            m_image = picture.convertToFormat(QImage::Format_RGB888);
            break;
        }
        if (m_image.format() == QImage::Format_Indexed8) {
            const QVector<QRgb> table = m_image.colorTable();
            for (int i = 0; i < 256; ++i) {
                // An index beyond the table shows black, as Qt draws it.
                const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
                m_lut[i] = {std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))};
            }
        }
        if (m_image.format() != QImage::Format_RGB888)
            m_buffer.resize(std::size_t(m_width) * 3);
    }

    int width() const { return m_width; }
    int height() const { return m_image.height(); }

    // Except for RGB888, each call fills the same buffer, so a returned row is good only until the
    // next call. Callers finish one row before they ask for another.
    const std::uint8_t* row(int y)
    {
        const uchar* line = m_image.constScanLine(y);
        switch (m_image.format()) {
        case QImage::Format_RGB888:
            return line;
        case QImage::Format_Indexed8: {
            std::uint8_t* out = m_buffer.data();
            for (int x = 0; x < m_width; ++x, out += 3)
                std::memcpy(out, m_lut[line[x]].data(), 3);
            return m_buffer.data();
        }
        default: { // ARGB32 / RGB32: the alpha byte is left out
            const auto* px = reinterpret_cast<const QRgb*>(line);
            std::uint8_t* out = m_buffer.data();
            for (int x = 0; x < m_width; ++x, out += 3) {
                out[0] = std::uint8_t(qRed(px[x]));
                out[1] = std::uint8_t(qGreen(px[x]));
                out[2] = std::uint8_t(qBlue(px[x]));
            }
            return m_buffer.data();
        }
        }
    }

private:
    QImage m_image;
    int m_width;
    std::vector<std::uint8_t> m_buffer;
    std::array<std::array<std::uint8_t, 3>, 256> m_lut{};
};

inline std::uint32_t packRgb(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | std::uint32_t(p[2]);
}

// Which pixels count as transparent (alpha below a threshold); none unless the
// picture is ARGB32 and a threshold is given.
class AlphaMask {
public:
    // Threshold 0 switches the mask off. Otherwise a pixel is transparent when its alpha is below
    // the threshold: with 128, alpha 127 is transparent and 128 is not. Other formats with alpha
    // are converted to ARGB32 first, so an Indexed8 picture with see-through table entries is
    // masked too. The scan stops at the first transparent pixel, as only its existence matters
    // here.
    AlphaMask(const QImage& picture, int threshold)
    {
        if (threshold <= 0 || !picture.hasAlphaChannel())
            return;
        m_image = picture.format() == QImage::Format_ARGB32 ? picture
                                                             : picture.convertToFormat(QImage::Format_ARGB32);
        m_threshold = threshold;
        for (int y = 0; y < m_image.height() && !m_any; ++y) {
            const auto* px = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
            for (int x = 0; x < m_image.width(); ++x)
                if (qAlpha(px[x]) < threshold) {
                    m_any = true;
                    break;
                }
        }
    }
    bool any() const { return m_any; }
    bool transparent(int x, int y) const
    {
        return qAlpha(reinterpret_cast<const QRgb*>(m_image.constScanLine(y))[x]) < m_threshold;
    }
    // To be called only when any() is true: a mask that is switched off holds no image, so there
    // is no row to point to.
    const QRgb* row(int y) const { return reinterpret_cast<const QRgb*>(m_image.constScanLine(y)); }
    int threshold() const { return m_threshold; }

private:
    QImage m_image;
    int m_threshold = 0;
    bool m_any = false;
};

// The exact palette, when the picture has at most maxColors distinct colours.
// One pass: colours get their index as they first appear; the pass stops as
// soon as one colour too many is seen.
bool exactPalette(RowSource& src, const AlphaMask& mask, int maxColors, IndexedPicture& out)
{
    // A packed colour is at most 0xFFFFFF, so this value can mark a free slot, and as the first
    // lastKey it matches no pixel.
    constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    constexpr int kSlots = 1024; // more than 2 x 257, so probing stays short
    std::array<std::uint32_t, kSlots> keys;
    std::array<std::uint8_t, kSlots> values{};
    keys.fill(kEmpty);
    QVector<QRgb> palette;
    const int w = src.width(), h = src.height();
    std::uint32_t lastKey = kEmpty;
    std::uint8_t lastIndex = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = src.row(y);
        const QRgb* alpha = mask.any() ? mask.row(y) : nullptr;
        std::uint8_t* dst = out.indices.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            if (alpha && qAlpha(alpha[x]) < mask.threshold()) {
                // A placeholder, which quantise() replaces with the transparent index once the
                // palette is complete.
                dst[x] = 0;
                continue;
            }
            const std::uint32_t key = packRgb(row + 3 * x);
            if (key == lastKey) {
                dst[x] = lastIndex;
                continue;
            }
            // Multiplicative hashing: the product wraps at 32 bits and its top 10 bits pick one of
            // 1024 slots, which sets similar colours apart. Colours 1 and 2, for example, go to
            // slots 632 and 241. A collision moves on to the next slot, and since at most 256
            // slots are ever filled, the search always meets a free one.
            std::uint32_t slot = (key * 2654435761u) >> 22; // top 10 bits
            while (keys[slot] != kEmpty && keys[slot] != key)
                slot = (slot + 1) & (kSlots - 1);
            if (keys[slot] == kEmpty) {
                // The indices written so far are then worthless, but out.palette is untouched and
                // mapNearest() later writes every index again.
                if (palette.size() >= maxColors)
                    return false;
                keys[slot] = key;
                values[slot] = std::uint8_t(palette.size());
                palette.append(qRgb(int(key >> 16), int((key >> 8) & 0xFF), int(key & 0xFF)));
            }
            lastKey = key;
            lastIndex = values[slot];
            dst[x] = lastIndex;
        }
    }
    out.palette = palette;
    return true;
}

// Xiaolin Wu's colour quantiser ("Efficient Statistical Computations for
// Optimal Color Quantization", Graphics Gems II): a 33^3 table of cumulative
// moments over 5-bit colour cells, boxes split where the variance drops most.
class WuQuantizer {
public:
    // 32 levels per channel plus a border at index 0 that stays zero, so that the sums at a box's
    // low edge can be read without a special case.
    static constexpr int kSide = 33;
    static constexpr int kCells = kSide * kSide * kSide;

    WuQuantizer() : m_wt(kCells), m_mr(kCells), m_mg(kCells), m_mb(kCells), m_m2(kCells) {}

    void add(const std::uint8_t* rgb, int count)
    {
        for (int i = 0; i < count; ++i, rgb += 3)
            addOne(rgb[0], rgb[1], rgb[2]);
    }
    void addOne(int r, int g, int b)
    {
        // The top five bits of each channel, moved up by one past the border: 0 goes to 1, 200 to
        // 26 and 255 to 32.
        const int index = cellIndex((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1);
        m_wt[index] += 1;
        m_mr[index] += r;
        m_mg[index] += g;
        m_mb[index] += b;
        m_m2[index] += double(r * r + g * g + b * b);
    }

    // The occupied cells with their pixel count and colour sums, as added
    // (before palette() turns the tables into cumulative moments).
    struct Cell {
        std::int64_t weight, r, g, b;
    };
    // Has to run before palette(), which overwrites the tables with running sums. The sums are
    // kept whole, not as means, so that refinement loses nothing to rounding.
    std::vector<Cell> cells() const
    {
        std::vector<Cell> out;
        for (std::size_t i = 0; i < m_wt.size(); ++i)
            if (m_wt[i] > 0)
                out.push_back(Cell{m_wt[i], m_mr[i], m_mg[i], m_mb[i]});
        return out;
    }

    // Starts with one box around all cells and splits the box with the largest variance until
    // there are maxColors boxes or none is worth splitting. Each box that holds pixels gives their
    // mean colour, so the palette may come out shorter than asked. It can be run only once per
    // object, since cumulate() would otherwise sum up tables that are sums already.
    QVector<QRgb> palette(int maxColors)
    {
        cumulate();
        std::vector<Box> boxes(std::size_t(std::max(1, maxColors)));
        std::vector<double> variance(boxes.size(), 0.0);
        boxes[0] = Box{0, 32, 0, 32, 0, 32};
        int count = 1;
        int next = 0;
        for (int i = 1; i < maxColors; ++i) {
            if (cut(boxes[std::size_t(next)], boxes[std::size_t(i)])) {
                // A box of a single cell has nowhere to be cut, so its variance counts as 0 even
                // if its pixels differ, and it is never chosen again.
                variance[std::size_t(next)] = volumeOf(boxes[std::size_t(next)]) > 1 ? var(boxes[std::size_t(next)]) : 0.0;
                variance[std::size_t(i)] = volumeOf(boxes[std::size_t(i)]) > 1 ? var(boxes[std::size_t(i)]) : 0.0;
                count = i + 1;
            } else {
                // cut() left both boxes as they were. Variance 0 takes this box out of the
                // running, and stepping i back lets the same slot be filled by splitting another
                // one.
                variance[std::size_t(next)] = 0.0;
                --i;
            }
            next = 0;
            double best = variance[0];
            for (int k = 1; k <= i; ++k)
                if (variance[std::size_t(k)] > best) {
                    best = variance[std::size_t(k)];
                    next = k;
                }
            // No box is left to split; boxes 0 to i are the ones in use.
            if (best <= 0.0) {
                count = i + 1;
                break;
            }
        }
        QVector<QRgb> result;
        for (int k = 0; k < count; ++k) {
            const Box& b = boxes[std::size_t(k)];
            const std::int64_t weight = vol(b, m_wt);
            if (weight <= 0)
                continue;
            // Rounds to the nearest value: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
            auto mean = [weight](std::int64_t sum) { return int((sum + weight / 2) / weight); };
            result.append(qRgb(mean(vol(b, m_mr)), mean(vol(b, m_mg)), mean(vol(b, m_mb))));
        }
        return result;
    }

private:
    struct Box {
        int r0, r1, g0, g1, b0, b1; // each range is (low, high]
    };
    enum Dir { Red, Green, Blue };

    static int cellIndex(int r, int g, int b) { return (r * kSide + g) * kSide + b; }
    static int volumeOf(const Box& b) { return (b.r1 - b.r0) * (b.g1 - b.g0) * (b.b1 - b.b0); }

    // Turns each entry into the sum over all cells whose three indices are no larger than its own.
    // The l values run along blue, the a arrays add those runs over green, and the entry at red -
    // 1 brings in the slabs before. Each cell's own value has to be read before it is overwritten,
    // and the entry above must be finished already, which the ascending loops ensure.
    void cumulate()
    {
        for (int r = 1; r < kSide; ++r) {
            std::array<std::int64_t, kSide> aw{}, ar{}, ag{}, ab{};
            std::array<double, kSide> a2{};
            for (int g = 1; g < kSide; ++g) {
                std::int64_t lw = 0, lr = 0, lg = 0, lb = 0;
                double l2 = 0;
                for (int b = 1; b < kSide; ++b) {
                    const int i = cellIndex(r, g, b);
                    const int above = cellIndex(r - 1, g, b);
                    lw += m_wt[std::size_t(i)];
                    lr += m_mr[std::size_t(i)];
                    lg += m_mg[std::size_t(i)];
                    lb += m_mb[std::size_t(i)];
                    l2 += m_m2[std::size_t(i)];
                    aw[std::size_t(b)] += lw;
                    ar[std::size_t(b)] += lr;
                    ag[std::size_t(b)] += lg;
                    ab[std::size_t(b)] += lb;
                    a2[std::size_t(b)] += l2;
                    m_wt[std::size_t(i)] = m_wt[std::size_t(above)] + aw[std::size_t(b)];
                    m_mr[std::size_t(i)] = m_mr[std::size_t(above)] + ar[std::size_t(b)];
                    m_mg[std::size_t(i)] = m_mg[std::size_t(above)] + ag[std::size_t(b)];
                    m_mb[std::size_t(i)] = m_mb[std::size_t(above)] + ab[std::size_t(b)];
                    m_m2[std::size_t(i)] = m_m2[std::size_t(above)] + a2[std::size_t(b)];
                }
            }
        }
    }

    template <typename T>
    static T at(const std::vector<T>& m, int r, int g, int b)
    {
        return m[std::size_t(cellIndex(r, g, b))];
    }

    template <typename T>
    static T vol(const Box& c, const std::vector<T>& m)
    {
        // The sum over a box from its eight corners, by inclusion and exclusion. Along one axis,
        // the cells 4 to 7 of the range (3, 7] are the running sum at 7 minus that at 3; over
        // three axes the parts taken away twice are added back.
        return at(m, c.r1, c.g1, c.b1) - at(m, c.r1, c.g1, c.b0) - at(m, c.r1, c.g0, c.b1) + at(m, c.r1, c.g0, c.b0)
            - at(m, c.r0, c.g1, c.b1) + at(m, c.r0, c.g1, c.b0) + at(m, c.r0, c.g0, c.b1) - at(m, c.r0, c.g0, c.b0);
    }

    // The part of vol() that does not depend on the cut position.
    static std::int64_t bottom(const Box& c, Dir dir, const std::vector<std::int64_t>& m)
    {
        // These are the four terms of vol() at the low edge of the axis to be cut. bottom() plus
        // top() at pos gives the sum of the part from the low edge up to and including pos.
        switch (dir) {
        case Red:
            return -at(m, c.r0, c.g1, c.b1) + at(m, c.r0, c.g1, c.b0) + at(m, c.r0, c.g0, c.b1) - at(m, c.r0, c.g0, c.b0);
        case Green:
            return -at(m, c.r1, c.g0, c.b1) + at(m, c.r1, c.g0, c.b0) + at(m, c.r0, c.g0, c.b1) - at(m, c.r0, c.g0, c.b0);
        case Blue:
            return -at(m, c.r1, c.g1, c.b0) + at(m, c.r1, c.g0, c.b0) + at(m, c.r0, c.g1, c.b0) - at(m, c.r0, c.g0, c.b0);
        }
        return 0;
    }

    // The remainder of vol() for a cut at pos.
    static std::int64_t top(const Box& c, Dir dir, int pos, const std::vector<std::int64_t>& m)
    {
        switch (dir) {
        case Red:
            return at(m, pos, c.g1, c.b1) - at(m, pos, c.g1, c.b0) - at(m, pos, c.g0, c.b1) + at(m, pos, c.g0, c.b0);
        case Green:
            return at(m, c.r1, pos, c.b1) - at(m, c.r1, pos, c.b0) - at(m, c.r0, pos, c.b1) + at(m, c.r0, pos, c.b0);
        case Blue:
            return at(m, c.r1, c.g1, pos) - at(m, c.r1, c.g0, pos) - at(m, c.r0, c.g1, pos) + at(m, c.r0, c.g0, pos);
        }
        return 0;
    }

    double var(const Box& c) const
    {
        // The sum of squared distances from the mean colour, not divided by the pixel count, so
        // crowded boxes weigh more. For the values 10 and 20 in one channel: 500 - 30 * 30 / 2 =
        // 50, which is 25 + 25. The weight is never 0 here, as palette() asks only about boxes
        // that a successful cut has just made.
        const double dr = double(vol(c, m_mr)), dg = double(vol(c, m_mg)), db = double(vol(c, m_mb));
        const double w = double(vol(c, m_wt));
        return vol(c, m_m2) - (dr * dr + dg * dg + db * db) / w;
    }

    double maximize(const Box& c, Dir dir, int first, int last, int* cutAt, std::int64_t wholeR, std::int64_t wholeG,
                    std::int64_t wholeB, std::int64_t wholeW) const
    {
        const std::int64_t baseR = bottom(c, dir, m_mr), baseG = bottom(c, dir, m_mg);
        const std::int64_t baseB = bottom(c, dir, m_mb), baseW = bottom(c, dir, m_wt);
        // The squares' total does not depend on the cut, so the split with the least variance is
        // the one where squared sum over weight, added for both halves, is largest. For the values
        // 10, 20 and 100, cutting after 20 scores 900 / 2 + 10000 = 10450, and cutting after 10
        // only 100 + 14400 / 2 = 7300. The position stays -1 when no cut leaves pixels on both
        // sides.
        double best = 0.0;
        *cutAt = -1;
        for (int i = first; i < last; ++i) {
            std::int64_t halfR = baseR + top(c, dir, i, m_mr), halfG = baseG + top(c, dir, i, m_mg);
            std::int64_t halfB = baseB + top(c, dir, i, m_mb), halfW = baseW + top(c, dir, i, m_wt);
            // An empty half would mean a division by zero, and a box without pixels gives no
            // colour.
            if (halfW == 0)
                continue;
            double score = (double(halfR) * double(halfR) + double(halfG) * double(halfG) + double(halfB) * double(halfB))
                / double(halfW);
            halfR = wholeR - halfR;
            halfG = wholeG - halfG;
            halfB = wholeB - halfB;
            halfW = wholeW - halfW;
            if (halfW == 0)
                continue;
            score += (double(halfR) * double(halfR) + double(halfG) * double(halfG) + double(halfB) * double(halfB))
                / double(halfW);
            if (score > best) {
                best = score;
                *cutAt = i;
            }
        }
        return best;
    }

    bool cut(Box& set1, Box& set2) const
    {
        const std::int64_t wholeR = vol(set1, m_mr), wholeG = vol(set1, m_mg), wholeB = vol(set1, m_mb);
        const std::int64_t wholeW = vol(set1, m_wt);
        int cutR, cutG, cutB;
        // Positions run from one above the low edge to one below the high edge, so each half keeps
        // at least one layer of cells.
        const double maxR = maximize(set1, Red, set1.r0 + 1, set1.r1, &cutR, wholeR, wholeG, wholeB, wholeW);
        const double maxG = maximize(set1, Green, set1.g0 + 1, set1.g1, &cutG, wholeR, wholeG, wholeB, wholeW);
        const double maxB = maximize(set1, Blue, set1.b0 + 1, set1.b1, &cutB, wholeR, wholeG, wholeB, wholeW);
        Dir dir;
        if (maxR >= maxG && maxR >= maxB) {
            dir = Red;
            // Only red needs this check. When red leads without a position, all three scores are
            // 0; green or blue can lead only with a score above red's, and such a score comes with
            // a position.
            if (cutR < 0)
                return false; // the box cannot be split
        } else if (maxG >= maxR && maxG >= maxB) {
            dir = Green;
        } else {
            dir = Blue;
        }
        // set1 keeps the part up to and including the cut, and set2 takes the rest. As ranges
        // leave out their low end, the cut position serves as the high end of one and the low end
        // of the other, and no cell is lost or counted twice.
        set2.r1 = set1.r1;
        set2.g1 = set1.g1;
        set2.b1 = set1.b1;
        switch (dir) {
        case Red:
            set2.r0 = set1.r1 = cutR;
            set2.g0 = set1.g0;
            set2.b0 = set1.b0;
            break;
        case Green:
            set2.g0 = set1.g1 = cutG;
            set2.r0 = set1.r0;
            set2.b0 = set1.b0;
            break;
        case Blue:
            set2.b0 = set1.b1 = cutB;
            set2.r0 = set1.r0;
            set2.g0 = set1.g0;
            break;
        }
        return true;
    }

    std::vector<std::int64_t> m_wt, m_mr, m_mg, m_mb;
    std::vector<double> m_m2;
};

// Exact nearest palette entry (squared RGB distance, the lowest index on a
// tie). Colour space is cut into 16^3 cells; for each cell met, the entries
// that can be nearest to some point of it are listed once (an entry whose
// closest possible distance exceeds the smallest farthest distance of any
// entry never wins there), so a lookup checks a few dozen entries at most,
// in vector code. Finer cells list fewer entries, but on a noisy photo,
// whose colours meet most cells, the lookups then wait for memory: 64^3
// cells took three times as long.
class NearestMapper {
public:
    // The colours are copied, so a palette changed later needs a new mapper. Entries past 256 are
    // ignored, because an index has to fit in a byte. The palette must not be empty, or there
    // would be no entry to find. Cells are filled in only when a lookup first meets them.
    explicit NearestMapper(const QVector<QRgb>& palette)
    {
        const int n = std::min<int>(int(palette.size()), 256);
        for (int i = 0; i < n; ++i) {
            m_r.push_back(qRed(palette[i]));
            m_g.push_back(qGreen(palette[i]));
            m_b.push_back(qBlue(palette[i]));
        }
        m_cellStart.assign(std::size_t(1) << (3 * kCellBits), -1);
        m_cellCount.assign(std::size_t(1) << (3 * kCellBits), 0);
        m_cache.assign(std::size_t(1) << kCacheBits, CacheEntry{0xFFFFFFFFu, 0});
    }

    int nearest(int r, int g, int b)
    {
        const std::uint32_t key = (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
        // Each colour has one place in the cache, and another colour with the same hash simply
        // replaces it. The stored key is the whole colour, so such a clash costs a search but
        // never gives a wrong index.
        CacheEntry& slot = m_cache[(key * 2654435761u) >> (32 - kCacheBits)];
        if (slot.key == key)
            return slot.index;
        const int found = search(r, g, b);
        slot = CacheEntry{key, std::uint8_t(found)};
        return found;
    }

private:
    int search(int r, int g, int b)
    {
        constexpr int shift = 8 - kCellBits;
        // The top four bits of each channel, side by side. The colour (200, 100, 50) gives 12, 6
        // and 3, so cell 12 * 256 + 6 * 16 + 3 = 3171.
        const int cell = ((r >> shift) << (2 * kCellBits)) | ((g >> shift) << kCellBits) | (b >> shift);
        if (m_cellStart[std::size_t(cell)] < 0)
            fillCell(cell);
        // Read only after fillCell(), which sets the start and may move the candidate vectors in
        // memory; the pointers below depend on that order too.
        const std::size_t first = std::size_t(m_cellStart[std::size_t(cell)]);
        const int count = m_cellCount[std::size_t(cell)];
        if (count == 1)
            return int(m_packedIndex[first]);
        // Distance and index in one word, so that the smallest word is the
        // nearest entry and, on a tie, the lowest index; a loop the compiler
        // turns into vector code.
        const std::int32_t* cr = m_candR.data() + first;
        const std::int32_t* cg = m_candG.data() + first;
        const std::int32_t* cb = m_candB.data() + first;
        const std::int32_t* ci = m_packedIndex.data() + first;
        std::int32_t best = std::numeric_limits<std::int32_t>::max();
        for (int k = 0; k < count; ++k) {
            const std::int32_t dr = r - cr[k], dg = g - cg[k], db = b - cb[k];
            // The largest distance, 3 * 255 * 255 = 195075, still fits an int32 after the shift by
            // 8. If entries 3 and 7 are both at distance 50, the words are 12803 and 12807, and
            // entry 3 wins.
            best = std::min(best, ((dr * dr + dg * dg + db * db) << 8) | ci[k]);
        }
        return int(best & 0xFF);
    }

    static constexpr int kCellBits = 4;
    static constexpr int kCacheBits = 14;

    // Distance from v to the nearest point of the range lo to hi, and below it to the farthest.
    // For the range 192 to 207, the value 180 gives 12 and 27, and the value 200 gives 0 and 8.
    static int axisMin(int v, int lo, int hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0); }
    static int axisMax(int v, int lo, int hi) { return std::max(std::abs(v - lo), std::abs(v - hi)); }

    void fillCell(int cell)
    {
        constexpr int shift = 8 - kCellBits, mask = (1 << kCellBits) - 1, span = (1 << shift) - 1;
        // Undoes the packing in search(): cell 3171 covers red 192 to 207, green 96 to 111 and
        // blue 48 to 63.
        const int r0 = (cell >> (2 * kCellBits)) << shift, g0 = ((cell >> kCellBits) & mask) << shift;
        const int b0 = (cell & mask) << shift;
        const int r1 = r0 + span, g1 = g0 + span, b1 = b0 + span;
        const int n = int(m_r.size());
        int minOfMax = std::numeric_limits<int>::max();
        std::array<int, 256> minDist{};
        for (int i = 0; i < n; ++i) {
            const int ar = axisMax(m_r[std::size_t(i)], r0, r1), ag = axisMax(m_g[std::size_t(i)], g0, g1);
            const int ab = axisMax(m_b[std::size_t(i)], b0, b1);
            // Whatever the point in the cell, some entry lies within the smallest of these
            // farthest distances. If that is 729, an entry that comes no closer than 784 can be
            // left out for the whole cell.
            minOfMax = std::min(minOfMax, ar * ar + ag * ag + ab * ab);
            const int nr = axisMin(m_r[std::size_t(i)], r0, r1), ng = axisMin(m_g[std::size_t(i)], g0, g1);
            const int nb = axisMin(m_b[std::size_t(i)], b0, b1);
            minDist[std::size_t(i)] = nr * nr + ng * ng + nb * nb;
        }
        m_cellStart[std::size_t(cell)] = int(m_candR.size());
        int count = 0;
        // Equal distances are kept, so that a tie is still decided by the lowest index. The entry
        // that set minOfMax always passes, so no list is empty.
        for (int i = 0; i < n; ++i)
            if (minDist[std::size_t(i)] <= minOfMax) {
                m_candR.push_back(m_r[std::size_t(i)]);
                m_candG.push_back(m_g[std::size_t(i)]);
                m_candB.push_back(m_b[std::size_t(i)]);
                m_packedIndex.push_back(i);
                ++count;
            }
        m_cellCount[std::size_t(cell)] = std::uint16_t(count);
    }

    std::vector<int> m_r, m_g, m_b;
    std::vector<int> m_cellStart;               // -1 until the cell is first met
    std::vector<std::uint16_t> m_cellCount;
    // The palette entries of each cell met so far, in index order: their
    // colours and indices side by side.
    std::vector<std::int32_t> m_candR, m_candG, m_candB, m_packedIndex;
    // Colours looked up lately (photos repeat them), checked before the cells.
    struct CacheEntry {
        std::uint32_t key;
        std::uint8_t index;
    };
    std::vector<CacheEntry> m_cache;
};

// The pixels each palette entry won in one round of Lloyd's refinement, and
// the move of every entry to their mean; entries that won none stay.
class Centroids {
public:
    explicit Centroids(int n) : m_sums(std::size_t(n)) {}
    void add(int k, std::int64_t weight, std::int64_t r, std::int64_t g, std::int64_t b)
    {
        Sum& s = m_sums[std::size_t(k)];
        s.weight += weight;
        s.r += r;
        s.g += g;
        s.b += b;
    }
    // Whether any entry moved.
    bool moveInto(QVector<QRgb>& palette) const
    {
        bool moved = false;
        for (int k = 0; k < int(m_sums.size()); ++k) {
            const Sum& s = m_sums[std::size_t(k)];
            // Skipping entries without pixels also avoids a division by zero.
            if (s.weight == 0)
                continue;
            const auto mean = [&s](std::int64_t sum) { return int((sum + s.weight / 2) / s.weight); };
            const QRgb c = qRgb(mean(s.r), mean(s.g), mean(s.b));
            // Compared after rounding to whole channel values. Once no entry moves, a further
            // round would assign everything as before, so the callers stop early.
            moved = moved || c != palette[k];
            palette[k] = c;
        }
        return moved;
    }

private:
    struct Sum {
        std::int64_t weight = 0, r = 0, g = 0, b = 0;
    };
    std::vector<Sum> m_sums;
};

// Lloyd's refinement of a palette over the quantiser's colour cells: every
// cell goes to the entry nearest its mean, every entry moves to the mean of
// its cells. Wu's boxes are cut along the cell grid's planes; letting cells
// change sides is cheap and gains a little. Entries that win no cell stay
// where they are.
QVector<QRgb> refinePalette(const std::vector<WuQuantizer::Cell>& cells, QVector<QRgb> palette, int rounds)
{
    const int n = int(palette.size());
    for (int round = 0; round < rounds && n > 1; ++round) {
        // Built anew each round because the entries have moved. A palette of a single colour is
        // not refined at all.
        NearestMapper mapper(palette);
        Centroids won(n);
        for (const WuQuantizer::Cell& c : cells) {
            const auto mean = [&c](std::int64_t sum) { return int((sum + c.weight / 2) / c.weight); };
            // The cell's rounded mean only decides which entry wins it; the entry then receives
            // the full sums, so a cell of 500 pixels counts 500 times.
            won.add(mapper.nearest(mean(c.r), mean(c.g), mean(c.b)), c.weight, c.r, c.g, c.b);
        }
        if (!won.moveInto(palette))
            break;
    }
    return palette;
}

// Writes an index for each pixel, with 0 as a placeholder for the transparent ones. Runs of one
// colour within a row are answered by lastKey without asking the mapper.
void mapNearest(RowSource& src, const AlphaMask& mask, const QVector<QRgb>& palette, IndexedPicture& out)
{
    NearestMapper mapper(palette);
    const int w = src.width(), h = src.height();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = src.row(y);
        const QRgb* alpha = mask.any() ? mask.row(y) : nullptr;
        std::uint8_t* dst = out.indices.data() + std::size_t(y) * std::size_t(w);
        std::uint32_t lastKey = 0xFFFFFFFFu;
        std::uint8_t lastIndex = 0;
        for (int x = 0; x < w; ++x) {
            if (alpha && qAlpha(alpha[x]) < mask.threshold()) {
                dst[x] = 0;
                continue;
            }
            const std::uint8_t* p = row + 3 * x;
            const std::uint32_t key = packRgb(p);
            if (key != lastKey) {
                lastKey = key;
                lastIndex = std::uint8_t(mapper.nearest(p[0], p[1], p[2]));
            }
            dst[x] = lastIndex;
        }
    }
}

// Rounds of refinement: cheap ones over the cells, then the same over a
// sample of the pixels (every step-th pixel of every step-th row, at least
// 131,072 of them). On photos they take about 0.4 dB more
// signal-to-noise ratio than Wu's boxes give.
constexpr int kCellRounds = 4;
constexpr int kPixelRounds = 6;
constexpr double kPixelSamples = 131072;

QVector<QRgb> refineOnPixels(RowSource& src, const AlphaMask& mask, QVector<QRgb> palette, int rounds)
{
    const int n = int(palette.size());
    // Rounded down, so that a large picture never gives fewer samples than intended. For 4000 x
    // 3000 pixels the root of 12000000 / 131072 is about 9.6, so the step is 9 and 445 x 334 =
    // 148630 pixels are looked at. Pictures with fewer pixels than the target use step 1 and all
    // of their pixels.
    const int step = std::max(1, int(std::sqrt(double(src.width()) * double(src.height()) / kPixelSamples)));
    for (int round = 0; round < rounds && n > 1; ++round) {
        NearestMapper mapper(palette);
        Centroids won(n);
        for (int y = 0; y < src.height(); y += step) {
            const std::uint8_t* row = src.row(y);
            const QRgb* alpha = mask.any() ? mask.row(y) : nullptr;
            for (int x = 0; x < src.width(); x += step) {
                // The colour behind a transparent pixel is never seen, so it must not pull an
                // entry towards it.
                if (alpha && qAlpha(alpha[x]) < mask.threshold())
                    continue;
                const std::uint8_t* p = row + 3 * x;
                won.add(mapper.nearest(p[0], p[1], p[2]), 1, p[0], p[1], p[2]);
            }
        }
        if (!won.moveInto(palette))
            break;
    }
    return palette;
}

// The common path of both public functions; alphaThreshold 0 means that alpha is ignored. A null
// picture gives an empty result.
IndexedPicture quantise(const QImage& picture, int maxColors, int alphaThreshold)
{
    IndexedPicture out;
    if (picture.isNull())
        return out;
    out.width = picture.width();
    out.height = picture.height();
    out.indices.resize(checkedMul(std::size_t(out.width), std::size_t(out.height)));
    // Indices are single bytes, so 256 is the upper limit.
    maxColors = std::clamp(maxColors, 1, 256);
    const AlphaMask mask(picture, alphaThreshold);
    const bool transparency = mask.any();
    if (transparency)
        maxColors = std::max(1, maxColors - 1);
    RowSource src(picture);
    // When this succeeds, palette and indices are complete except for the transparent pixels. When
    // it fails, there are more than maxColors opaque colours, so the quantiser below always has
    // pixels to work on.
    out.exact = exactPalette(src, mask, maxColors, out);
    if (!out.exact) {
        WuQuantizer wu;
        for (int y = 0; y < out.height; ++y) {
            const std::uint8_t* row = src.row(y);
            // Without transparent pixels the mask may hold no image, so its rows must not be asked
            // for; the whole row can be added at once.
            if (!transparency) {
                wu.add(row, out.width);
                continue;
            }
            const QRgb* alpha = mask.row(y);
            for (int x = 0; x < out.width; ++x)
                if (qAlpha(alpha[x]) >= mask.threshold())
                    wu.addOne(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        }
        // Taken before wu.palette() turns the tables into running sums.
        const std::vector<WuQuantizer::Cell> cells = wu.cells();
        out.palette = refinePalette(cells, wu.palette(maxColors), kCellRounds);
        out.palette = refineOnPixels(src, mask, out.palette, kPixelRounds);
        mapNearest(src, mask, out.palette, out);

    }
    // The transparent entry is added after all mapping, at the end. Its black is therefore never a
    // candidate for opaque dark pixels, and the colours keep their indices: with three colours
    // they are 0 to 2 and the transparent index is 3. The pass then replaces the placeholder
    // zeros, which until now looked like the first colour.
    if (transparency) {
        out.transparentIndex = int(out.palette.size());
        out.palette.append(qRgb(0, 0, 0));
        const auto t = std::uint8_t(out.transparentIndex);
        for (int y = 0; y < out.height; ++y) {
            std::uint8_t* dst = out.indices.data() + std::size_t(y) * std::size_t(out.width);
            for (int x = 0; x < out.width; ++x)
                if (mask.transparent(x, y))
                    dst[x] = t;
        }
    }
    return out;
}

// 8 x 8 Bayer matrix: each threshold level once, neighbours far apart.
constexpr std::uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

inline int luminance(int r, int g, int b)
{
    // The weights add up to 256, so the shift divides by their total and 128 rounds. White gives
    // 65408 >> 8 = 255, and black 0.
    return (77 * r + 150 * g + 29 * b + 128) >> 8;
}

} // namespace

IndexedPicture toIndexed(const QImage& picture, int maxColors)
{
    // With the mask off, the colours behind transparent pixels take up palette entries like any
    // others.
    return quantise(picture, maxColors, 0);
}

IndexedPicture toIndexedWithTransparency(const QImage& picture, int maxColors, int alphaThreshold)
{
    // The lower limit is 1 because 0 would switch the mask off. At 1 only alpha 0 is transparent,
    // and at 256 every pixel of a picture with alpha is.
    return quantise(picture, maxColors, std::clamp(alphaThreshold, 1, 256));
}

QImage reduceColors(const QImage& picture, int n)
{
    // One-bit pictures have no more than two colours and are handed back unchanged, whatever n is.
    if (picture.isNull() || picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_MonoLSB)
        return picture;
    const IndexedPicture ip = toIndexed(picture, n);
    // Only ARGB32 keeps its alpha: each pixel takes red, green and blue from the palette and the
    // alpha byte from the source, so soft edges survive. Every other format comes back as RGB888.
    const bool keepAlpha = picture.format() == QImage::Format_ARGB32;
    QImage out = raster::newImage(ip.width, ip.height, keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB888,
                                  "reduced");
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    for (int y = 0; y < ip.height; ++y) {
        const std::uint8_t* idx = ip.indices.data() + std::size_t(y) * std::size_t(ip.width);
        if (keepAlpha) {
            const auto* src = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < ip.width; ++x)
                dst[x] = (ip.palette[idx[x]] & 0x00FFFFFFu) | (src[x] & 0xFF000000u);
        } else {
            uchar* dst = out.scanLine(y);
            for (int x = 0; x < ip.width; ++x, dst += 3) {
                const QRgb c = ip.palette[idx[x]];
                dst[0] = uchar(qRed(c));
                dst[1] = uchar(qGreen(c));
                dst[2] = uchar(qBlue(c));
            }
        }
    }
    return out;
}

QImage ditherToMono(const QImage& picture)
{
    if (picture.isNull())
        return picture;
    const QVector<QRgb> blackWhite{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    if (picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_MonoLSB) {
        // No dithering is needed here. The conversion fixes the bit order, with the leftmost pixel
        // in the highest bit, which the result has in the other branch too.
        QImage mono = picture.convertToFormat(QImage::Format_Mono);
        QVector<QRgb> table = mono.colorTable();
        table.resize(2);
        // The result must have black at 0 and white at 1. If entry 0 is the lighter one, the bits
        // are flipped to keep the picture's look. This has to be settled from the old table,
        // before the new one replaces it.
        const bool inverted = luminance(qRed(table[0]), qGreen(table[0]), qBlue(table[0]))
            > luminance(qRed(table[1]), qGreen(table[1]), qBlue(table[1]));
        if (inverted) {
            const int bytes = mono.bytesPerLine();
            for (int y = 0; y < mono.height(); ++y) {
                uchar* line = mono.scanLine(y);
                for (int i = 0; i < bytes; ++i)
                    line[i] = uchar(~line[i]);
            }
        }
        mono.setColorTable(blackWhite);
        return mono;
    }
    // White where the luminance is above the cell's threshold: level b of the
    // matrix stands for (b + 0.5) / 64 of full scale.
    std::array<int, 64> threshold{};
    // In whole numbers the thresholds run from 1 for level 0 to 253 for level 63, so luminance 0
    // is always black and 255 always white. Luminance 128 is above the thresholds of levels 0 to
    // 31, the last being 125, but not above the 129 of level 32, so half the pixels of each 8 x 8
    // tile turn white.
    for (int b = 0; b < 64; ++b)
        threshold[std::size_t(b)] = (2 * b + 1) * 255 / 128;
    QImage out = raster::newImage(picture.width(), picture.height(), QImage::Format_Mono, "black and white");
    out.setColorTable(blackWhite);
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    RowSource src(picture);
    const int w = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = src.row(y);
        const std::uint8_t* bayer = kBayer8[y & 7];
        uchar* dst = out.scanLine(y);
        // Starts the row all black, as the loop only ever sets bits.
        std::memset(dst, 0, std::size_t(out.bytesPerLine()));
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = row + 3 * x;
            // The highest bit of a byte is the leftmost pixel: x = 10 sets 0x20 in byte 1.
            if (luminance(p[0], p[1], p[2]) > threshold[bayer[x & 7]])
                dst[x >> 3] |= uchar(0x80u >> (x & 7));
        }
    }
    return out;
}

namespace {

// Gervautz and Purgathofer's octree: each level splits on one more bit of
// red, green and blue; leaves sum the pixels that reached them.
class Octree {
public:
    explicit Octree(int maxColors) : m_maxColors(std::max(1, maxColors)) { m_nodes.push_back(Node{}); }

    // Walks down from the root, creating nodes on the way, until it meets a leaf. That is at level
    // 8 at the latest, or earlier where reduce() has folded a branch; the pixel then joins the
    // sums of that leaf.
    void add(int r, int g, int b)
    {
        int node = 0;
        for (int level = 0;; ++level) {
            Node& n = m_nodes[std::size_t(node)];
            if (n.leaf) {
                n.r += std::uint64_t(r);
                n.g += std::uint64_t(g);
                n.b += std::uint64_t(b);
                ++n.count;
                break;
            }
            const int shift = 7 - level;
            // One bit of each channel picks the child, the highest bit first. The colour (200,
            // 100, 50) takes child 4 at the root, from the bits 1, 0, 0, and child 6 below it,
            // from 1, 1, 0.
            const int child = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
            if (n.children[std::size_t(child)] == 0) {
                // newNode() may enlarge m_nodes and so leave the reference n dangling, which is
                // why the node is looked up again by its index afterwards.
                const int created = newNode(level + 1);
                m_nodes[std::size_t(node)].children[std::size_t(child)] = created;
            }
            node = m_nodes[std::size_t(node)].children[std::size_t(child)];
        }
        // Folding a node with a single child does not lower the number of leaves, so more than one
        // round may be needed. It ends at the latest when the root itself is the only leaf.
        while (m_leaves > m_maxColors)
            reduce();
    }

    QVector<QRgb> palette() const
    {
        // Colours come in the order of their node slots, not by how often they occur.
        QVector<QRgb> out;
        for (const Node& n : m_nodes)
            if (n.leaf && n.count > 0 && !n.dead)
                out.append(qRgb(int((n.r + n.count / 2) / n.count), int((n.g + n.count / 2) / n.count),
                                int((n.b + n.count / 2) / n.count)));
        return out;
    }

private:
    struct Node {
        std::uint64_t r = 0, g = 0, b = 0, count = 0;
        std::array<int, 8> children{}; // 0 = none (the root is never a child)
        bool leaf = false;
        bool dead = false; // folded into its parent; its slot is reused
    };

    // Takes a freed slot before it enlarges the vector. Nodes at level 8 have used up all eight
    // bits and become leaves; the others are listed under their level, so that reduce() can find
    // them.
    int newNode(int level)
    {
        int index;
        if (!m_free.empty()) {
            index = m_free.back();
            m_free.pop_back();
            m_nodes[std::size_t(index)] = Node{};
        } else {
            index = int(m_nodes.size());
            m_nodes.push_back(Node{});
        }
        if (level == 8) {
            m_nodes[std::size_t(index)].leaf = true;
            ++m_leaves;
        } else {
            m_reducible[std::size_t(level)].push_back(index);
        }
        return index;
    }

    void reduce()
    {
        // Takes the deepest level that has inner nodes, where colours differ only in their low
        // bits, and there the node listed last. Since no inner node lies deeper, its children are
        // all leaves.
        int level = 7;
        while (level > 0 && m_reducible[std::size_t(level)].empty())
            --level;
        int index;
        if (level == 0) {
            index = 0; // everything folds into the root
        } else {
            index = m_reducible[std::size_t(level)].back();
            m_reducible[std::size_t(level)].pop_back();
        }
        Node& n = m_nodes[std::size_t(index)];
        int removed = 0;
        for (int& c : n.children) {
            if (c == 0)
                continue;
            foldInto(n, c, removed);
            c = 0;
        }
        n.leaf = true;
        // The node itself is now a leaf in place of those removed: with 257 leaves, folding three
        // children leaves 255.
        m_leaves = m_leaves - removed + 1;
        if (level == 0)
            for (auto& list : m_reducible)
                list.clear();
    }

    // Adds the subtree's sums to target and frees its nodes; counts leaves.
    void foldInto(Node& target, int index, int& leaves)
    {
        Node& n = m_nodes[std::size_t(index)];
        if (n.leaf) {
            ++leaves;
        } else {
            for (int c : n.children)
                if (c != 0)
                    foldInto(target, c, leaves);
        }
        // Nothing in this function adds nodes, so target and the other references stay valid
        // through the recursion.
        Node& again = m_nodes[std::size_t(index)];
        target.r += again.r;
        target.g += again.g;
        target.b += again.b;
        target.count += again.count;
        again = Node{};
        // palette() skips the slot until newNode() resets it for another use.
        again.dead = true;
        m_free.push_back(index);
    }

    int m_maxColors;
    int m_leaves = 0;
    std::vector<Node> m_nodes;
    std::vector<int> m_free;
    std::array<std::vector<int>, 8> m_reducible;
};

} // namespace

QVector<QRgb> octreePalette(const QImage& picture, int maxColors)
{
    if (picture.isNull())
        return {};
    // Alpha plays no part here: the colours behind transparent pixels are counted as well.
    Octree tree(std::clamp(maxColors, 1, 256));
    RowSource src(picture);
    for (int y = 0; y < src.height(); ++y) {
        const std::uint8_t* row = src.row(y);
        for (int x = 0; x < src.width(); ++x)
            tree.add(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    return tree.palette();
}

QImage mapFloydSteinberg(const QImage& picture, const QVector<QRgb>& palette)
{
    // A null image is the answer when there is nothing to map or no colour to map to.
    if (picture.isNull() || palette.isEmpty())
        return {};
    // Cut to what an Indexed8 picture can address; the mapper and the colour table have to agree
    // on the indices.
    const QVector<QRgb> table = palette.mid(0, 256);
    QImage out = raster::newImage(picture.width(), picture.height(), QImage::Format_Indexed8, "dithered");
    out.setColorTable(table);
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    NearestMapper mapper(table);
    const int w = picture.width();
    // Errors in sixteenths, one guard cell either side of the row.
    std::vector<int> current(std::size_t(w + 2) * 3, 0), next(std::size_t(w + 2) * 3, 0);
    RowSource src(picture);
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = src.row(y);
        uchar* dst = out.scanLine(y);
        // Every other row runs from right to left, so that the errors do not all drift the same
        // way; step turns the pattern of neighbours round with it.
        const bool reverse = (y & 1) != 0;
        const int step = reverse ? -1 : 1;
        // After the swap this holds the errors of a row that is already done.
        std::fill(next.begin(), next.end(), 0);
        for (int i = 0; i < w; ++i) {
            const int x = reverse ? w - 1 - i : i;
            int* err = &current[std::size_t(x + 1) * 3];
            int c[3];
            // Adding 8 before the shift rounds sixteenths to whole values. The clamp comes before
            // the error is measured, so what lies beyond 0 or 255 is dropped and not carried on to
            // other pixels.
            for (int k = 0; k < 3; ++k)
                c[k] = std::clamp(int(row[3 * x + k]) + ((err[k] + 8) >> 4), 0, 255);
            const int index = mapper.nearest(c[0], c[1], c[2]);
            dst[x] = uchar(index);
            const QRgb chosen = table[index];
            const int e[3] = {c[0] - qRed(chosen), c[1] - qGreen(chosen), c[2] - qBlue(chosen)};
            // Indices are shifted by one for the guard cell, so the neighbours of the first and
            // last pixel need no bounds check; what lands in a guard cell is never read.
            int* ahead = &current[std::size_t(x + 1 + step) * 3];
            int* below = &next[std::size_t(x + 1) * 3];
            int* belowBehind = &next[std::size_t(x + 1 - step) * 3];
            int* belowAhead = &next[std::size_t(x + 1 + step) * 3];
            for (int k = 0; k < 3; ++k) {
                // The shares 7, 3, 5 and 1 add up to 16, so the whole error is passed on. With
                // black and white only, a grey of 100 becomes black with error 100; the pixel
                // ahead receives 700 sixteenths, or 44 after rounding, and if it is also 100 it
                // counts as 144 and becomes white.
                ahead[k] += e[k] * 7;
                belowBehind[k] += e[k] * 3;
                below[k] += e[k] * 5;
                belowAhead[k] += e[k];
            }
        }
        std::swap(current, next);
    }
    return out;
}

} // namespace imaging
