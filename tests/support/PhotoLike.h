#pragma once
// The photo-like picture the tests and the micro-benchmarks share, in a
// header of its own so the benchmarks need none of the test support.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace testsupport {

// A picture with smooth gradients, edges and fine noise, like a photo
// (Format_RGB888). The same seed gives the same picture.
inline QImage makePhotoLike(int width, int height, unsigned seed = 1)
{
    QImage img(width, height, QImage::Format_RGB888);
    std::uint32_t state = seed * 2654435761u + 12345u;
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
            const double fx = double(x) / std::max(1, width - 1), fy = double(y) / std::max(1, height - 1);
            double r = 40 + 170 * fx, g = 60 + 120 * fy, b = 180 - 120 * fx * fy;
            const double d = std::hypot(x - cx, y - cy);
            if (d < radius) { // a bright disc with a hard edge, like a sunlit object
                r = 230 - 60 * d / radius;
                g = 200 - 30 * d / radius;
                b = 90;
            }
            if ((x / 16 + y / 16) % 7 == 0) { // some high-frequency texture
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

} // namespace testsupport
