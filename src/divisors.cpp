// divisors.cpp - building the divisor list and counting it over a range.
//
// Cost and tests: see divisors.hpp.
#include "divisors.hpp"

#include "factor.hpp"

#include <algorithm>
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
    std::vector<u64> result{1};
    for (const PrimePower& pp : factor(g)) {
        const std::size_t base = result.size();
        u64 power = 1;
        for (int e = 1; e <= pp.exponent; ++e) {
            power *= pp.prime;
            for (std::size_t i = 0; i < base; ++i)
                result.push_back(result[i] * power);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

DivisorSet::DivisorSet(u64 g) : all_nonzero_{g == 0}, positive_{g == 0 ? std::vector<u64>{} : divisors_of(g)} {}

u64 DivisorSet::count_up_to(u64 m) const
{
    if (all_nonzero_)
        return m;
    return static_cast<u64>(std::upper_bound(positive_.begin(), positive_.end(), m) - positive_.begin());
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
