/*
 * Turns one line of text into an 8-bit coverage mask and applies effects to it in place.
 * RenderText first asks the owner's cache; failing that, it measures the text, sizes the mask,
 * draws the outline enlarged in tiles and averages each block of samples into one mask pixel. The
 * measure carries the scale it was made with, and the drawing has to use that same scale. Effects
 * work on whatever the mask holds, so they come after RenderText, and their order changes the
 * result. The cache receives its copy before any effect has run.
 */
#include "TIAMask.h"

#include "PictureCanvas.h"
#include "ProgramRandom.h"
#include "Rounding.h"
#include "TextOutline.h"
#include "uFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace orvane::textfx {

namespace {

// Bounds both the supersampled scratch canvas and the mask (64 Mi pixels).
// A text that needs a larger scratch canvas is drawn with less
// supersampling; one whose mask alone is larger is refused.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 26;

// The side of a scratch tile in mask pixels: 512 x 512 samples at 4 x 4.
constexpr int kTileBlocks = 128;

// Positions beyond an edge give the edge itself, so the spray and the blur repeat the border
// pixels instead of reading outside the mask.
int clampIndex(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

} // namespace

TextMeasure turnedBox(int cx, int cy, int orientationTenths)
{
    TextMeasure result;
    if (orientationTenths == 0) {
        result.size = QSize(cx, cy);
        return result;
    }
    const double a = orientationTenths * std::numbers::pi / 1800.0;
    // Quarter turns get exact sines, so that corners at a half pixel round
    // the same way on every machine instead of by the last bit of pi.
    auto exact = [](double v) {
        // The cosine of a quarter turn comes out near 6e-17 rather than 0.
        if (std::abs(v) < 1e-12)
            return 0.0;
        if (std::abs(std::abs(v) - 1.0) < 1e-12)
            return std::copysign(1.0, v);
        return v;
    };
    const double c = exact(std::cos(a)), s = exact(std::sin(a));
    const double hw = cx / 2.0, hh = cy / 2.0;
    // Screen coordinates point down, so this turns counter-clockwise as seen.
    auto turn = [c, s](double x, double y) {
        return QPoint(roundHalfEven(x * c + y * s), roundHalfEven(-x * s + y * c));
    };
    // The first corner is the cell's top-left; the offset below relies on that place in the array.
    const QPoint corners[4] = {turn(-hw, -hh), turn(hw, -hh), turn(-hw, hh), turn(hw, hh)};
    int minX = corners[0].x(), maxX = minX, minY = corners[0].y(), maxY = minY;
    for (const QPoint& p : corners) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    result.size = QSize(maxX - minX, maxY - minY);
    // The box is laid with its centre at half its size. A 10 x 4 cell at 900 tenths has its
    // top-left turned to (-2, 5) in a 4 x 10 box, so the offset is (0, 10), the bottom-left corner
    // of the box.
    result.offset = QPoint(result.size.width() / 2 + corners[0].x(), result.size.height() / 2 + corners[0].y());
    return result;
}

int italicAllowance(int cx, int length)
{
    // The advance of a slanted face ends before the overhang of its last
    // letter; a fixed share of the mean advance makes room for it.
    // 0.3 * cx / length, rounded half to even in integers: a double of 0.3
    // would turn exact halves such as 35 / 3 * 0.3 into 3.4999...
    if (length <= 0)
        return 0;
    // For cx = 35 and length 3 this is 105 / 30: quotient 3, remainder 15, an exact half, and the
    // odd 3 goes up to 4. With cx = 25 the quotient is 2, which is even and stays.
    const long long num = 3LL * cx, den = 10LL * length;
    long long q = num / den;
    const long long twice = 2 * (num % den);
    if (twice > den || (twice == den && q % 2 != 0))
        ++q;
    return int(q);
}

TIAMask::TIAMask(TIAFont* owner) : m_owner(owner) {}

void TIAMask::Assign(const TIAMask& source)
{
    if (&source == this)
        return;
    m_quality = source.m_quality;
    m_width = source.m_width;
    m_height = source.m_height;
    m_stride = source.m_stride;
    m_data = source.m_data;
}

int TIAMask::ScaleFactor() const
{
    if (m_quality <= 0)
        return 4;
    if (m_quality >= 3)
        return 1;
    return 4 - m_quality;
}

void TIAMask::SetSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Multiplied in 64 bits and checked before any member changes, so a refused size leaves the
    // mask as it was.
    if (std::int64_t(width) * height > kMaxPixels)
        throw ETextTooLarge();
    m_width = width;
    m_height = height;
    // Rounds up to a multiple of 4: a width of 5 gives a stride of 8, a width of 8 stays 8.
    m_stride = (width + 3) & ~3;
    m_data.assign(std::size_t(m_stride) * std::size_t(height), 0);
}

