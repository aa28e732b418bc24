// range_keys.hpp - a range count as two ranks of nonnegative keys, signs and all.
//
// With N(x) the number of signed divisors <= x, the count in [l, r] is
// N(r) - N(l - 1). Both carry the same number of negative divisors, which
// cancels, so what is kept of N is its offset from 0: +(divisors in [1, x])
// for x >= 0, and -(divisors in [1, |x| - 1]) below 0. The offsets wrap
// modulo 2^64; the true count is below 2^64, so their difference is exact.
// l - 1 is never formed as a signed value: for l <= 0, |l - 1| - 1 = |l|,
// which fits in u64 even at -2^63 (so a key is at most 2^63). The keys are
// the m of l's rank "divisors in [1, m]" and that of r's. Signs are applied
// as masks, not branches: the bounds of wide ranges are negative as often as
// not. For x < 0, |x| - 1 is ~x, and 0 - v is (v ^ ~0) + 1.
//
// Cost: a few instructions per bound. Tested: through every counting method
// in tests/count_test.cpp.
#pragma once

#include "count/range_group.hpp"

#include <cstddef>
#include <cstdint>

namespace zelk::range_keys {

inline std::uint64_t below_mask(std::int64_t l) { return 0 - static_cast<std::uint64_t>(l < 1); }
inline std::uint64_t up_to_mask(std::int64_t r) { return 0 - static_cast<std::uint64_t>(r < 0); }
inline std::uint64_t below_key(std::int64_t l) { return (static_cast<std::uint64_t>(l) - 1) ^ below_mask(l); }
inline std::uint64_t up_to_key(std::int64_t r) { return static_cast<std::uint64_t>(r) ^ up_to_mask(r); }

// The count in [l, r] from the ranks of their keys; 0 for l > r.
inline std::uint64_t count_from_ranks(std::int64_t l, std::int64_t r, std::uint64_t below, std::uint64_t up_to)
{
    const std::uint64_t below_offset = (below ^ below_mask(l)) - below_mask(l);
    const std::uint64_t up_to_offset = (up_to ^ up_to_mask(r)) - up_to_mask(r);
    return (up_to_offset - below_offset) & (0 - static_cast<std::uint64_t>(l <= r));
}

// The counts of a group into counts[0, group.size()), each key ranked alone by rank(m), the
// number of members in [1, m].
template <class Rank>
void count_by_rank(RangeGroup group, std::uint64_t* counts, Rank rank)
{
    for (std::size_t i = 0; i < group.size(); ++i) {
        const std::int64_t l = group.l(i);
        const std::int64_t r = group.r(i);
        counts[i] = count_from_ranks(l, r, rank(below_key(l)), rank(up_to_key(r)));
    }
}

} // namespace zelk::range_keys
