// divisors.hpp - the common divisors of two values and how many lie in a range.
//
// Every integer j that divides both a and b divides g = gcd(|a|, |b|), and so
// does -j. A range count is two rank look-ups: how many of those integers lie
// up to r, and how many below l. When both values are 0, every nonzero integer
// divides them and a rank is the value itself. 0 itself is never counted:
// nothing is divided by it.
//
// How a rank is found is chosen once, by the size of the set and the number
// of ranges to count (Method):
// - sorted: most g have under 100 divisors. The signed divisors, padded with
//   the largest int64 to a power of two, fit in a few cache lines, and a rank
//   is a fixed number of halvings, each a compare and a conditional move, so
//   that no branch depends on the key and no sign work is needed. Up to
//   kSortedMost divisors (64 KiB, within L2) this beats the buckets.
// - buckets: a binary search over up to 161280 divisors (1.3 MB, beyond the L2
//   cache) would be about 18 dependent cache misses. Instead a small index on
//   the leading bits of |key|, like a floating-point exponent and mantissa,
//   leads straight to the few divisors that share them, and a fixed number of
//   halvings among those finishes the look-up. The two reads are still two
//   cache misses in a row (the list lies in L3), so ranges are counted in
//   groups of kGroup: the index entries of every bound in the group are
//   prefetched, then the list lines they point to, and only then are the
//   searches done, so that the misses of a group are in flight together.
//   Only keys in non-empty buckets are searched (most keys of wide ranges fall
//   in the top octaves, where buckets are empty), a few side by side.
// - walk: with few ranges, building the list would cost more than all of
//   them; each key is counted from two short lists (divisor_walk.hpp).
//
// Cost: construction is the factorisation, then for sorted and buckets one
// merge pass over the list per prime power, O(d * sum of exponents) for d
// divisors (d <= 161280 below 2^63, 5 ms); memory 8 bytes per divisor (16 per
// divisor for sorted, at most 64 KiB), plus for buckets an index of 4 bytes per
// bucket, a bucket for about four divisors (256 KiB at most). A range count
// is O(log d) with no allocation: a few nanoseconds (bench/micro_count.cpp).
// The walk builds only its two short lists and costs microseconds per range.
// Tested: tests/count_test.cpp against a brute-force scan with every method,
// one range at a time and in groups of every length, and where the choice
// switches; speed in bench/micro_count.cpp.
#pragma once

#include "divisor_walk.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace zelk {

// gcd(|a|, |b|); |-2^63| = 2^63 is representable here.
std::uint64_t common_divisor(std::int64_t a, std::int64_t b);

// The positive divisors of g >= 1, in increasing order.
std::vector<std::uint64_t> divisors_of(std::uint64_t g);

// The same from g's prime powers, in any order (none for g = 1).
std::vector<std::uint64_t> divisors_of(std::vector<PrimePower> powers);

class DivisorSet {
public:
    // Ranges counted together, their look-ups overlapped (measured in bench/micro_count.cpp).
    static constexpr std::size_t kGroup = 32;

    enum class Method : std::uint8_t { sorted, buckets, walk };
    // The largest set kept sorted (64 KiB of signed divisors, within L2).
    static constexpr std::uint64_t kSortedMost = 4096;
    // Fewer ranges than this on a larger set are counted by the walk.
    static constexpr std::uint64_t kWalkBelow = 512;

    // The method that costs least for `ranges` range counts on a set of `divisors` positive divisors.
    static Method chosen(std::uint64_t divisors, std::uint64_t ranges);

    // The integers that divide every multiple of g (all nonzero integers for g = 0),
    // to count `ranges` ranges with.
    explicit DivisorSet(std::uint64_t g, std::uint64_t ranges = std::numeric_limits<std::uint64_t>::max());

    // The same with the method given, whatever the size (for tests and benchmarks).
    DivisorSet(std::uint64_t g, Method method);

    Method method() const { return method_; }

    // How many of them lie in [l, r]: at most 2^64 - 1, reached by g = 0 on the widest range.
    std::uint64_t count(std::int64_t l, std::int64_t r) const;

    // The same for many ranges, bounds holding l and r of each by turns (as the reader
    // gives them): counts[i] for the range in bounds[2i], bounds[2i + 1]; counts is at
    // least half as long as bounds.
    void count(std::span<const std::int64_t> bounds, std::span<std::uint64_t> counts) const;

private:
    DivisorSet(std::uint64_t g, std::vector<PrimePower> powers, std::uint64_t ranges);
    DivisorSet(std::uint64_t g, std::vector<PrimePower> powers, Method method);

    // At most kGroup ranges, bounds as above.
    void count_group(const std::int64_t* bounds, std::size_t n, std::uint64_t* counts) const;
    void count_sorted(const std::int64_t* bounds, std::size_t n, std::uint64_t* counts) const;

    // Replaces each of n <= 2 * kGroup keys m by the number of positive divisors d <= m.
    void rank_in_buckets(std::uint64_t* keys, std::size_t n) const;

    // The index bucket of m >= 1: its bit length, then the mantissa_bits_ bits after its leading one.
    std::size_t bucket(std::uint64_t m) const;

    bool all_nonzero_;
    Method method_;
    // sorted: every signed divisor in int64 in increasing order, then padding up to 2^halvings_.
    std::vector<std::int64_t> signed_;
    std::size_t signed_count_ = 0;
    int halvings_ = 0;
    // buckets: the positive divisors in increasing order.
    std::vector<std::uint64_t> positive_;
    int mantissa_bits_ = 0;
    int search_steps_ = 0; // halvings that narrow the longest bucket down to one element
    std::vector<std::uint32_t> first_in_bucket_; // per bucket: how many divisors lie in earlier buckets
    // walk: built only for that method
    std::optional<DivisorWalk> walk_;
};

} // namespace zelk
