// factor.cpp - trial division, Miller-Rabin, Fermat's method and Pollard-Brent rho.
//
// Cost: trial division by the primes below 2^10 (a few hundred cycles), then
// per prime test 12 modular exponentiations, and per split a few Fermat steps
// and an expected O(sqrt(p)) rho steps for the smallest prime p of the part
// being split.
// Tested: tests/factor_test.cpp.
#include "factor.hpp"

#include "montgomery.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numeric>
#include <span>

namespace zelk {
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
    const int s = std::countr_zero(d);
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

u64 abs_diff(u64 x, u64 y) { return x > y ? x - y : y - x; }

// A nontrivial factor of odd composite n, or n when this c fails.
// Brent's cycle search with products of 128 differences per gcd.
u64 rho(const Montgomery& m, u64 c)
{
    constexpr u64 kBatch = 128;
    const u64 n = m.modulus();
    const auto f = [&](u64 v) { return m.add(m.mul(v, v), c); };
    u64 y = m.one(), x = y, saved = y;
    u64 g = 1;
    for (u64 length = 1; g == 1; length *= 2) {
        x = y;
        for (u64 i = 0; i < length; ++i)
            y = f(y);
        for (u64 done = 0; done < length && g == 1; done += kBatch) {
            saved = y;
            u64 q = m.one();
            for (u64 i = 0; i < std::min(kBatch, length - done); ++i) {
                y = f(y);
                q = m.mul(q, abs_diff(x, y));
            }
            g = std::gcd(q, n);
        }
    }
    if (g == n) {
        // The batch overshot: walk it again one step at a time.
        do {
            saved = f(saved);
            g = std::gcd(abs_diff(x, saved), n);
        } while (g == 1);
    }
    return g;
}

// floor(sqrt(x)) for x < 2^63: the double's estimate, corrected in integers.
u64 isqrt(u64 x)
{
    auto r = static_cast<u64>(std::sqrt(static_cast<double>(x)));
    while (r * r > x)
        --r;
    while ((r + 1) * (r + 1) <= x)
        ++r;
    return r;
}

// A factor of odd composite n < 2^63 by a few steps of Fermat's method, or 0.
// Two close primes, the slowest case for rho, make n = a^2 - b^2 with a just
// above sqrt(n): p, q within 2^16 of each other near 2^31 are found at the
// first step. Elsewhere it costs a few square roots.
u64 close_factor(u64 n)
{
    constexpr int kSteps = 8;
    u64 a = isqrt(n);
    a += a * a < n ? 1 : 0;
    for (int i = 0; i < kSteps; ++i, ++a) {
        const u64 b2 = a * a - n;
        const u64 b = isqrt(b2);
        if (b * b == b2 && a - b > 1)
            return a - b;
    }
    return 0;
}

u64 find_factor(u64 n)
{
    if (n < (u64{1} << 63)) {
        if (const u64 d = close_factor(n))
            return d;
    }
    const Montgomery m{n};
    for (u64 c = 1;; ++c) {
        const u64 d = rho(m, m.to(c));
        if (d != n)
            return d;
    }
}

// Appends the prime factors of n > 1, which has no factor below kTrialLimit.
void split(u64 n, std::vector<u64>& primes)
{
    if (is_prime(n)) {
        primes.push_back(n);
        return;
    }
    const u64 d = find_factor(n);
    split(d, primes);
    split(n / d, primes);
}

} // namespace

bool is_prime(u64 n)
{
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
    for (const u64 base : std::span{kSmallPrimes}.first<12>()) {
        if (!strong_probable_prime(m, base))
            return false;
    }
    return true;
}

std::vector<PrimePower> factor(u64 n)
{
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
