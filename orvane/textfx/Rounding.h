#pragma once
#include <cmath>

namespace orvane::textfx {

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4), the rounding the renderer's sizes and weights are defined with.
inline int roundHalfEven(double value)
{
    const double floorValue = std::floor(value);
    const double diff = value - floorValue;
    double result = floorValue;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floorValue, 2.0) != 0.0))
        result += 1.0;
    return int(result);
}

} // namespace orvane::textfx
