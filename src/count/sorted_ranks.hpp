// sorted_ranks.hpp - range counts over a small set by a fixed chain of halvings.
//
// The signed divisors, padded with the largest int64 to a power of two, fit
// in a few cache lines; a rank is a fixed number of halvings, each a compare
// and a conditional move, so that no branch depends on the key and no sign
// work is needed. Several ranges are searched side by side, as each halving
// waits for the load before it.
//
// Cost: building, O(d) from the sorted list of d divisors; memory 16 bytes
// per divisor, padded to a power of two; a range count allocates nothing and
// is 2 * (log2(2d) + 1) halvings. Tested: tests/count_test.cpp against a
// brute-force scan; speed in bench/micro_count.cpp (RangeCount/sorted_*).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

class SortedRanks {
public:
    // From the positive divisors of g >= 1, in increasing order.
    explicit SortedRanks(const std::vector<std::uint64_t>& positive);

    // n ranges, bounds holding l and r of each by turns: counts[i] for bounds[2i], bounds[2i + 1].
    void count(const std::int64_t* bounds, std::size_t n, std::uint64_t* counts) const;

private:
    // Every signed divisor in int64 in increasing order, then padding up to 2^halvings_.
    std::vector<std::int64_t> signed_;
    std::size_t listed_ = 0;
    int halvings_ = 0;
};

} // namespace zelk
