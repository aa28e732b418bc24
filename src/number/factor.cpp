// factor.cpp - trial division, Miller-Rabin and Fermat's method, and the order
// in which the splitting methods are tried.
//
// Cost: trial division by the 172 primes below 2^10, up to the square root of
// what is left; then per prime test 12 modular exponentiations, and per split a
// power check, at most eight Fermat steps, and rho (below 2^42) or curves
// (number/ecm.hpp).
// Tested: tests/factor_test.cpp.
#include "number/factor.hpp"

#include "number/ecm.hpp"
#include "number/montgomery.hpp"
#include "number/rho.hpp"
#include "number/roots.hpp"
#include "compat.hpp"

#include <algorithm>
#include <array>
#include <cassert>

namespace zelk {
namespace factoring {
namespace {

using u64 = std::uint64_t;

constexpr u64 kTrialLimit = 1024;

constexpr auto kSmallPrimes = [] {
    std::array<bool, kTrialLimit> composite{};
    std::array<std::uint16_t, 172> primes{};
    std::size_t count = 0;
    for (std::size_t i = 2; i < kTrialLimit; ++i) {
        if (composite[i])
            continue;
        primes[count++] = static_cast<std::uint16_t>(i);
        for (std::size_t j = i * i; j < kTrialLimit; j += i)
            composite[j] = true;
    }
    return primes;
}();
static_assert(kSmallPrimes.back() == 1021, "172 primes lie below 1024");

// Strong probable prime test of odd n > 2 to one base, in Montgomery form.
bool strong_probable_prime(const Montgomery& m, u64 base)
{
    const u64 n = m.modulus();
    u64 d = n - 1;
    const int s = countr_zero(d);
    d >>= s;
    const u64 minus_one = m.sub(0, m.one());
    u64 x = m.pow(m.to(base), d);
    if (x == m.one() || x == minus_one)
        return true;
    for (int i = 1; i < s; ++i) {
        x = m.mul(x, x);
        if (x == minus_one)
            return true;
    }
    return false;
}

// A factor of odd composite n < 2^63 by a few steps of Fermat's method, or 0.
// Two close primes make n = a^2 - b^2 with a just above sqrt(n): p, q within
// 2^16 of each other near 2^31 are found at the first step, before any curve.
// Elsewhere it costs a few square roots.
u64 close_factor(u64 n)
{
    constexpr int kSteps = 8;
    u64 a = iroot<2>(n);
    a += a * a < n ? 1 : 0;
    for (int i = 0; i < kSteps; ++i, ++a) {
        const u64 b2 = a * a - n;
        const u64 b = iroot<2>(b2);
        if (b * b == b2 && a - b > 1)
            return a - b;
    }
    return 0;
}

// Below this, rho's sqrt(p) steps cost less than the curves (bench/micro_factor.cpp, SplitBits).
constexpr u64 kRhoBelow = u64{1} << 42;
// Enough that the curves almost never all fail (about 1 in 10^6 for 31-bit factors); rho then ends it.
constexpr unsigned kCurves = 200;

// A divisor d of odd composite n, no prime power, with 1 < d < n. A curve's find is checked to
// divide n before it is used, so that a fault in the curves could never be mistaken for a factor.
u64 find_factor(u64 n)
{
    if (n < (u64{1} << 63)) {
        if (const u64 d = close_factor(n))
            return d;
    }
    if (n >= kRhoBelow) {
        if (const u64 d = ecm_factor(n, kCurves); d > 1 && d < n && n % d == 0)
            return d;
    }
    return rho_factor(n);
}

// Appends the prime factors of n > 1, which has no factor below kTrialLimit. Each part
// goes through the prime test before it is kept, whatever found it.
void split(u64 n, std::vector<u64>& primes)
{
    if (is_prime(n)) {
        primes.push_back(n);
        return;
    }
    if (const Power power = perfect_power(n); power.exponent > 1) {
        for (int i = 0; i < power.exponent; ++i)
            split(power.root, primes);
        return;
    }
    const u64 d = find_factor(n);
    split(d, primes);
    split(n / d, primes);
}

} // namespace
} // namespace factoring

bool is_prime(std::uint64_t n)
{
    using namespace factoring;
    if (n < 2)
        return false;
    for (const u64 p : kSmallPrimes) {
        if (n % p == 0)
            return n == p;
        if (p * p > n)
            return true;
    }
    // The first twelve primes as bases decide every n < 3.3 * 10^24.
    const Montgomery m{n};
    for (const u64 base : span{kSmallPrimes}.first(12)) {
        if (!strong_probable_prime(m, base))
            return false;
    }
    return true;
}

std::vector<PrimePower> factor(std::uint64_t n)
{
    using namespace factoring;
    assert(n >= 1);
    std::vector<PrimePower> powers;
    for (const u64 p : kSmallPrimes) {
        if (p * p > n)
            break;
        if (n % p != 0)
            continue;
        int e = 0;
        do {
            n /= p;
            ++e;
        } while (n % p == 0);
        powers.push_back({p, e});
    }
    if (n == 1)
        return powers;
    std::vector<u64> large;
    if (n < kTrialLimit * kTrialLimit)
        large.push_back(n);
    else
        split(n, large);
    std::sort(large.begin(), large.end());
    for (const u64 p : large) {
        if (!powers.empty() && powers.back().prime == p)
            ++powers.back().exponent;
        else
            powers.push_back({p, 1});
    }
    return powers;
}

} // namespace zelk
