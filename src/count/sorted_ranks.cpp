// sorted_ranks.cpp - the halvings over the signed divisors, one unrolled chain per list length.
//
// Cost and tests: see sorted_ranks.hpp.
#include "count/sorted_ranks.hpp"
#include "compat.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace zelk {
namespace sorted_ranks {
namespace {

using u64 = std::uint64_t;
using i64 = std::int64_t;

constexpr std::size_t kTogether = 3;

// One halving of a rank: a select of two positions, which the compilers make a conditional move.
template <std::size_t Half, bool Below>
[[gnu::always_inline]] inline std::size_t step(const i64* list, std::size_t at, i64 bound)
{
    const std::size_t next = at + Half;
    return (Below ? list[next - 1] < bound : list[next - 1] <= bound) ? next : at;
}

template <std::size_t Half>
[[gnu::always_inline]] inline void halve(const i64* list, const i64* l, const i64* r, std::size_t* below_l,
                                         std::size_t* up_to_r)
{
    if constexpr (Half > 0) {
        up_to_r[0] = step<Half, false>(list, up_to_r[0], r[0]);
        below_l[0] = step<Half, true>(list, below_l[0], l[0]);
        up_to_r[1] = step<Half, false>(list, up_to_r[1], r[1]);
        below_l[1] = step<Half, true>(list, below_l[1], l[1]);
        up_to_r[2] = step<Half, false>(list, up_to_r[2], r[2]);
        below_l[2] = step<Half, true>(list, below_l[2], l[2]);
        halve<Half / 2>(list, l, r, below_l, up_to_r);
    }
}

// Counts a group's ranges in a sorted list of 2^Halvings signed divisors (the first `listed`,
// then padding) from those below l and those up to r (rank::count_in_list).
// Each halving waits for the one before (a load, a compare, a conditional move), so kTogether
// ranges are searched side by side, the group's last range again where fewer are left.
// The halvings are a chain of templates, not a loop, so that they do not depend on the
// optimiser's choice to unroll one (-O2 does not).
template <std::size_t Halvings>
void count_in_sorted(const i64* list, std::size_t listed, RangeGroup group, u64* counts)
{
    const std::size_t n = group.size();
    for (std::size_t first = 0; first < n; first += kTogether) {
        const std::size_t i[kTogether] = {first, std::min(first + 1, n - 1), std::min(first + 2, n - 1)};
        const i64 l[kTogether] = {group.l(i[0]), group.l(i[1]), group.l(i[2])};
        const i64 r[kTogether] = {group.r(i[0]), group.r(i[1]), group.r(i[2])};
        std::size_t up_to_r[kTogether] = {0, 0, 0};
        std::size_t below_l[kTogether] = {0, 0, 0};
        halve<(std::size_t{1} << Halvings) / 2>(list, l, r, below_l, up_to_r);
        counts[i[2]] = rank::count_in_list(l[2], r[2], below_l[2], up_to_r[2], listed);
        counts[i[1]] = rank::count_in_list(l[1], r[1], below_l[1], up_to_r[1], listed);
        counts[i[0]] = rank::count_in_list(l[0], r[0], below_l[0], up_to_r[0], listed);
    }
}

using SortedCount = void (*)(const i64*, std::size_t, RangeGroup, u64*);

template <std::size_t... Halvings>
constexpr std::array<SortedCount, sizeof...(Halvings)> sorted_counts(std::index_sequence<Halvings...>)
{
    return {&count_in_sorted<Halvings>...};
}

// For every list length up to that of the most divisors below 2^63, 161280, signed and padded
// (more than the run keeps sorted, for the tests and benchmarks that ask for this method).
constexpr auto kSortedCounts = sorted_counts(std::make_index_sequence<bit_width(2 * 161280U) + 1>{});

void count_by_halvings(const rank::Layout& layout, RangeGroup group, u64* counts)
{
    kSortedCounts[static_cast<std::size_t>(layout.halvings)](layout.list, layout.listed, group, counts);
}

bool takes_all(int) { return true; }

} // namespace
} // namespace sorted_ranks

const rank::Path rank::portable{"portable", {}, sorted_ranks::count_by_halvings, sorted_ranks::takes_all,
                                rank::by_table::portable};

SortedRanks::SortedRanks(const std::vector<std::uint64_t>& positive)
{
    // -2^63 is an int64, 2^63 is not (and lies above every bound).
    for (auto d = positive.rbegin(); d != positive.rend(); ++d)
        signed_.push_back(wrap_to_signed(0 - *d));
    for (const std::uint64_t d : positive) {
        if (d <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            signed_.push_back(static_cast<std::int64_t>(d));
    }
    // One padding element at least, so that a rank can reach every count up to the whole list.
    listed_ = signed_.size();
    halvings_ = static_cast<int>(bit_width(listed_));
    const std::size_t entries = std::max(std::size_t{1} << halvings_, rank::kFewest);
    signed_.resize(entries, std::numeric_limits<std::int64_t>::max());
    if (entries <= rank::kMost) {
        for (std::size_t last = rank::kBlock - 1; last < entries; last += rank::kBlock)
            splitters_.push_back(signed_[last]);
    }
    path_ = rank::chosen().takes(halvings_) ? &rank::chosen() : &rank::portable;
}

void SortedRanks::count(RangeGroup group, std::uint64_t* counts) const
{
    path_->count(layout(), group, counts);
}

} // namespace zelk
