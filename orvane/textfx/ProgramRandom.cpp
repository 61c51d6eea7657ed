#include "ProgramRandom.h"

#include <chrono>

namespace orvane::textfx {

void Random::randomize()
{
    const auto ticks = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(ticks).count());
    m_state = std::uint32_t(ns ^ (ns >> 32));
}

int Random::next(int range)
{
    m_state = m_state * 134775813u + 1u;
    if (range <= 0)
        return 0;
    // The high bits of the product scale the state into the range without
    // the bias of taking a remainder of the weak low bits.
    return int((std::uint64_t(m_state) * std::uint64_t(range)) >> 32);
}

Random& programRandom()
{
    static Random generator;
    return generator;
}

} // namespace orvane::textfx
