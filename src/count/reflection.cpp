// reflection.cpp - the table and the short list of the reflection, the rank from the list, and
// the portable path's ranks from the table.
//
// Cost and tests: see reflection.hpp.
#include "count/reflection.hpp"

#include "count/divisor_list.hpp"
#include "count/range_keys.hpp"

#include <algorithm>

namespace zelk {

Reflection::Reflection(std::uint64_t g, const std::vector<PrimePower>& powers)
    : cofactors_{g - 1}, divisors_{divisor_count(powers)}, table_above_{(g - 1) / kTable}, list_above_{(g - 1) / kListed},
      path_{&rank::chosen()}
{
    short_list_ = divisors_below_2_to_20(powers);
    ranks_.resize(kTable);
    std::size_t up_to = 0;
    for (std::uint64_t q = 0; q < kTable; ++q) {
        while (up_to < short_list_.size() && short_list_[up_to] <= q)
            ++up_to;
        ranks_[q] = static_cast<std::uint32_t>(divisors_ - up_to);
    }
}

std::uint64_t Reflection::rank_by_list(std::uint64_t m) const
{
    const std::uint64_t q = cofactors_ / m;
    return divisors_ - static_cast<std::uint64_t>(std::upper_bound(short_list_.begin(), short_list_.end(), q) - short_list_.begin());
}

bool rank::by_table::portable(const Table& table, RangeGroup group, std::uint64_t* counts)
{
    const std::size_t n = group.size();
    std::uint64_t key[2 * RangeGroup::kMost];
    bool above = true;
    for (std::size_t i = 0; i < n; ++i) {
        key[2 * i] = range_keys::below_key(group.l(i));
        key[2 * i + 1] = range_keys::up_to_key(group.r(i));
        above &= key[2 * i] > table.above && key[2 * i + 1] > table.above;
    }
    if (!above)
        return false;
    // A 64-bit division each, exact; none depends on another, so the divider's pipeline holds
    // several at once.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t below = table.ranks[table.cofactors / key[2 * i]];
        const std::uint64_t up_to = table.ranks[table.cofactors / key[2 * i + 1]];
        counts[i] = range_keys::count_from_ranks(group.l(i), group.r(i), below, up_to);
    }
    return true;
}

} // namespace zelk
