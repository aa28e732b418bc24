// roots.hpp - integer square, cube and fifth roots, and the perfect-power check.
//
// Neither rho nor a curve splits p^e well: every prime of p^e is the same, so
// a gcd that catches one catches them all and comes back as n. Factoring
// therefore takes such powers apart before any curve runs. A double's root is
// within one of the true one for every 64-bit value; the integer corrections
// below make it exact (std has no integer root).
//
// Cost: a few floating-point operations and products; no memory.
// Tested: tests/factor_test.cpp (every root near squares and cubes of primes,
// at 2^64 - 1, and the power check against powers and their neighbours).
#pragma once

#include <cmath>
#include <cstdint>

namespace zelk {

// k-th power of r, for r no larger than the largest 64-bit k-th root.
template <int K>
constexpr std::uint64_t power(std::uint64_t r)
{
    std::uint64_t p = 1;
    for (int i = 0; i < K; ++i)
        p *= r;
    return p;
}

// floor(x^(1/K)) for every 64-bit x, K = 2, 3 or 5.
template <int K>
std::uint64_t iroot(std::uint64_t x)
{
    static_assert(K == 2 || K == 3 || K == 5);
    // The largest r whose K-th power fits in 64 bits.
    constexpr std::uint64_t kMax = K == 2 ? 0xffffffffU : K == 3 ? 2642245 : 7131;
    const double estimate = K == 2 ? std::sqrt(static_cast<double>(x)) : std::pow(static_cast<double>(x), 1.0 / K);
    auto r = static_cast<std::uint64_t>(estimate);
    r = r > kMax ? kMax : r;
    while (power<K>(r) > x)
        --r;
    while (r < kMax && power<K>(r + 1) <= x)
        ++r;
    return r;
}

struct Power {
    std::uint64_t root;
    int exponent; // 1 when n is no square, cube or fifth power
};

// n as root^exponent with exponent 2, 3 or 5 where n is such a power (the smallest exponent
// first), else n^1. Applied again to the root, it takes every power apart: p^4 = (p^2)^2,
// p^6 = (p^3)^2, and with no prime below 1024 left p^7 > 2^64.
inline Power perfect_power(std::uint64_t n)
{
    if (const std::uint64_t r = iroot<2>(n); r * r == n)
        return {r, 2};
    if (const std::uint64_t r = iroot<3>(n); power<3>(r) == n)
        return {r, 3};
    if (const std::uint64_t r = iroot<5>(n); power<5>(r) == n)
        return {r, 5};
    return {n, 1};
}

} // namespace zelk
