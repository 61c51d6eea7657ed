#pragma once
// What the micro-benchmarks share: a photo-like picture, so that the codecs
// and the resampler do the work real pictures cost them.
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bench {

// Smooth gradients, a hard-edged disc, a texture and fine noise: like a photo,
// so the codecs do the work real pictures cost them.
inline QImage photoLike(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB888);
    std::uint32_t state = 2654435761u + 12345u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const double cx = width * 0.37, cy = height * 0.61, radius = std::min(width, height) * 0.23;
    for (int y = 0; y < height; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / (width - 1), fy = double(y) / (height - 1);
            double r = 40 + 170 * fx, g = 60 + 120 * fy, b = 180 - 120 * fx * fy;
            const double d = std::hypot(x - cx, y - cy);
            if (d < radius) {
                r = 230 - 60 * d / radius;
                g = 200 - 30 * d / radius;
                b = 90;
            }
            if ((x / 16 + y / 16) % 7 == 0) {
                r *= 0.7;
                g *= 0.8;
            }
            const int n = int(next() % 17) - 8;
            row[3 * x + 0] = uchar(std::clamp(int(r) + n, 0, 255));
            row[3 * x + 1] = uchar(std::clamp(int(g) + n, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(int(b) + n, 0, 255));
        }
    }
    return img;
}

} // namespace bench
