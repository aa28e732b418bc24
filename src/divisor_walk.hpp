// divisor_walk.hpp - how many divisors of g lie in [1, m], from g's prime powers alone.
//
// A run with few queries would spend most of its time building the sorted
// divisor list (5 ms for the 161280 divisors of the value below 2^63 with the
// most). Counting a key straight from the factorisation stores nothing: a
// depth-first walk over the prime powers multiplies out only the divisors
// <= m, and cuts short every branch that the rest of g cannot take past m
// (all of its divisors count) and the last prime, whose powers are counted
// without a walk. Each divisor d > m pairs with g / d < g / m, so a key above
// sqrt(g) is counted from the other side, and the walk never goes past 2^32.
//
// Cost: at most about half the divisors of g without its largest prime power
// per key (tens of microseconds for the value above, far less on most keys);
// memory O(number of prime factors), at most 15 distinct primes below 2^64.
// Tested: tests/count_test.cpp against the sorted list and a brute-force scan;
// speed in bench/micro_count.cpp (WalkRank).
#pragma once

#include "factor.hpp"

#include <cstdint>
#include <vector>

namespace zelk {

class DivisorWalk {
public:
    // The walk over g >= 1, given as its prime powers (in any order).
    DivisorWalk(std::uint64_t g, std::vector<PrimePower> powers);

    // The number of divisors d of g with 1 <= d <= m.
    std::uint64_t up_to(std::uint64_t m) const;

private:
    struct Level {
        std::uint64_t prime;
        int exponent;
        std::uint64_t rest_product; // this level's prime power times those of every level after it
        std::uint64_t rest_count;   // how many divisors that product has
    };

    // The divisors c * e <= m, e made of the levels from `level` on; c <= m < 2^32.
    std::uint64_t walk(std::size_t level, std::uint64_t c, std::uint64_t m) const;

    std::uint64_t g_;
    std::uint64_t total_;
    std::vector<Level> levels_; // the last one counted in closed form
};

} // namespace zelk
