#include "ProgramRandom.h"

#include <chrono>

namespace orvane::textfx {

int Random::next(int range)
{
    m_state = m_state * 134775813u + 1u;
    if (range <= 0)
        return 0;
    // The high bits of the product scale the state into the range without
    // the bias of taking a remainder of the weak low bits.
    return int((std::uint64_t(m_state) * std::uint64_t(range)) >> 32);
}

std::uint32_t Random::clockSeed()
{
    const auto ticks = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(ticks).count());
    return std::uint32_t(ns ^ (ns >> 32));
}

Random Random::forPosition(std::uint32_t runSeed, int position)
{
    // SplitMix64's finaliser over both numbers: the generator is a plain LCG,
    // whose streams from seeds n and n + 1 would stay visibly related.
    std::uint64_t z = (std::uint64_t(runSeed) << 32 | std::uint32_t(position)) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return Random(std::uint32_t(z ^ (z >> 32)));
}

} // namespace orvane::textfx