// The pointer holds only until the mask is resized, assigned or rendered again, since each of
// these can replace the storage. Only the first m_width bytes are pixels; the rest of the stride
// is padding.
std::uint8_t* TIAMask::Row(int y)
{
    if (y < 0 || y >= m_height)
        throw EInvalidLine();
    return m_data.data() + std::size_t(y) * std::size_t(m_stride);
}

const std::uint8_t* TIAMask::Row(int y) const
{
    if (y < 0 || y >= m_height)
        throw EInvalidLine();
    return m_data.data() + std::size_t(y) * std::size_t(m_stride);
}

TextMeasure TIAMask::measureAt(const QString& text, int scale) const
{
    TextMeasure result;
    result.scale = scale;
    const PictureCanvas* canvas = m_owner ? m_owner->Canvas() : nullptr;
    if (!canvas)
        return result;
    const CanvasFont& desc = canvas->font;
    // Measured with the enlarged font that will be drawn, then divided rounding up, so that a
    // partly covered last pixel is not cut off: 100 samples at scale 3 give 34 pixels.
    const QSize raw = measureString(makeQFont(desc, scale), text);
    int cx = (raw.width() + scale - 1) / scale;
    const int cy = (raw.height() + scale - 1) / scale;
    if (desc.italic && !text.isEmpty())
        cx += italicAllowance(cx, int(text.size()));
    const TextMeasure turned = turnedBox(cx, cy, desc.orientation);
    result.size = turned.size;
    result.offset = turned.offset;
    return result;
}

TextMeasure TIAMask::MeasureText(const QString& text) const
{
    TextMaskCache* cache = m_owner ? m_owner->MaskCache() : nullptr;
    // A hit gives the measure the stored mask was drawn with, so the size and offset reported here
    // agree with what RenderText copies.
    if (cache && m_owner->Canvas())
        if (const auto drawn = cache->find(text, m_owner->Canvas()->font, m_quality))
            return drawn->measure;
    int scale = ScaleFactor();
    TextMeasure m = measureAt(text, scale);
    // Lowers the scale until the scratch size fits, measuring afresh because the rounded sizes
    // depend on the scale. A mask of about 10000 x 1000 needs 160 million samples at 4 and 90
    // million at 3, both over the limit, and settles at 2 with 40 million.
    while (scale > 1
           && std::int64_t(m.size.width()) * scale * std::int64_t(m.size.height()) * scale > kMaxPixels) {
        --scale;
        m = measureAt(text, scale);
    }
    if (std::int64_t(m.size.width()) * m.size.height() > kMaxPixels)
        throw ETextTooLarge();
    return m;
}

void TIAMask::RenderText(const QString& text)
{
    const PictureCanvas* canvas = m_owner ? m_owner->Canvas() : nullptr;
    if (!canvas)
        return;
    TextMaskCache* cache = m_owner->MaskCache();
    if (cache)
        if (const auto drawn = cache->find(text, canvas->font, m_quality)) {
            // The rows are copied, not shared, because the effects write into them while the entry
            // serves later pictures.
            m_width = drawn->width;
            m_height = drawn->height;
            m_stride = drawn->stride;
            m_data = drawn->data;
            return;
        }
    const TextMeasure m = MeasureText(text);
    SetSize(m.size.width(), m.size.height());
    // An empty mask has nothing to draw, but its measure is still cached below.
    if (m_width > 0 && m_height > 0)
        drawText(text, m);
    if (cache) {
        auto drawn = std::make_shared<TextMaskCache::Entry>();
        drawn->measure = m;
        drawn->width = m_width;
        drawn->height = m_height;
        drawn->stride = m_stride;
        drawn->data = m_data;
        cache->insert(text, canvas->font, m_quality, std::move(drawn));
    }
}

