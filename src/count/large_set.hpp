// large_set.hpp - range counts over a large set: large keys by reflection, the rest by the
// bucket index, which is built only once a key needs it.
//
// A key above (g - 1) / 2^20 is ranked by reflection (reflection.hpp), from a
// table in L1 or a short list, and needs neither the list of every divisor
// nor its index. Of uniform 64-bit bounds on a g near 2^63, that is all but
// about one key in a million.
//
// The other keys are ranked by the bucket index (bucket_index.hpp), which is
// built only when a group needs it: the list of every divisor and its index
// take some milliseconds for the most divisors below 2^63. Until then the
// walk (divisor_walk.hpp) counts such keys from the factorisation, the first
// kWalkedMost of them and up to kWalkedAtOnce in a group, so that a run whose
// keys all but never land there never builds it. Once built, the index counts
// every range: the keys of such a run mostly need it, and sorting out a group
// of both kinds key by key costs more than its windows (docs/performance.md).
//
// The index's memory is taken when the set is made all the same, so that a
// run that cannot have it fails where it did, before the first query is
// counted.
//
// Cost: building, the reflection's table and short list, the walk's two
// lists, and the index's room (untouched until built). While the index is not
// built, a key above (g - 1) / 1024 costs a division and a table read, one
// above (g - 1) / 2^20 a binary search of the short list, one below that a
// walk; once it is, a range costs its two reads and two windows. Memory as
// the parts'. Tested: tests/count_test.cpp against divisors listed
// independently, at the edges of each part and where the index is built;
// tests/fast_path_test.cpp that uniform 64-bit bounds are counted by
// reflection alone, with no index built; speed in bench/micro_count.cpp
// (RangeCount/buckets_*).
#pragma once

#include "count/bucket_index.hpp"
#include "count/divisor_walk.hpp"
#include "count/range_group.hpp"
#include "count/reflection.hpp"
#include "number/factor.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

class LargeSet {
public:
    // Keys below the reflection's reach counted by the walk before the index is built, in all
    // and in one group: a group with more shows bounds that land there often, which will need
    // the index soon.
    static constexpr std::uint64_t kWalkedMost = 64;
    static constexpr std::uint64_t kWalkedAtOnce = 8;

    // The set of g >= 1, given as its prime powers (in any order).
    LargeSet(std::uint64_t g, std::vector<PrimePower> powers);

    // The counts of a group's ranges, counts[i] for range i. Builds the index where the group
    // needs it; the counts are the same either way.
    void count(RangeGroup group, std::uint64_t* counts) const;

    // How many keys each part has ranked.
    struct Tally {
        std::uint64_t by_table, by_list, walked, by_index;
    };

    // How many keys each part has ranked so far, and whether the index is built. Test seams, for
    // the tests of each part: the counts are the same whichever part ranks a key.
    const Tally& tally_for_tests() const { return tally_; }
    bool index_built_for_tests() const { return index_.built(); }

private:
    // The counts of a group by reflection and the walk alone; false, with counts left to the
    // index, where the group has more keys for the walk than it takes.
    bool by_reflection(RangeGroup group, std::uint64_t* counts) const;

    Reflection reflection_;
    DivisorWalk walk_;
    // Built by the first group that needs it, as count() is called: a cache of the set, which its
    // callers see as unchanged.
    mutable BucketIndex index_;
    mutable Tally tally_{};
};

} // namespace zelk
