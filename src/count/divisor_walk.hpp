// divisor_walk.hpp - how many divisors of g lie in [1, m], without the list of them all.
//
// A run with few queries would spend most of its time building the sorted
// divisor list of a large set. Instead g's prime powers are split in two: the "tail" gets those with
// the most exponents while its divisors stay few (kTailMost), the "head" the
// rest, and each part gets its own sorted list of divisors. Every divisor of g
// is one product h * t, so the divisors up to m are, summed over the head's
// h <= m, the tail's t <= m / h: one division and one binary search per h.
//
// Cost: building the two lists, O(kTailMost) or less; per key at most
// (head divisors) * (a division and log2(kTailMost) steps); memory 8 bytes
// per divisor of either part.
// Tested: tests/count_test.cpp against the sorted list and a brute-force scan;
// speed in bench/micro_count.cpp (WalkOrBuild).
#pragma once

#include "count/range_group.hpp"
#include "number/factor.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

class DivisorWalk {
public:
    // The most divisors the tail may have (32 KiB of them, within L1).
    static constexpr std::uint64_t kTailMost = 4096;

    // The walk over g >= 1, given as its prime powers (in any order); empty for g = 1.
    explicit DivisorWalk(std::vector<PrimePower> powers);

    // The number of divisors d of g with 1 <= d <= m.
    std::uint64_t up_to(std::uint64_t m) const;

    // The counts of a group's ranges, counts[i] for range i.
    void count(RangeGroup group, std::uint64_t* counts) const;

private:
    std::vector<std::uint64_t> head_;
    std::vector<std::uint64_t> tail_;
};

} // namespace zelk
