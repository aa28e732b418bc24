// divisors.cpp - building the divisor list and counting it over a range.
//
// Cost and tests: see divisors.hpp.
#include "divisors.hpp"

#include "factor.hpp"

#include <algorithm>
#include <bit>
#include <numeric>

namespace zelk {
namespace {

using u64 = std::uint64_t;

// |x| without the overflow of std::abs at -2^63.
u64 magnitude(std::int64_t x) { return x < 0 ? 0 - static_cast<u64>(x) : static_cast<u64>(x); }

} // namespace

u64 common_divisor(std::int64_t a, std::int64_t b) { return std::gcd(magnitude(a), magnitude(b)); }

std::vector<u64> divisors_of(u64 g)
{
    // Kept sorted as it grows, which is cheaper than one sort at the end: the
    // divisors with p^i are those without p, times p^i, a sorted run of their
    // own, merged in for i = 1, ..., e. Each merge runs from the back into the
    // list itself, so that besides it only that run needs memory: every page
    // touched for the first time costs a fault, worth some thousands of merge steps.
    // With the largest exponent last, the run is the shortest it can be.
    std::vector<PrimePower> powers = factor(g);
    std::stable_sort(powers.begin(), powers.end(),
                     [](const PrimePower& x, const PrimePower& y) { return x.exponent < y.exponent; });
    std::size_t total = 1;
    for (const PrimePower& pp : powers)
        total *= static_cast<std::size_t>(pp.exponent) + 1;
    std::vector<u64> result(total);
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

DivisorSet::DivisorSet(u64 g) : all_nonzero_{g == 0}
{
    if (all_nonzero_)
        return;
    positive_ = divisors_of(g);
    // A bucket for every four divisors or so (64 bit lengths times 2^mantissa_bits_),
    // which keeps the index within 256 KiB, half an L2 cache, for the most divisors.
    while ((std::size_t{64} << mantissa_bits_) * 4 < positive_.size())
        ++mantissa_bits_;
    // Count the divisors of each bucket one place further on, then sum up.
    first_in_bucket_.assign((std::size_t{64} << mantissa_bits_) + 1, 0);
    for (const u64 d : positive_)
        ++first_in_bucket_[bucket(d) + 1];
    std::uint32_t longest = 1;
    for (const std::uint32_t in_bucket : first_in_bucket_)
        longest = std::max(longest, in_bucket);
    std::partial_sum(first_in_bucket_.begin(), first_in_bucket_.end(), first_in_bucket_.begin());
    search_steps_ = static_cast<int>(std::bit_width(longest - 1));
}

std::size_t DivisorSet::bucket(u64 m) const
{
    // With the leading one shifted up to bit 63, the mantissa is the bits just below it;
    // for m shorter than the mantissa the shift fills in zeros, which is what they are.
    const int leading_zeros = std::countl_zero(m);
    const u64 mantissa = ((m << leading_zeros) >> (63 - mantissa_bits_)) & ((u64{1} << mantissa_bits_) - 1);
    return (static_cast<std::size_t>(63 - leading_zeros) << mantissa_bits_) | static_cast<std::size_t>(mantissa);
}

u64 DivisorSet::count(std::int64_t l, std::int64_t r) const
{
    const Range range{l, r};
    u64 result = 0;
    count_group(&range, 1, &result);
    return result;
}

void DivisorSet::count(std::span<const Range> ranges, std::span<u64> counts) const
{
    for (std::size_t i = 0; i < ranges.size(); i += kGroup)
        count_group(ranges.data() + i, std::min(kGroup, ranges.size() - i), counts.data() + i);
}

void DivisorSet::count_group(const Range* ranges, std::size_t n, u64* counts) const
{
    // With N(x) the number of signed divisors <= x, the count is N(r) - N(l - 1).
    // Both carry the same number of negative divisors, which cancels, so what
    // is kept of N is its offset from 0: +(divisors in [1, x]) for x >= 0, and
    // -(divisors in [1, |x| - 1]) below 0. The offsets wrap modulo 2^64; the
    // true count is below 2^64, so their difference is exact. l - 1 is never
    // formed as a signed value: for l <= 0, |l - 1| - 1 = |l|, which fits in u64
    // even at -2^63.
    // Key 2i is then the m of r's rank "divisors in [1, m]", key 2i + 1 that of l's.
    // Signs are applied as masks, not branches: the bounds of wide ranges are
    // negative as often as not. For x < 0, |x| - 1 is ~x, and 0 - v is (v ^ ~0) + 1.
    u64 rank[2 * kGroup];
    u64 negative[2 * kGroup];
    for (std::size_t i = 0; i < n; ++i) {
        const Range& q = ranges[i];
        negative[2 * i] = 0 - static_cast<u64>(q.r < 0);
        negative[2 * i + 1] = 0 - static_cast<u64>(q.l < 1);
        rank[2 * i] = static_cast<u64>(q.r) ^ negative[2 * i];
        rank[2 * i + 1] = (static_cast<u64>(q.l) - 1) ^ negative[2 * i + 1];
    }
    // For g = 0 every positive integer up to m counts: the rank is the key itself.
    if (!all_nonzero_)
        rank_in_place(rank, 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const u64 up_to_r = (rank[2 * i] ^ negative[2 * i]) - negative[2 * i];
        const u64 below_l = (rank[2 * i + 1] ^ negative[2 * i + 1]) - negative[2 * i + 1];
        counts[i] = (up_to_r - below_l) & (0 - static_cast<u64>(ranges[i].l <= ranges[i].r));
    }
}

void DivisorSet::rank_in_place(u64* keys, std::size_t n) const
{
    // First every index entry is asked for, then every list line they lead to, then
    // the searches run on what has arrived meanwhile. m = 0 is looked up as 1: the
    // bucket of 1 holds only 1 itself, which is above 0, so the rank comes out 0.
    std::size_t at[2 * kGroup];
    for (std::size_t j = 0; j < n; ++j) {
        at[j] = bucket(keys[j] | (keys[j] == 0 ? 1 : 0));
        __builtin_prefetch(&first_in_bucket_[at[j]]);
    }
    const u64* const list = positive_.data();
    std::uint32_t first[2 * kGroup];
    std::uint32_t length[2 * kGroup];
    for (std::size_t j = 0; j < n; ++j) {
        first[j] = first_in_bucket_[at[j]];
        length[j] = first_in_bucket_[at[j] + 1] - first[j];
        __builtin_prefetch(list + first[j]);
        __builtin_prefetch(list + first[j] + length[j] - (length[j] > 0 ? 1 : 0));
    }
    // Divisors in earlier buckets are all below m; of those in m's bucket, count the ones up to m.
    // Every search takes the same number of halvings, without branches: whether m lies above
    // the middle is as likely as not, and the bucket's length varies from key to key. Empty
    // buckets need no search: most keys of wide ranges fall in the top octaves, where a
    // bucket rarely holds a divisor.
    for (std::size_t j = 0; j < n; ++j) {
        if (length[j] == 0) {
            keys[j] = first[j];
            continue;
        }
        const u64 m = keys[j];
        const u64* base = list + first[j];
        std::uint32_t left = length[j];
        for (int step = 0; step < search_steps_; ++step) {
            const std::uint32_t half = left / 2;
            base = base[half] <= m ? base + half : base;
            left -= half;
        }
        keys[j] = static_cast<u64>(base - list) + (*base <= m ? 1 : 0);
    }
}

} // namespace zelk
