// divisor_walk.cpp - counting the divisors up to m by walking the prime powers.
//
// Cost and tests: see divisor_walk.hpp.
#include "divisor_walk.hpp"

#include "wide.hpp"

#include <algorithm>

namespace zelk {
namespace {

using u64 = std::uint64_t;

} // namespace

DivisorWalk::DivisorWalk(u64 g, std::vector<PrimePower> powers) : g_{g}
{
    // Large primes first: their few powers below m leave little to walk under each.
    // The largest exponent goes last, where its powers are counted without recursion.
    std::sort(powers.begin(), powers.end(), [](const PrimePower& x, const PrimePower& y) { return x.prime > y.prime; });
    const auto most = std::max_element(powers.begin(), powers.end(),
                                       [](const PrimePower& x, const PrimePower& y) { return x.exponent < y.exponent; });
    if (most != powers.end())
        std::rotate(most, most + 1, powers.end());
    levels_.resize(powers.size());
    u64 product = 1;
    u64 count = 1;
    for (std::size_t i = powers.size(); i-- > 0;) {
        for (int e = 0; e < powers[i].exponent; ++e)
            product *= powers[i].prime;
        count *= static_cast<u64>(powers[i].exponent) + 1;
        levels_[i] = {powers[i].prime, powers[i].exponent, product, count};
    }
    total_ = count;
}

u64 DivisorWalk::up_to(u64 m) const
{
    if (m >= g_)
        return total_;
    if (m == 0)
        return 0;
    // d > m exactly when g / d < g / m, that is when (g / d) * m < g: so the divisors above m
    // are as many as those up to (g - 1) / m, which is below sqrt(g) when m is above it.
    if (m > 0xffffffffU || m * m >= g_)
        return total_ - walk(0, 1, (g_ - 1) / m);
    return walk(0, 1, m);
}

u64 DivisorWalk::walk(std::size_t level, u64 c, u64 m) const
{
    // Every product here stays below 2^64: c and m are below 2^32, and a prime above m is never multiplied in.
    const Level& here = levels_[level];
    const U128 largest = mul_wide(c, here.rest_product);
    if (largest.hi == 0 && largest.lo <= m)
        return here.rest_count;
    if (level + 1 == levels_.size()) {
        u64 n = 1;
        for (u64 x = c; n <= static_cast<u64>(here.exponent) && here.prime <= m && x * here.prime <= m; x *= here.prime)
            ++n;
        return n;
    }
    u64 n = 0;
    u64 x = c;
    for (int e = 0;; ++e) {
        n += walk(level + 1, x, m);
        if (e == here.exponent || here.prime > m || x * here.prime > m)
            return n;
        x *= here.prime;
    }
}

} // namespace zelk
