// divisors.hpp - the common divisors of two values and how many lie in a range.
//
// Every integer j that divides both a and b divides g = gcd(|a|, |b|), and so
// does -j. A range count is two rank look-ups: how many of those integers lie
// up to r, and how many below l. The sorted method looks both up in the list
// of signed divisors itself (rank_paths.hpp); the others rank two nonnegative
// keys among the positive divisors, the signs applied apart (range_keys.hpp).
// When both values are 0, every nonzero integer divides them and a rank is
// the key itself. 0 itself is never counted: nothing is divided by it.
//
// How a rank is found is chosen once, by the size of the set and the number
// of ranges to count (Method), and the set holds that method's state alone:
// - sorted (sorted_ranks.hpp): most g have under 100 divisors; up to
//   kSortedMost a fixed chain of halvings over the signed divisors.
// - buckets (large_set.hpp): for the largest sets, the large keys by
//   reflection from the divisors at the other end (reflection.hpp), the rest
//   by an index on the keys' leading bits that leads to a window of a few
//   divisors (bucket_index.hpp), built when the first key needs it.
// - walk (divisor_walk.hpp): with few ranges on a large set, building the
//   list would cost more than all of them; each key is counted from two short
//   lists.
//
// Cost: construction is the factorisation, then the method's own: for sorted
// the list, O(d * sum of exponents) for d divisors; for buckets the divisors
// up to 2^20 and the walk's lists, and the whole list and its index when a
// key first needs them; for the walk its two short lists. A range count
// allocates nothing and is O(log d) for sorted, O(1) for buckets and
// O(head divisors * log(tail divisors)) for the walk. Tested:
// tests/count_test.cpp against a brute-force scan with every method, one
// range at a time and in groups of every length, and where the choice
// switches; speed in bench/micro_count.cpp.
#pragma once

#include "count/divisor_walk.hpp"
#include "count/large_set.hpp"
#include "count/range_group.hpp"
#include "count/sorted_ranks.hpp"
#include "compat.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>
#include <variant>

namespace zelk {

// gcd(|a|, |b|); |-2^63| = 2^63 is representable here.
std::uint64_t common_divisor(std::int64_t a, std::int64_t b);

// The set of g = 0: every nonzero integer, whose rank is the key itself.
class EveryNonzero {
public:
    void count(RangeGroup group, std::uint64_t* counts) const;
};

class DivisorSet {
public:
    enum class Method : std::uint8_t { sorted, buckets, walk };
    // The largest set kept sorted (64 KiB of signed divisors); measured, see docs/performance.md.
    static constexpr std::uint64_t kSortedMost = 4096;
    // Fewer ranges than this on a larger set are counted by the walk (measured as above).
    static constexpr std::uint64_t kWalkBelow = 512;

    // The method that costs least for `ranges` range counts on a set of `divisors` positive divisors.
    static Method method_for(std::uint64_t divisors, std::uint64_t ranges);

    // The integers that divide every multiple of g (all nonzero integers for g = 0),
    // to count `ranges` ranges with.
    explicit DivisorSet(std::uint64_t g, std::uint64_t ranges = std::numeric_limits<std::uint64_t>::max());

    // How many of them lie in [l, r]: at most 2^64 - 1, reached by g = 0 on the widest range.
    std::uint64_t count(std::int64_t l, std::int64_t r) const;

    // The same for each range of a group, into counts[i] for range i.
    void count(RangeGroup group, std::uint64_t* counts) const;

    // The same for every range of `bounds`, l and r of each by turns, counted a group at a
    // time; counts is at least half as long as bounds.
    void count(span<const std::int64_t> bounds, span<std::uint64_t> counts) const;

    // The set of g counting by `method`, whatever its size (g = 0 needs none). A test seam, for the
    // tests and benchmarks of each method.
    static DivisorSet with_method_for_tests(std::uint64_t g, Method method);
    // The method the set counts with (for g = 0, the one asked for or chosen, which does not run).
    // A test seam, for the tests of the choice.
    Method method_for_tests() const { return method_; }

private:
    using Counter = std::variant<EveryNonzero, SortedRanks, LargeSet, DivisorWalk>;

    DivisorSet(std::uint64_t g, std::vector<PrimePower> powers, std::uint64_t ranges);
    DivisorSet(std::uint64_t g, std::vector<PrimePower> powers, Method method);

    static Counter counter_for(std::uint64_t g, std::vector<PrimePower> powers, Method method);

    Method method_;
    Counter counter_;
};

} // namespace zelk
