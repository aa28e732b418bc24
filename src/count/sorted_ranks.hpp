// sorted_ranks.hpp - range counts over a small set by a fixed chain of halvings.
//
// The signed divisors, padded with the largest int64 to a power of two, fit
// in a few cache lines. A rank is found without a branch on the key and
// without sign work, by the path chosen for the processor (rank_paths.hpp):
// a fixed number of halvings, each a compare and a conditional move, several
// ranges side by side, as each halving waits for the load before it; or, for
// lists of up to rank::kMost entries, vector compares with the splitters and
// then with one block.
//
// Cost: building, O(d) from the sorted list of d divisors; memory 16 bytes
// per divisor, padded to a power of two (at least 64 entries), and 8 bytes
// per block of 8; a range count allocates nothing and is
// 2 * (log2(2d) + 1) halvings, or two blocks' compares. Tested:
// tests/count_test.cpp against a brute-force scan, on every path; speed in
// bench/micro_count.cpp (RangeCount/sorted_*).
#pragma once

#include "count/range_group.hpp"
#include "count/rank_paths.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

class SortedRanks {
public:
    // From the positive divisors of g >= 1, in increasing order.
    explicit SortedRanks(const std::vector<std::uint64_t>& positive);

    // The counts of a group's ranges, counts[i] for range i.
    void count(RangeGroup group, std::uint64_t* counts) const;

    // The list as the paths see it, and the path that counts it. Test seams, for the tests of each
    // path.
    rank::Layout layout_for_tests() const { return layout(); }
    const rank::Path& path_for_tests() const { return *path_; }

private:
    rank::Layout layout() const { return {signed_.data(), splitters_.data(), listed_, halvings_}; }

    // Every signed divisor in int64 in increasing order, then padding up to 2^halvings_ entries,
    // and at least rank::kFewest.
    std::vector<std::int64_t> signed_;
    std::vector<std::int64_t> splitters_; // for lists of at most rank::kMost entries
    std::size_t listed_ = 0;
    int halvings_ = 0;
    const rank::Path* path_ = nullptr;
};

} // namespace zelk
