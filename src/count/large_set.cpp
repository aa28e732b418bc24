// large_set.cpp - which part of a large set counts each group, and the index built when one needs it.
//
// Cost and tests: see large_set.hpp.
#include "count/large_set.hpp"

#include "count/range_keys.hpp"

#include <utility>

namespace zelk {

LargeSet::LargeSet(std::uint64_t g, std::vector<PrimePower> powers)
    : reflection_{g, powers}, walk_{powers}, index_{std::move(powers)}
{
}

void LargeSet::count(RangeGroup group, std::uint64_t* counts) const
{
    if (!index_.built() && by_reflection(group, counts))
        return;
    if (!index_.built())
        index_.build();
    index_.count(group, counts);
    tally_.by_index += 2 * group.size();
}

bool LargeSet::by_reflection(RangeGroup group, std::uint64_t* counts) const
{
    // Uniform bounds send nearly every key of a group above the table's edge: such a group is
    // counted by the rank path, without a branch; one of several kinds key by key.
    const std::size_t n = group.size();
    if (reflection_.by_table(group, counts)) {
        tally_.by_table += 2 * n;
        return true;
    }
    constexpr std::size_t kKeys = 2 * RangeGroup::kMost;
    std::uint64_t key[kKeys];
    for (std::size_t i = 0; i < n; ++i) {
        key[2 * i] = range_keys::below_key(group.l(i));
        key[2 * i + 1] = range_keys::up_to_key(group.r(i));
    }
    const std::uint64_t table_above = reflection_.table_above();
    const std::uint64_t list_above = reflection_.list_above();
    std::uint64_t deep = 0;
    for (std::size_t j = 0; j < 2 * n; ++j)
        deep += static_cast<std::uint64_t>(key[j] <= list_above);
    if (deep > kWalkedAtOnce || tally_.walked + deep > kWalkedMost)
        return false;
    std::uint64_t rank[kKeys];
    for (std::size_t j = 0; j < 2 * n; ++j) {
        const std::uint64_t m = key[j];
        if (m > table_above) {
            rank[j] = reflection_.rank_by_table(m);
            ++tally_.by_table;
        } else if (m > list_above) {
            rank[j] = reflection_.rank_by_list(m);
            ++tally_.by_list;
        } else {
            rank[j] = walk_.up_to(m);
            ++tally_.walked;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        counts[i] = range_keys::count_from_ranks(group.l(i), group.r(i), rank[2 * i], rank[2 * i + 1]);
    return true;
}

} // namespace zelk
