// Seeded random source. The mapping to ranges is our own (not the standard
// distributions), so a seed gives the same game on every compiler.
#pragma once
#include <cstdint>

namespace eng {

class Random {
public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed) {
        state_ = seed ? seed : 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 4; ++i) Next();
    }
    // splitmix64
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Whole number in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive) {
        if (maxExclusive <= minInclusive) return minInclusive;
        uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
        return static_cast<int>(minInclusive + static_cast<int64_t>(Next() % span));
    }
    // Float in [minInclusive, maxInclusive].
    float Range(float minInclusive, float maxInclusive) {
        double u = static_cast<double>(Next() >> 11) / static_cast<double>((1ull << 53) - 1);
        return static_cast<float>(minInclusive + (maxInclusive - minInclusive) * u);
    }

private:
    uint64_t state_ = 0;
};

}  // namespace eng
