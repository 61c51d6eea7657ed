#include "JpegQuality.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace imaging::jpeg {

namespace {

// The example tables of the JPEG standard, which libjpeg scales by quality.
constexpr int kLuma[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
constexpr int kChroma[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// libjpeg's scaling of a standard entry for a quality, limited to baseline.
int scaled(int base, int quality)
{
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    return std::clamp((base * scale + 50) / 100, 1, 255);
}

long distance(const std::uint16_t* table, const int* base, int quality)
{
    long d = 0;
    for (int i = 0; i < 64; ++i)
        d += std::labs(long(table[i]) - scaled(base[i], quality));
    return d;
}

} // namespace

int estimateQuality(const std::uint16_t* luma, const std::uint16_t* chroma)
{
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (int q = 1; q <= 100; ++q) {
        long d = distance(luma, kLuma, q);
        if (chroma)
            d += distance(chroma, kChroma, q);
        if (d <= bestDistance) { // on a tie, the higher quality
            bestDistance = d;
            best = q;
        }
    }
    return best;
}

} // namespace imaging::jpeg
