#pragma once
// What the seeded random runs of the gui tests share: the seed, taken from an
// environment variable when given, the dice drawn one number at a time, and
// a seed of its own for each configuration, so that one can be studied alone.
#include <cstdint>
#include <cstdlib>
#include <random>

namespace randomruns {

inline uint32_t seed(const char* variable, uint32_t fallback) {
    const char* given = getenv(variable);
    return given && *given ? (uint32_t)strtoul(given, nullptr, 0) : fallback;
}

// std::mt19937 gives the same numbers everywhere, its distributions do not
struct Dice {
    std::mt19937 gen;
    explicit Dice(uint32_t seed) : gen(seed) {}
    int between(int lo, int hi) { return lo + (int)(gen() % (uint32_t)(hi - lo + 1)); }
    bool percent(int p) { return between(1, 100) <= p; }
    template<class T, size_t N> const T& pick(const T (&from)[N]) { return from[between(0, (int)N - 1)]; }
};

inline uint32_t configurationSeed(uint32_t base, int index) {
    uint64_t z = ((uint64_t)base << 32 | (uint32_t)index) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return (uint32_t)(z ^ (z >> 31));
}

} // namespace randomruns