void TIAMask::drawText(const QString& text, const TextMeasure& m)
{
    const PictureCanvas* canvas = m_owner->Canvas();
    // Taken from the measure and not from ScaleFactor(), since a large text may have been measured
    // at a lower scale.
    const int f = m.scale;
    const CanvasFont& desc = canvas->font;
    // The offset is in mask pixels, the transform in samples.
    const QPoint at = desc.orientation == 0 ? QPoint(0, 0) : m.offset * f;
    const TextOutline outline(makeQFont(desc, f), text);
    // The scratch canvas is drawn tile by tile, each tile reduced into the
    // mask pixels it covers; tiles are whole f x f blocks.
    outline.fillTiles(QSize(m_width * f, m_height * f), kTileBlocks * f, cellTransform(at, desc.orientation),
                      [&](const QImage& tile, QPoint origin) {
                          // Back from samples to mask pixels: at scale 4 a tile starting at sample
                          // 512 fills the mask from column 128. The minimum below keeps the writes
                          // inside the mask.
                          const int x0 = origin.x() / f, y0 = origin.y() / f;
                          reduceBlocks(tile, f, x0, y0, std::min(m_width - x0, tile.width() / f),
                                       std::min(m_height - y0, tile.height() / f));
                      });
}

void TIAMask::reduceBlocks(const QImage& scratch, int f, int x0, int y0, int w, int h)
{
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = Row(y0 + y) + x0;
        const uchar* g0 = scratch.constScanLine(y * f);
        switch (f) {
        case 4: {
            const uchar* g1 = scratch.constScanLine(y * f + 1);
            const uchar* g2 = scratch.constScanLine(y * f + 2);
            const uchar* g3 = scratch.constScanLine(y * f + 3);
            for (int x = 0, j = 0; x < w; ++x, j += 4) {
                int sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += g0[j + k] + g1[j + k] + g2[j + k] + g3[j + k];
                // Sixteen samples of 255 sum to 4080, which gives 255 again, so the result fits
                // the byte.
                out[x] = std::uint8_t(sum / 16);
            }
            break;
        }
        case 3: {
            // The top-right and bottom-left samples count half, so eight
            // full weights divide the sum.
            const uchar* g1 = scratch.constScanLine(y * f + 1);
            const uchar* g2 = scratch.constScanLine(y * f + 2);
            for (int x = 0, j = 0; x < w; ++x, j += 3) {
                // The halves are cut to whole numbers before they are added: nine samples of 255
                // give 2039, and 2039 / 8 is 254.
                const int sum = g0[j] + g0[j + 1] + g0[j + 2] / 2 + g1[j] + g1[j + 1] + g1[j + 2] + g2[j] / 2
                    + g2[j + 1] + g2[j + 2];
                out[x] = std::uint8_t(sum / 8);
            }
            break;
        }
        case 2: {
            const uchar* g1 = scratch.constScanLine(y * f + 1);
            for (int x = 0, j = 0; x < w; ++x, j += 2)
                out[x] = std::uint8_t((g0[j] + g0[j + 1] + g1[j] + g1[j + 1]) / 4);
            break;
        }
        // At scale 1 a sample is already a mask pixel.
        default:
            std::copy(g0, g0 + w, out);
            break;
        }
    }
}

