// divisors.hpp - the common divisors of two values and how many lie in a range.
//
// Every integer j that divides both a and b divides g = gcd(|a|, |b|), and so
// does -j. The set is built once from the factorisation of g; a range count is
// then two rank look-ups in the sorted positive divisors. When both values are
// 0, every nonzero integer divides them and a rank is the value itself.
// 0 itself is never counted: nothing is divided by it.
//
// A rank look-up would be a binary search over up to 161280 divisors (1.3 MB,
// beyond the L2 cache), about 18 dependent cache misses. Instead a small index
// on the leading bits of the key, like a floating-point exponent and mantissa,
// leads straight to the few divisors that share them, so that a look-up costs
// one index read and a search among a handful of neighbours.
//
// Those two reads are still two cache misses in a row (the list lies in L3),
// and one range after another they would be waited for one at a time. So
// ranges are counted in groups of kGroup: the index entries of every bound in
// the group are prefetched, then the list lines they point to, and only then
// are the searches done, so that the misses of a group are in flight together.
//
// Cost: construction is the factorisation plus one merge pass over the list
// per prime power, O(d * sum of exponents) for d divisors (d <= 161280 below
// 2^63, 5 ms); memory 8 bytes per divisor plus an index of 4 bytes per bucket,
// a bucket for about four divisors (256 KiB at most). A range count is O(1)
// expected, O(log d) at worst, with no allocation.
// Tested: tests/count_test.cpp against a brute-force scan, one range at a time
// and in groups of every length; speed in bench/micro_count.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zelk {

// gcd(|a|, |b|); |-2^63| = 2^63 is representable here.
std::uint64_t common_divisor(std::int64_t a, std::int64_t b);

// The positive divisors of g >= 1, in increasing order.
std::vector<std::uint64_t> divisors_of(std::uint64_t g);

// The bounds of a range, both inclusive.
struct Range {
    std::int64_t l;
    std::int64_t r;
};

class DivisorSet {
public:
    // Ranges counted together, their look-ups overlapped (measured in bench/micro_count.cpp).
    static constexpr std::size_t kGroup = 32;

    // The integers that divide every multiple of g (all nonzero integers for g = 0).
    explicit DivisorSet(std::uint64_t g);

    // How many of them lie in [l, r]: at most 2^64 - 1, reached by g = 0 on the widest range.
    std::uint64_t count(std::int64_t l, std::int64_t r) const;

    // The same for many ranges: counts[i] for ranges[i]; counts is at least as long as ranges.
    void count(std::span<const Range> ranges, std::span<std::uint64_t> counts) const;

private:
    // At most kGroup ranges.
    void count_group(const Range* ranges, std::size_t n, std::uint64_t* counts) const;

    // Replaces each of n <= 2 * kGroup keys m by the number of positive divisors d <= m.
    void rank_in_place(std::uint64_t* keys, std::size_t n) const;

    // The index bucket of m >= 1: its bit length, then the mantissa_bits_ bits after its leading one.
    std::size_t bucket(std::uint64_t m) const;

    bool all_nonzero_;
    std::vector<std::uint64_t> positive_;
    int mantissa_bits_ = 0;
    int search_steps_ = 0; // halvings that narrow the longest bucket down to one element
    std::vector<std::uint32_t> first_in_bucket_; // per bucket: how many divisors lie in earlier buckets
};

} // namespace zelk
