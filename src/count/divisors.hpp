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
//   leads straight to the divisors that share them. Each octave gets just as
//   many mantissa bits as keep its buckets at kWindow divisors at most, so the
//   look-up ends in one window of kWindow list entries from where the bucket
//   starts, counted without a branch: whatever lies past the bucket is above
//   the key. That is one index read (the index lies in L2) and one or two list
//   lines (in L3) per key, with no search chain and no test of the bucket's
//   length. The reads are still two cache misses in a row, so ranges are
//   counted in groups of kGroup: the index entries of every bound in the group
//   are prefetched, then the windows they point to, and only then are the
//   windows counted, so that the misses of a group are in flight together.
//   (A binary search within buckets of about four divisors took 17-18 ns a key
//   on narrow ranges of the most divisors, against 10-12 ns: its halvings wait
//   for one another. Windows of 16 need a quarter of the index but took longer.) Where a set would
//   need more index than a bucket per divisor, the octaves are coarsened and a
//   few halvings narrow a bucket down to a window first.
// - walk: with few ranges, building the list would cost more than all of
//   them; each key is counted from two short lists (divisor_walk.hpp).
//
// Cost: construction is the factorisation, then for sorted and buckets one
// merge pass over the list per prime power, O(d * sum of exponents) for d
// divisors (d <= 161280 below 2^63, 5 ms); memory 8 bytes per divisor (16 per
// divisor for sorted, at most 64 KiB), plus for buckets an index of 4 bytes per
// bucket, at most a bucket per divisor (80500 buckets, 314 KiB, for the 161280
// of the most), built in two more passes. A range count allocates nothing and is
// O(log d) for sorted, for buckets two index reads and two windows (and the
// halvings of a coarsened index): a few nanoseconds (bench/micro_count.cpp).
// The walk builds only its two short lists and costs microseconds per range.
// Tested: tests/count_test.cpp against a brute-force scan with every method,
// one range at a time and in groups of every length, and where the choice
// switches; speed in bench/micro_count.cpp.
#pragma once

#include "count/divisor_walk.hpp"

#include <array>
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

// The same from g's prime powers, in any order (none for g = 1), with room for
// `spare` more elements, so that padding them does not move the list.
std::vector<std::uint64_t> divisors_of(std::vector<PrimePower> powers, std::size_t spare = 0);

class DivisorSet {
public:
    // Ranges counted together, their look-ups overlapped (measured in bench/micro_count.cpp).
    static constexpr std::size_t kGroup = 32;
    // The most divisors in a bucket: one cache line of them (a window of 16 measured slower).
    static constexpr std::size_t kWindow = 8;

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
    // The same for each method that lists the divisors, whole groups at a time.
    void count_sorted(const std::int64_t* bounds, std::size_t n, std::uint64_t* counts) const;
    void count_in_buckets(const std::int64_t* bounds, std::size_t n, std::uint64_t* counts) const;

    // The index on positive_, built once it is sorted.
    void build_buckets();

    // The index bucket of m >= 1: its bit length, then as many bits after its leading one as its octave has.
    std::size_t bucket(std::uint64_t m) const;

    bool all_nonzero_;
    Method method_;
    // sorted: every signed divisor in int64 in increasing order, then padding up to 2^halvings_.
    std::vector<std::int64_t> signed_;
    std::size_t signed_count_ = 0;
    int halvings_ = 0;
    // buckets: the positive divisors in increasing order, then a window of 2^64 - 1 (above every key, 2^63 at most).
    std::vector<std::uint64_t> positive_;
    // Per number of leading zeros of m (per octave): where its buckets start in the index, less
    // the value of m's top bits at the first of them, and how far to shift m << zeros to get those bits.
    struct Octave {
        std::uint64_t first_bucket;
        std::uint64_t shift;
    };
    std::array<Octave, 64> octaves_{};
    int search_steps_ = 0; // halvings that narrow the longest bucket down to kWindow divisors
    std::vector<std::uint32_t> first_in_bucket_; // per bucket: how many divisors lie in earlier buckets
    // walk: built only for that method
    std::optional<DivisorWalk> walk_;
};

} // namespace zelk
