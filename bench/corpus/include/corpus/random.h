// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace bench {

// A small pseudo-random generator whose sequence depends on the seed alone.
// The standard distributions differ between library implementations, so the
// corpora draw every number through the few helpers below instead: a given
// seed yields the same file on every machine and compiler.
class Random {
public:
    explicit Random(std::uint64_t seed)
    {
        for (auto& word : m_state) {
            seed += 0x9e3779b97f4a7c15ULL;
            word = mix(seed);
        }
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotate(m_state[1] * 5, 7) * 9;
        const std::uint64_t shifted = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= shifted;
        m_state[3] = rotate(m_state[3], 45);
        return result;
    }

    // A whole number in [0, bound); bound must be above zero. The remainder's
    // slight lean towards small numbers does not matter for test data.
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }

    // A whole number in [low, high].
    std::uint64_t between(std::uint64_t low, std::uint64_t high) { return low + below(high - low + 1); }

    // A number in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // True with the given probability.
    bool chance(double probability) { return unit() < probability; }

    // The finaliser of SplitMix64: spreads the bits of a number over all 64.
    static std::uint64_t mix(std::uint64_t value)
    {
        value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
        value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
        return value ^ (value >> 31);
    }

private:
    static std::uint64_t rotate(std::uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

    std::uint64_t m_state[4]{};
};

} // namespace bench
