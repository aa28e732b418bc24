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
    // own, merged in for i = 1, ..., e.
    const std::vector<PrimePower> powers = factor(g);
    std::size_t total = 1;
    for (const PrimePower& pp : powers)
        total *= static_cast<std::size_t>(pp.exponent) + 1;
    // Room for the final count from the start: growing by reallocation would fault in fresh pages again and again.
    std::vector<u64> result, layer, merged;
    result.reserve(total);
    layer.reserve(total);
    merged.reserve(total);
    result.push_back(1);
    for (const PrimePower& pp : powers) {
        layer = result;
        for (int e = 1; e <= pp.exponent; ++e) {
            for (u64& d : layer)
                d *= pp.prime;
            merged.resize(result.size() + layer.size());
            std::merge(result.begin(), result.end(), layer.begin(), layer.end(), merged.begin());
            result.swap(merged);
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
    std::partial_sum(first_in_bucket_.begin(), first_in_bucket_.end(), first_in_bucket_.begin());
}

std::size_t DivisorSet::bucket(u64 m) const
{
    const int top = 63 - std::countl_zero(m);
    const u64 below_top = m ^ (u64{1} << top);
    const u64 mantissa = top >= mantissa_bits_ ? below_top >> (top - mantissa_bits_) : below_top << (mantissa_bits_ - top);
    return (static_cast<std::size_t>(top) << mantissa_bits_) | static_cast<std::size_t>(mantissa);
}

u64 DivisorSet::count_up_to(u64 m) const
{
    if (all_nonzero_ || m == 0)
        return m;
    // Divisors in earlier buckets are all below m; of those in m's bucket, count the ones up to m.
    const std::size_t b = bucket(m);
    const std::uint32_t first = first_in_bucket_[b];
    std::size_t length = first_in_bucket_[b + 1] - first;
    if (length == 0)
        return first;
    // Halving without branches: whether m lies above the middle is as likely as not,
    // so a branch would be mispredicted half the time.
    const u64* base = positive_.data() + first;
    while (length > 1) {
        const std::size_t half = length / 2;
        base = base[half] <= m ? base + half : base;
        length -= half;
    }
    return static_cast<u64>(base - positive_.data()) + (*base <= m ? 1 : 0);
}

u64 DivisorSet::count(std::int64_t l, std::int64_t r) const
{
    if (l > r)
        return 0;
    // With N(x) the number of signed divisors <= x, the count is N(r) - N(l - 1).
    // Both carry the same number of negative divisors, which cancels, so what
    // is kept of N is its offset from 0: +(divisors in [1, x]) for x >= 0, and
    // -(divisors in [1, |x| - 1]) below 0. The offsets wrap modulo 2^64; the
    // true count is below 2^64, so their difference is exact. l - 1 is never
    // formed: for l <= 0, |l - 1| - 1 = |l|, which fits in u64 even at -2^63.
    const u64 up_to_r = r >= 0 ? count_up_to(static_cast<u64>(r)) : 0 - count_up_to(magnitude(r) - 1);
    const u64 below_l = l >= 1 ? count_up_to(static_cast<u64>(l) - 1) : 0 - count_up_to(magnitude(l));
    return up_to_r - below_l;
}

} // namespace zelk
