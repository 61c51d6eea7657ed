#pragma once
#include <cstdint>

namespace orvane::textfx {

// A small linear congruential generator. The program has one (programRandom)
// shared by spray, noise and random watermark placement, so that a seed fixes
// all of them at once; tests seed it to get repeatable results.
class Random {
public:
    void seed(std::uint32_t value) { m_state = value; }
    // Seeds from the clock, as placement does before every watermark.
    void randomize();
    std::uint32_t state() const { return m_state; }

    // Uniform in 0..range-1. Every call advances the generator, also for a
    // range of 0 or below, which gives 0.
    int next(int range);

private:
    std::uint32_t m_state = 0;
};

// The program's one generator. Used from one thread at a time (the preview
// and the batch run never overlap).
Random& programRandom();

} // namespace orvane::textfx
