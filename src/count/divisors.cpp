// divisors.cpp - building the divisor list and counting it over a range.
//
// Cost and tests: see divisors.hpp.
#include "count/divisors.hpp"

#include "number/factor.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <numeric>
#include <utility>

namespace zelk {
namespace {

using u64 = std::uint64_t;
using i64 = std::int64_t;

// |x| without the overflow of std::abs at -2^63.
u64 magnitude(i64 x) { return x < 0 ? 0 - static_cast<u64>(x) : static_cast<u64>(x); }

u64 divisor_count(const std::vector<PrimePower>& powers)
{
    u64 total = 1;
    for (const PrimePower& pp : powers)
        total *= static_cast<u64>(pp.exponent) + 1;
    return total;
}

} // namespace

std::vector<u64> divisors_of(std::vector<PrimePower> powers, std::size_t spare)
{
    // Kept sorted as it grows, which is cheaper than one sort at the end: the
    // divisors with p^i are those without p, times p^i, a sorted run of their
    // own, merged in for i = 1, ..., e. Each merge runs from the back into the
    // list itself, so that besides it only that run needs memory: every page
    // touched for the first time costs a fault, worth some thousands of merge steps.
    // With the largest exponent last, the run is the shortest it can be.
    std::stable_sort(powers.begin(), powers.end(),
                     [](const PrimePower& x, const PrimePower& y) { return x.exponent < y.exponent; });
    const auto total = static_cast<std::size_t>(divisor_count(powers));
    std::vector<u64> result;
    result.reserve(total + spare);
    result.resize(total);
    std::vector<u64> layer;
    layer.reserve(powers.empty() ? 0 : total / (static_cast<std::size_t>(powers.back().exponent) + 1));
    result[0] = 1;
    std::size_t size = 1;
    for (const PrimePower& pp : powers) {
        layer.assign(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(size));
        for (int e = 1; e <= pp.exponent; ++e) {
            for (u64& d : layer)
                d *= pp.prime;
            std::size_t from = size;
            std::size_t to = size + layer.size();
            for (std::size_t taken = layer.size(); taken > 0;)
                result[--to] = from > 0 && result[from - 1] > layer[taken - 1] ? result[--from] : layer[--taken];
            size += layer.size();
        }
    }
    return result;
}

namespace {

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

// With N(x) the number of signed divisors <= x, the count is N(r) - N(l - 1).
// Both carry the same number of negative divisors, which cancels, so what
// is kept of N is its offset from 0: +(divisors in [1, x]) for x >= 0, and
// -(divisors in [1, |x| - 1]) below 0. The offsets wrap modulo 2^64; the
// true count is below 2^64, so their difference is exact. l - 1 is never
// formed as a signed value: for l <= 0, |l - 1| - 1 = |l|, which fits in u64
// even at -2^63 (so a key is at most 2^63).
// The keys are the m of l's rank "divisors in [1, m]" and that of r's.
// Signs are applied as masks, not branches: the bounds of wide ranges are
// negative as often as not. For x < 0, |x| - 1 is ~x, and 0 - v is (v ^ ~0) + 1.
u64 below_mask(i64 l) { return 0 - static_cast<u64>(l < 1); }
u64 up_to_mask(i64 r) { return 0 - static_cast<u64>(r < 0); }
u64 below_key(i64 l) { return (static_cast<u64>(l) - 1) ^ below_mask(l); }
u64 up_to_key(i64 r) { return static_cast<u64>(r) ^ up_to_mask(r); }

// The count in [l, r] from the ranks of their keys; 0 for l > r.
u64 count_from_ranks(i64 l, i64 r, u64 below, u64 up_to)
{
    const u64 below_offset = (below ^ below_mask(l)) - below_mask(l);
    const u64 up_to_offset = (up_to ^ up_to_mask(r)) - up_to_mask(r);
    return (up_to_offset - below_offset) & (0 - static_cast<u64>(l <= r));
}

std::vector<PrimePower> powers_of(u64 g) { return g == 0 ? std::vector<PrimePower>{} : factor(g); }

} // namespace

u64 common_divisor(i64 a, i64 b) { return std::gcd(magnitude(a), magnitude(b)); }

std::vector<u64> divisors_of(u64 g) { return divisors_of(factor(g)); }

DivisorSet::Method DivisorSet::chosen(u64 divisors, u64 ranges)
{
    // The sizes where one method overtakes another are measured in bench/micro_count.cpp.
    if (divisors <= kSortedMost)
        return Method::sorted;
    return ranges < kWalkBelow ? Method::walk : Method::buckets;
}

DivisorSet::DivisorSet(u64 g, u64 ranges) : DivisorSet{g, powers_of(g), ranges} {}

DivisorSet::DivisorSet(u64 g, Method method) : DivisorSet{g, powers_of(g), method} {}

DivisorSet::DivisorSet(u64 g, std::vector<PrimePower> powers, u64 ranges)
    : DivisorSet{g, powers, chosen(divisor_count(powers), ranges)}
{
}

DivisorSet::DivisorSet(u64 g, std::vector<PrimePower> powers, Method method)
    : all_nonzero_{g == 0}, method_{method}
{
    if (all_nonzero_)
        return;
    if (method_ == Method::walk) {
        walk_.emplace(std::move(powers));
        return;
    }
    positive_ = divisors_of(std::move(powers), method_ == Method::buckets ? kWindow : 0);
    if (method_ == Method::sorted) {
        // -2^63 is an int64, 2^63 is not (and lies above every bound).
        for (auto d = positive_.rbegin(); d != positive_.rend(); ++d)
            signed_.push_back(static_cast<i64>(0 - *d));
        for (const u64 d : positive_) {
            if (d <= static_cast<u64>(std::numeric_limits<i64>::max()))
                signed_.push_back(static_cast<i64>(d));
        }
        positive_ = {};
        // One padding element at least, so that a rank can reach every count up to the whole list.
        signed_count_ = signed_.size();
        halvings_ = static_cast<int>(std::bit_width(signed_count_));
        signed_.resize(std::size_t{1} << halvings_, std::numeric_limits<i64>::max());
        return;
    }
    build_buckets();
}

void DivisorSet::build_buckets()
{
    // Octave o needs as many bits after the leading one as any kWindow + 1 divisors in a row
    // within it share, plus one, so that they never meet in one bucket (for a run that ends in
    // a higher octave that number comes out below 0). An octave never needs more buckets than
    // twice the divisors; if all of them would need more index than a bucket per divisor (none
    // below 2^63 does, whose most divisors need half that), the octaves that need the most bits
    // give up bits, and the search halves the longest bucket before the window.
    const std::size_t divisors = positive_.size();
    const int most_bits = static_cast<int>(std::bit_width(divisors));
    std::array<int, 64> bits{};
    int zeros_here = std::countl_zero(positive_.front());
    int needed = 0;
    for (std::size_t i = 0; i + kWindow < divisors; ++i) {
        const int zeros = std::countl_zero(positive_[i]);
        if (zeros != zeros_here) {
            bits[static_cast<std::size_t>(63 - zeros_here)] = needed;
            zeros_here = zeros;
            needed = 0;
        }
        needed = std::max(needed, std::countl_zero(positive_[i] ^ positive_[i + kWindow]) - zeros);
    }
    bits[static_cast<std::size_t>(63 - zeros_here)] = needed;
    for (int& b : bits)
        b = std::min(b, most_bits);
    const auto buckets = [&] {
        u64 sum = 0;
        for (const int b : bits)
            sum += u64{1} << b;
        return sum;
    };
    while (buckets() > divisors + 64)
        --*std::max_element(bits.begin(), bits.end());
    u64 first = 0;
    for (std::size_t octave = 0; octave < 64; ++octave) {
        const int b = bits[octave];
        // m << zeros has its leading one at bit 63; shifted down, that one is worth 2^b.
        octaves_[63 - octave] = {first - (u64{1} << b), static_cast<u64>(63 - b)};
        first += u64{1} << b;
    }
    // Count the divisors of each bucket one place further on, then sum up.
    first_in_bucket_.assign(static_cast<std::size_t>(first) + 1, 0);
    for (const u64 d : positive_)
        ++first_in_bucket_[bucket(d) + 1];
    std::uint32_t longest = 1;
    for (const std::uint32_t in_bucket : first_in_bucket_)
        longest = std::max(longest, in_bucket);
    std::partial_sum(first_in_bucket_.begin(), first_in_bucket_.end(), first_in_bucket_.begin());
    for (; longest > kWindow; longest -= longest / 2)
        ++search_steps_;
    positive_.resize(divisors + kWindow, std::numeric_limits<u64>::max());
}

std::size_t DivisorSet::bucket(u64 m) const
{
    const auto zeros = static_cast<std::size_t>(std::countl_zero(m));
    const Octave& octave = octaves_[zeros];
    return static_cast<std::size_t>(octave.first_bucket + ((m << zeros) >> octave.shift));
}

u64 DivisorSet::count(i64 l, i64 r) const
{
    const i64 bounds[2] = {l, r};
    u64 result = 0;
    count_group(bounds, 1, &result);
    return result;
}

void DivisorSet::count(std::span<const i64> bounds, std::span<u64> counts) const
{
    const std::size_t ranges = bounds.size() / 2;
    for (std::size_t i = 0; i < ranges; i += kGroup)
        count_group(bounds.data() + 2 * i, std::min(kGroup, ranges - i), counts.data() + i);
}

void DivisorSet::count_sorted(const i64* bounds, std::size_t n, u64* counts) const
{
    kSortedCounts[static_cast<std::size_t>(halvings_)](signed_.data(), signed_count_, bounds, n, counts);
}

void DivisorSet::count_group(const i64* bounds, std::size_t n, u64* counts) const
{
    if (method_ == Method::sorted && !all_nonzero_) {
        count_sorted(bounds, n, counts);
        return;
    }
    if (method_ == Method::buckets && !all_nonzero_) {
        count_in_buckets(bounds, n, counts);
        return;
    }
    // The walk, or g = 0.
    u64 rank[2 * kGroup];
    for (std::size_t i = 0; i < n; ++i) {
        rank[2 * i] = below_key(bounds[2 * i]);
        rank[2 * i + 1] = up_to_key(bounds[2 * i + 1]);
    }
    // For g = 0 every positive integer up to m counts: the rank is the key itself.
    if (!all_nonzero_) {
        for (std::size_t j = 0; j < 2 * n; ++j)
            rank[j] = walk_->up_to(rank[j]);
    }
    for (std::size_t i = 0; i < n; ++i)
        counts[i] = count_from_ranks(bounds[2 * i], bounds[2 * i + 1], rank[2 * i], rank[2 * i + 1]);
}

void DivisorSet::count_in_buckets(const i64* bounds, std::size_t n, u64* counts) const
{
    // The keys as in count_group, and for each its bucket. First every index entry is asked
    // for, then every window they lead to, then the windows are counted on what has arrived
    // meanwhile. m is looked up as m | 1: if that moves it to the next bucket, m + 1 starts
    // it, so every divisor before lies up to m, and the window, which starts above m, adds
    // none. That also takes m = 0 to the bucket of 1, whose window starts at 1.
    u64 key[2 * kGroup];
    std::size_t at[2 * kGroup];
    for (std::size_t i = 0; i < n; ++i) {
        key[2 * i] = below_key(bounds[2 * i]);
        key[2 * i + 1] = up_to_key(bounds[2 * i + 1]);
        at[2 * i] = bucket(key[2 * i] | 1);
        at[2 * i + 1] = bucket(key[2 * i + 1] | 1);
        __builtin_prefetch(&first_in_bucket_[at[2 * i]]);
        __builtin_prefetch(&first_in_bucket_[at[2 * i + 1]]);
    }
    const u64* const list = positive_.data();
    std::uint32_t first[2 * kGroup];
    for (std::size_t j = 0; j < 2 * n; ++j) {
        first[j] = first_in_bucket_[at[j]];
        __builtin_prefetch(list + first[j]);
        __builtin_prefetch(list + first[j] + kWindow - 1);
    }
    // Only a set whose index was coarsened halves its buckets first: the divisors up to the
    // middle one are all up to m if it is, and the rest all above m if it is not.
    for (std::size_t j = 0; j < 2 * n && search_steps_ > 0; ++j) {
        std::uint32_t left = first_in_bucket_[at[j] + 1] - first[j];
        for (int step = 0; step < search_steps_; ++step) {
            const std::uint32_t half = left / 2;
            first[j] += list[first[j] + half] <= key[j] ? half : 0;
            left -= half;
        }
    }
    // Divisors in earlier buckets are all below m; of the window, those up to m are m's bucket's.
    for (std::size_t i = 0; i < n; ++i) {
        const i64 l = bounds[2 * i];
        const i64 r = bounds[2 * i + 1];
        const u64* const below_window = list + first[2 * i];
        const u64* const up_to_window = list + first[2 * i + 1];
        u64 below = first[2 * i];
        u64 up_to = first[2 * i + 1];
        for (std::size_t w = 0; w < kWindow; ++w) {
            below += below_window[w] <= key[2 * i] ? 1 : 0;
            up_to += up_to_window[w] <= key[2 * i + 1] ? 1 : 0;
        }
        counts[i] = count_from_ranks(l, r, below, up_to);
    }
}

} // namespace zelk
