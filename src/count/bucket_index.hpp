// bucket_index.hpp - range counts over a large set through an index on the keys' leading bits.
//
// A binary search over up to 161280 divisors (1.3 MB, beyond the L2 cache)
// would be about 18 dependent cache misses. Instead a small index on the
// leading bits of |key|, like a floating-point exponent and mantissa, leads
// straight to the divisors that share them. Each octave gets just as many
// mantissa bits as keep its buckets at kWindow divisors at most, so the
// look-up ends in one window of kWindow list entries from where the bucket
// starts. The window is counted without a branch: whatever lies past the
// bucket is above the key. That is one index read (the index lies in L2) and
// one or two list lines (in L3) per key, with no search chain and no test of
// the bucket's length.
//
// The reads are still two cache misses in a row, so the ranges of a group are
// counted together: the index entries of every bound in the group are
// prefetched, then the windows they point to, and only then are the windows
// counted, so that the misses of a group are in flight together.
//
// Where a set would need more index than a bucket per divisor, the octaves
// are coarsened, and a few halvings narrow a bucket down to a window first.
// The index is built when it is first needed (large_set.hpp), into memory
// taken when it is made, so that the build itself asks for none.
//
// Cost: building, the divisor list and two passes over it. Memory: 8 bytes
// per divisor and 4 per bucket, taken whole when the index is made, at most a
// bucket per divisor (80500 buckets, 314 KiB, for the 161280 divisors of the
// most below 2^63); and 8 bytes more per divisor of the list's longest merge
// run, given back once it is built. A range count allocates nothing and is
// two index reads and two windows (and the halvings of a coarsened index).
// Tested: tests/count_test.cpp against a brute-force scan, with a set whose
// index is coarsened; tests/fast_path_test.cpp that the largest sets are not;
// speed in bench/micro_count.cpp (RangeCount/buckets_*).
#pragma once

#include "count/range_group.hpp"
#include "number/factor.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

class BucketIndex {
public:
    // The most divisors in a bucket: one cache line of them.
    static constexpr std::size_t kWindow = 8;

    // Room for the index over the divisors of g >= 1, given as its prime powers (in any order):
    // all the memory that building it takes.
    explicit BucketIndex(std::vector<PrimePower> powers);

    // Lists the divisors and indexes them, asking for no memory; once, before the first count.
    void build();
    bool built() const { return !positive_.empty(); }

    // The counts of a group's ranges, counts[i] for range i. Once built.
    void count(RangeGroup group, std::uint64_t* counts) const;

    // How many halvings narrow a bucket down to a window before it is counted: 0 but where the
    // index had to be coarsened. A test seam: the counts are the same either way.
    int search_steps_for_tests() const { return search_steps_; }

private:
    // The index bucket of m >= 1: its bit length, then as many bits after its leading one as its octave has.
    std::size_t bucket(std::uint64_t m) const;

    // g's prime powers by increasing exponent, as the list is made from them.
    std::vector<PrimePower> powers_;
    // The positive divisors in increasing order, then a window of 2^64 - 1 (above every key, 2^63 at
    // most); empty until built.
    std::vector<std::uint64_t> positive_;
    std::vector<std::uint64_t> run_; // the list's merge runs while it is made
    // Per number of leading zeros of m (per octave): where its buckets start in the index, less
    // the value of m's top bits at the first of them, and how far to shift m << zeros to get those bits.
    struct Octave {
        std::uint64_t first_bucket;
        std::uint64_t shift;
    };
    std::array<Octave, 64> octaves_{};
    int search_steps_ = 0; // halvings that narrow the longest bucket down to kWindow divisors
    std::vector<std::uint32_t> first_in_bucket_; // per bucket: how many divisors lie in earlier buckets
    // At most a bucket per divisor and one per octave (see build), and one past the last.
    static std::size_t most_buckets(std::uint64_t divisors) { return static_cast<std::size_t>(divisors) + 64 + 1; }
};

} // namespace zelk