void TIAMask::MakeOutline()
{
    if (m_width < 3 || m_height < 3)
        return;
    // The differences have to come from the untouched mask; written in place, each row would feed
    // its results into the next.
    const std::vector<std::uint8_t> source = m_data;
    for (int y = 1; y <= m_height - 2; ++y) {
        const std::uint8_t* a = source.data() + std::size_t(y - 1) * m_stride;
        const std::uint8_t* m = a + m_stride;
        const std::uint8_t* b = m + m_stride;
        std::uint8_t* out = Row(y);
        for (int x = 1; x <= m_width - 2; ++x) {
            // Adds the differences across the pixel along the vertical, the horizontal and both
            // diagonals. Even areas give 0; an upright edge from 0 to 255 gives 0 + 255 + 255 +
            // 255, divided by 4 to 191. The outermost pixels keep their values.
            const int value = (std::abs(b[x] - a[x]) + std::abs(m[x + 1] - m[x - 1]) + std::abs(b[x - 1] - a[x + 1])
                               + std::abs(b[x + 1] - a[x - 1]))
                / 4;
            out[x] = std::uint8_t(std::min(value, 255));
        }
    }
}

void TIAMask::SprayMask(int amount)
{
    if (m_owner) {
        SprayMask(amount, m_owner->RandomSource());
    } else {
        // A default generator starts from state 0, so without an owner the same mask and amount
        // give the same spray each time.
        Random own;
        SprayMask(amount, own);
    }
}

void TIAMask::SprayMask(int amount, Random& random)
{
    amount = std::min(amount, 100);
    if (amount <= 0 || m_width == 0 || m_height == 0)
        return;
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* out = Row(y);
        for (int x = 0; x < m_width; ++x) {
            // Draws a reach d of 0..amount, then a shift of -(d - 1)..d on each axis: d = 3 gives
            // -2..3. With d = 0 both further calls return 0 yet still advance the generator, so a
            // pixel takes three draws in either case.
            const int d = random.next(amount + 1);
            const int r1 = random.next(2 * d);
            const int r2 = random.next(2 * d);
            const int sx = clampIndex(x + d - r1, m_width - 1);
            const int sy = clampIndex(y + d - r2, m_height - 1);
            // Reads the mask being rewritten, so a pixel can pick up a value that was itself
            // already moved.
            out[x] = m_data[std::size_t(sy) * m_stride + sx];
        }
    }
}

void TIAMask::MirrorHorz()
{
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* row = Row(y);
        // Reverses the pixels only; the padding has to stay at the end of the row.
        std::reverse(row, row + m_width);
    }
}

void TIAMask::MirrorVert()
{
    for (int y = 0, z = m_height - 1; y < z; ++y, --z)
        std::swap_ranges(Row(y), Row(y) + m_stride, Row(z));
}

void TIAMask::BlurMask(int strength)
{
    strength = std::min(strength, 100);
    if (strength <= 0 || m_width == 0 || m_height == 0)
        return;
    // 100 percent gives 255 and 50 percent gives 127.5, rounded to the even 128.
    const int weight = roundHalfEven(strength * 255 / 100.0);
    // The 5 x 5 box sum as a sum of 5 horizontal sums: the same integers,
    // a fifth of the additions.
    std::vector<int> rowSums(std::size_t(m_width) * m_height);
    // The row sums are complete before the second pass overwrites the mask, so the blur sees only
    // original values.
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* src = Row(y);
        int* sums = rowSums.data() + std::size_t(y) * m_width;
        for (int x = 0; x < m_width; ++x) {
            int s = 0;
            for (int dx = -2; dx <= 2; ++dx)
                s += src[clampIndex(x + dx, m_width - 1)];
            sums[x] = s;
        }
    }
    for (int y = 0; y < m_height; ++y) {
        const int* rows[5];
        for (int dy = -2; dy <= 2; ++dy)
            rows[dy + 2] = rowSums.data() + std::size_t(clampIndex(y + dy, m_height - 1)) * m_width;
        std::uint8_t* out = Row(y);
        for (int x = 0; x < m_width; ++x) {
            const int sum = rows[0][x] + rows[1][x] + rows[2][x] + rows[3][x] + rows[4][x];
            const int blurred = (2 * sum + 25) / 50; // sum / 25 rounded; it never ends in exactly a half
            // Full strength is taken directly, because a weight of 255 over 256 falls short: from
            // 0 towards 200 it would reach 199. At weight 128 the same step gives 100.
            if (weight == 255)
                out[x] = std::uint8_t(blurred);
            else
                out[x] = std::uint8_t(out[x] + (((blurred - out[x]) * weight) >> 8));
        }
    }
}

} // namespace orvane::textfx
