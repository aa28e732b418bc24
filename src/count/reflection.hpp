// reflection.hpp - the ranks of large keys, from the divisors at the other end of the list.
//
// For a divisor d of g >= 1 and a key m >= 1, d lies above m exactly when its
// cofactor g / d lies at most floor((g - 1) / m): d > m <=> g/d < g/m <=>
// (g/d) m < g <=> g/d <= (g - 1) / m. So the rank of m, the divisors in
// [1, m], is d(g) less the divisors up to q = floor((g - 1) / m), and a large
// key has a small q. Above (g - 1) / kTable, q < kTable, and the rank is one
// division and one read of a table of kTable ranks (4 KiB, in L1). Above
// (g - 1) / kListed, q < kListed, and the divisors up to q are found by a
// binary search of the short list of those below kListed. Of uniform 64-bit
// bounds on a g near 2^63, all but about one key in a thousand lie above
// (g - 1) / kTable, and all but one in a million above (g - 1) / kListed.
// Neither needs the list of all divisors, which the keys below are left to
// (large_set.hpp).
//
// Cost: building, the divisors below kListed (O(their number * sum of
// exponents) and a radix sort: 12384 of them for the most divisors below
// 2^63, some 30 us) and the table. Memory: 4 bytes per such divisor and the
// table's 4 KiB. A rank is one 64-bit division and a table read, or a
// division and a binary search of the short list. The table's ranks of a
// group are made by the rank path (rank_paths.hpp), several keys at a time.
// Tested: tests/count_test.cpp against divisors listed independently, at
// every key next to an exact quotient (next to each divisor whose cofactor
// lies below kListed, to (g - 1) / q and g / q) and at the edges of each
// part, for g = 1, 2^63, 2^63 - 1, the most divisors below 2^63 and one more
// than that, on every rank path; tests/fast_path_test.cpp each path's own
// counts, and through a large set (large_set.hpp).
#pragma once

#include "count/range_group.hpp"
#include "count/rank_paths.hpp"
#include "number/factor.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

class Reflection {
public:
    static constexpr std::uint64_t kTable = rank::Table::kTable;
    static constexpr std::uint64_t kListed = std::uint64_t{1} << 20; // as divisors_below_2_to_20 lists them

    // The reflection of g >= 1, given as its prime powers (in any order).
    Reflection(std::uint64_t g, const std::vector<PrimePower>& powers);

    // The keys ranked from the table lie above this, those from the list above list_above().
    std::uint64_t table_above() const { return table_above_; }
    std::uint64_t list_above() const { return list_above_; }

    // The number of divisors in [1, m]: for m > table_above(), and for m > list_above().
    std::uint64_t rank_by_table(std::uint64_t m) const { return ranks_[cofactors_ / m]; }
    std::uint64_t rank_by_list(std::uint64_t m) const;

    // The counts of a group by the table, where every key of it lies above table_above(): true;
    // else false, with counts left to the caller. On the rank path chosen for the processor
    // (rank_paths.hpp).
    bool by_table(RangeGroup group, std::uint64_t* counts) const { return path_->by_table(table(), group, counts); }

    // The table as the paths see it, and the path that ranks from it. Test seams, for the tests of
    // each path.
    rank::Table table_for_tests() const { return table(); }
    const rank::Path& path_for_tests() const { return *path_; }

private:
    rank::Table table() const { return {ranks_.data(), cofactors_, table_above_}; }

    std::uint64_t cofactors_;   // g - 1
    std::uint64_t divisors_;    // d(g)
    std::uint64_t table_above_; // (g - 1) / kTable
    std::uint64_t list_above_;  // (g - 1) / kListed
    std::vector<std::uint32_t> short_list_; // the divisors below kListed, in increasing order
    // For each q < kTable, d(g) less the divisors in [1, q]: the rank of every key m with
    // (g - 1) / m = q. Not in the object, which the divisor set holds in its variant: the stack of
    // every run, large set or not, would be 4 KiB deeper.
    std::vector<std::uint32_t> ranks_;
    const rank::Path* path_;
};

} // namespace zelk
