// contest.cpp - end-to-end comparator: what a strong competitor writes for this task.
//
// The whole zelk.in in one fread, a hand-written integer parser, g = gcd(|a|, |b|)
// factored by trial division up to the cube root of what is left (after a
// Miller-Rabin test, so that a prime g skips it), then a square test, Miller-Rabin
// and Brent's rho for the at most two primes that remain; the sorted divisor list,
// two std::upper_bound per sign of a query, and every answer in one buffer written
// to zelk.out at the end. The console line goes to stdout. Exact on well-formed
// input (values up to 2^63 in magnitude, g = 0, counts up to 2^64 - 1); it checks
// nothing else and reports no faults.
//
// Cost: O(g^(1/3)) divisions at most to factor, O(d log d) for the d divisors,
// O(log d) per query; memory is the file, the list and 21 bytes per query.
// Tested: bench/e2e.sh compares its zelk.out and stdout with zelk-80's on every
// shape before it times them. Not a test itself: never run by ctest.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using u64 = std::uint64_t;
__extension__ using u128 = unsigned __int128; // a GNU extension that pedantic mode would flag

u64 mul(u64 a, u64 b, u64 n) { return static_cast<u64>(u128{a} * b % n); }

u64 power(u64 a, u64 e, u64 n)
{
    u64 r = 1;
    for (; e != 0; e >>= 1, a = mul(a, a, n))
        if (e & 1)
            r = mul(r, a, n);
    return r;
}

// Deterministic below 3.3 * 10^24 with the first twelve primes as bases.
bool is_prime(u64 n)
{
    if (n < 2)
        return false;
    u64 d = n - 1;
    int s = 0;
    for (; d % 2 == 0; d /= 2)
        ++s;
    for (const u64 a : {2U, 3U, 5U, 7U, 11U, 13U, 17U, 19U, 23U, 29U, 31U, 37U}) {
        if (a % n == 0)
            return true; // n is this prime base
        u64 x = power(a, d, n);
        if (x == 1)
            continue;
        for (int i = 1; i < s && x != n - 1; ++i)
            x = mul(x, x, n);
        if (x != n - 1)
            return false;
    }
    return true;
}

// A proper factor of an odd composite n that is no prime power: Brent's cycle, gcds in batches of 128.
u64 rho(u64 n)
{
    for (u64 c = 1;; ++c) {
        const auto f = [&](u64 v) { return (mul(v, v, n) + c) % n; };
        u64 x = 2, y = 2, ys = 2, q = 1, g = 1;
        for (u64 r = 1; g == 1; r *= 2) {
            x = y;
            for (u64 i = 0; i < r; ++i)
                y = f(y);
            for (u64 done = 0; done < r && g == 1; done += 128) {
                ys = y;
                for (u64 i = 0; i < std::min<u64>(128, r - done); ++i) {
                    y = f(y);
                    q = mul(q, x > y ? x - y : y - x, n);
                }
                g = std::gcd(q, n);
            }
        }
        if (g == n)
            do {
                ys = f(ys);
                g = std::gcd(x > ys ? x - ys : ys - x, n);
            } while (g == 1);
        if (g != n)
            return g;
    }
}

std::vector<u64> divisors(u64 g)
{
    std::vector<u64> primes;
    u64 m = g;
    if (!is_prime(m)) {
        const auto take = [&](u64 p) { for (; m % p == 0; m /= p) primes.push_back(p); };
        take(2);
        take(3);
        for (u64 p = 5; p * p * p <= m; p += 6) {
            take(p);
            take(p + 2);
        }
    }
    // What is left has at most two prime factors.
    if (m > 1) {
        u64 s = static_cast<u64>(std::sqrt(static_cast<double>(m)));
        for (; s * s > m; --s) {}
        for (; (s + 1) * (s + 1) <= m; ++s) {}
        if (s * s == m)
            primes.insert(primes.end(), {s, s});
        else if (is_prime(m))
            primes.push_back(m);
        else {
            const u64 f = rho(m);
            primes.insert(primes.end(), {f, m / f});
        }
    }
    std::sort(primes.begin(), primes.end());
    std::vector<u64> list{1};
    for (std::size_t i = 0, j; i < primes.size(); i = j) {
        const std::size_t size = list.size();
        u64 prime_power = 1;
        for (j = i; j < primes.size() && primes[j] == primes[i]; ++j) {
            prime_power *= primes[i];
            for (std::size_t t = 0; t < size; ++t)
                list.push_back(list[t] * prime_power);
        }
    }
    std::sort(list.begin(), list.end());
    return list;
}

// The next integer at or after c; the file ends in a NUL byte, which stops the last one.
std::int64_t read_int(const char*& c)
{
    while (static_cast<unsigned>(*c - '0') > 9 && *c != '-' && *c != '+')
        ++c;
    const bool negative = *c == '-';
    c += *c == '-' || *c == '+';
    u64 v = 0;
    for (; static_cast<unsigned>(*c - '0') <= 9; ++c)
        v = v * 10 + static_cast<u64>(*c - '0');
    return static_cast<std::int64_t>(negative ? 0 - v : v);
}

} // namespace

int main()
{
    std::FILE* in = std::fopen("zelk.in", "rb");
    std::fseek(in, 0, SEEK_END);
    const auto size = static_cast<std::size_t>(std::ftell(in));
    std::rewind(in);
    std::unique_ptr<char[]> text(new char[size + 1]);
    text[std::fread(text.get(), 1, size, in)] = '\0';
    std::fclose(in);
    const char* c = text.get();

    std::int64_t a = read_int(c), b = read_int(c);
    if (a > b)
        std::swap(a, b);
    std::printf("%lld %lld\n", static_cast<long long>(a), static_cast<long long>(b));
    std::fflush(stdout);
    const std::int64_t k = std::max<std::int64_t>(read_int(c), 0);
    const auto magnitude = [](std::int64_t x) { return x < 0 ? 0 - static_cast<u64>(x) : static_cast<u64>(x); };
    const u64 g = std::gcd(magnitude(a), magnitude(b));
    const std::vector<u64> list = g == 0 ? std::vector<u64>{} : divisors(g);
    // Divisors in [lo, hi], 1 <= lo.
    const auto count = [&](u64 lo, u64 hi) -> u64 {
        if (lo > hi)
            return 0;
        return static_cast<u64>(std::upper_bound(list.begin(), list.end(), hi) -
                                std::upper_bound(list.begin(), list.end(), lo - 1));
    };

    std::unique_ptr<char[]> out(new char[static_cast<std::size_t>(k) * 21]);
    char* o = out.get();
    for (std::int64_t i = 0; i < k; ++i) {
        const std::int64_t l = read_int(c), r = read_int(c);
        u64 n = 0;
        if (l <= r && g == 0)
            n = static_cast<u64>(r) - static_cast<u64>(l) + 1 - (l <= 0 && r >= 0);
        else if (l <= r)
            n = (r >= 1 ? count(l >= 1 ? static_cast<u64>(l) : 1, static_cast<u64>(r)) : 0) +
                (l <= -1 ? count(r <= -1 ? magnitude(r) : 1, magnitude(l)) : 0);
        char digits[20], *d = digits + 20;
        do
            *--d = static_cast<char>('0' + n % 10);
        while ((n /= 10) != 0);
        o = std::copy(d, digits + 20, o);
        *o++ = '\n';
    }
    std::FILE* file = std::fopen("zelk.out", "wb");
    std::fwrite(out.get(), 1, static_cast<std::size_t>(o - out.get()), file);
    std::fclose(file);
    return 0;
}
