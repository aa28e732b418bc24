// sorted_ranks.cpp - the halvings over the signed divisors, one unrolled chain per list length.
//
// Cost and tests: see sorted_ranks.hpp.
#include "count/sorted_ranks.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <utility>

namespace zelk {
namespace sorted_ranks {
namespace {

using u64 = std::uint64_t;
using i64 = std::int64_t;

// Counts n ranges in a sorted list of 2^Halvings signed divisors (the first `listed`, then padding),
// the halvings unrolled: those up to r less those below l. For l > r that is 0 or less, and masked
// to 0. r = 2^63 - 1 also counts the padding, which the cap at `listed` takes off. Each halving
// waits for the one before (a load, a compare, a conditional move), so kTogether ranges are
// searched side by side; an odd last range is searched twice.
template <std::size_t Halvings>
void count_in_sorted(const i64* list, std::size_t listed, const i64* bounds, std::size_t n, u64* counts)
{
    constexpr std::size_t kTogether = 3;
    for (std::size_t first = 0; first < n; first += kTogether) {
        i64 l[kTogether];
        i64 r[kTogether];
        std::size_t up_to_r[kTogether];
        std::size_t below_l[kTogether];
        for (std::size_t j = 0; j < kTogether; ++j) {
            const std::size_t i = std::min(first + j, n - 1);
            l[j] = bounds[2 * i];
            r[j] = bounds[2 * i + 1];
            up_to_r[j] = 0;
            below_l[j] = 0;
        }
#pragma GCC unroll 16
        for (std::size_t half = (std::size_t{1} << Halvings) / 2; half > 0; half /= 2) {
            for (std::size_t j = 0; j < kTogether; ++j) {
                up_to_r[j] += list[up_to_r[j] + half - 1] <= r[j] ? half : 0;
                below_l[j] += list[below_l[j] + half - 1] < l[j] ? half : 0;
            }
        }
        for (std::size_t j = 0; j < kTogether; ++j) {
            const std::size_t i = std::min(first + j, n - 1);
            counts[i] = static_cast<u64>(std::min(up_to_r[j], listed) - below_l[j]) & (0 - static_cast<u64>(l[j] <= r[j]));
        }
    }
}

using SortedCount = void (*)(const i64*, std::size_t, const i64*, std::size_t, u64*);

template <std::size_t... Halvings>
constexpr std::array<SortedCount, sizeof...(Halvings)> sorted_counts(std::index_sequence<Halvings...>)
{
    return {&count_in_sorted<Halvings>...};
}

// For every list length up to that of the most divisors below 2^63, 161280, signed and padded
// (more than the run keeps sorted, for the tests and benchmarks that ask for this method).
constexpr auto kSortedCounts = sorted_counts(std::make_index_sequence<std::bit_width(2 * 161280U) + 1>{});

} // namespace
} // namespace sorted_ranks

SortedRanks::SortedRanks(const std::vector<std::uint64_t>& positive)
{
    // -2^63 is an int64, 2^63 is not (and lies above every bound).
    for (auto d = positive.rbegin(); d != positive.rend(); ++d)
        signed_.push_back(static_cast<std::int64_t>(0 - *d));
    for (const std::uint64_t d : positive) {
        if (d <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            signed_.push_back(static_cast<std::int64_t>(d));
    }
    // One padding element at least, so that a rank can reach every count up to the whole list.
    listed_ = signed_.size();
    halvings_ = static_cast<int>(std::bit_width(listed_));
    signed_.resize(std::size_t{1} << halvings_, std::numeric_limits<std::int64_t>::max());
}

void SortedRanks::count(const std::int64_t* bounds, std::size_t n, std::uint64_t* counts) const
{
    sorted_ranks::kSortedCounts[static_cast<std::size_t>(halvings_)](signed_.data(), listed_, bounds, n, counts);
}

} // namespace zelk
