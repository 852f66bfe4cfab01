// Seeded random choices for generated test cases, the same with every standard library.
#ifndef TALVANE_TEST_RANDOM_DRAW_H
#define TALVANE_TEST_RANDOM_DRAW_H

#include <cstdint>
#include <random>

namespace talvane::test {

// Draws from the engine's raw output, which the standard fixes, rather than from distributions.
class Draw {
public:
    explicit Draw(std::uint32_t seed) : engine_(seed) {}
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    // From low to high, both included.
    int from(int low, int high) { return low + below(high - low + 1); }
    // In [low, high).
    double between(double low, double high) { return low + (high - low) * (static_cast<double>(static_cast<std::uint32_t>(engine_())) / 4294967296.0); }

private:
    std::mt19937 engine_;
};

}  // namespace talvane::test

#endif
