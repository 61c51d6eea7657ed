#pragma once
#include <cstdint>

namespace orvane::textfx {

// A small linear congruential generator: the random source of spray, noise
// and random watermark placement. There is no program-wide generator: each
// run and each preview owns one seed and gives every picture a generator of
// its own (forPosition), so that what a picture draws never depends on which
// thread draws it, or on what the preview drew in between.
class Random {
public:
    Random() = default;
    explicit Random(std::uint32_t seed) : m_state(seed) {}

    void seed(std::uint32_t value) { m_state = value; }
    // Seeds from the clock.
    void randomize() { m_state = clockSeed(); }
    std::uint32_t state() const { return m_state; }

    // Uniform in 0..range-1. Every call advances the generator, also for a
    // range of 0 or below, which gives 0.
    int next(int range);

    // A seed taken from the clock, different from one run to the next.
    static std::uint32_t clockSeed();
    // The generator of the picture at `position` in a list whose run has
    // this seed: a function of the two numbers alone. Neighbouring positions
    // get unrelated streams.
    static Random forPosition(std::uint32_t runSeed, int position);

private:
    std::uint32_t m_state = 0;
};

} // namespace orvane::textfx
