// Factoring: the factors must multiply back to n, come in increasing order,
// and each be prime by a check that shares nothing with the program's own:
// trial division where that is quick, else Miller-Rabin with another base set
// and plain 128-bit remainders instead of Montgomery arithmetic. The splitting
// methods (curves, rho) and the power check are also tried alone on the shapes
// that are hard for them.
#include "number/ecm.hpp"
#include "number/factor.hpp"
#include "number/rho.hpp"
#include "number/roots.hpp"

#include "reference_math.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using u64 = std::uint64_t;

using zelk::testing::mulmod;

u64 powmod(u64 base, u64 e, u64 n)
{
    u64 result = 1 % n;
    for (base %= n; e != 0; e >>= 1, base = mulmod(base, base, n)) {
        if (e & 1)
            result = mulmod(result, base, n);
    }
    return result;
}

bool slow_is_prime(u64 n)
{
    if (n < 2)
        return false;
    if (n < (u64{1} << 42)) {
        for (u64 d = 2; d * d <= n; ++d) {
            if (n % d == 0)
                return false;
        }
        return true;
    }
    // Sinclair's seven bases decide every n < 2^64.
    u64 d = n - 1;
    int s = 0;
    for (; d % 2 == 0; d /= 2)
        ++s;
    for (const u64 a : {2ULL, 325ULL, 9375ULL, 28178ULL, 450775ULL, 9780504ULL, 1795265022ULL}) {
        if (a % n == 0)
            continue;
        u64 x = powmod(a, d, n);
        if (x == 1 || x == n - 1)
            continue;
        bool witness = true;
        for (int i = 1; i < s && witness; ++i) {
            x = mulmod(x, x, n);
            witness = x != n - 1;
        }
        if (witness)
            return false;
    }
    return true;
}

void expect_factored(u64 n)
{
    const auto powers = zelk::factor(n);
    u64 product = 1;
    for (std::size_t i = 0; i < powers.size(); ++i) {
        ASSERT_TRUE(slow_is_prime(powers[i].prime)) << n << ": " << powers[i].prime;
        ASSERT_GE(powers[i].exponent, 1);
        if (i > 0) {
            ASSERT_LT(powers[i - 1].prime, powers[i].prime) << n;
        }
        for (int e = 0; e < powers[i].exponent; ++e)
            product *= powers[i].prime;
    }
    ASSERT_EQ(product, n);
}

// Hard cases for a factoring routine, with the reason each is here.
const u64 kHard[] = {
    1, 2, 3, 4, 1021, 1023, 1024, 1031, 1021 * 1021, 1031 * 1031,
    9223372036854775783U,                           // largest prime below 2^63
    18446744073709551557U,                          // largest prime below 2^64
    4294967291U,                                    // largest prime below 2^32
    4611686018427387847U,                           // largest prime below 2^62
    9223372036854775808U,                           // 2^63
    9223372036854775807U,                           // 2^63 - 1
    18446744073709551615U,                          // 2^64 - 1
    9223371994482243049U,                           // 3037000493^2, a square near 2^63
    18446743979220271081U,                          // 4294967291^2
    18446598518342697919U,                          // 2642239^3
    9223371873002223329U,                           // 3037000493 * 3037000453, two primes near 2^31.5
    4611685975477714963U,                           // 2147483647 * 2147483629, two primes below 2^31
    561, 1105, 1729, 2465, 2821, 6601, 8911,        // Carmichael numbers
    9746347772161U,                                 // Carmichael number 7 * 11 * 13 * 17 * 19 * 31 * 37 * 41 * 641
    2047, 1373653, 25326001, 3215031751U,           // strong pseudoprimes to bases 2; 2,3; 2,3,5; 2,3,5,7
    2152302898747U, 3474749660383U,                 // strong pseudoprimes to the primes up to 11 and 13
    341550071728321U,                               // ... to the primes up to 17
    3825123056546413051U,                           // ... to the primes up to 23: 149491 * 747451 * 34233211
    9200527969062830400U,                           // the most divisors below 2^63
    1000000007ULL * 998244353ULL,                   // two 30-bit primes
};

TEST(Factor, HardValues)
{
    for (const u64 n : kHard)
        expect_factored(n);
}

TEST(Factor, KnownFactorisations)
{
    using zelk::PrimePower;
    EXPECT_EQ(zelk::factor(1), std::vector<PrimePower>{});
    EXPECT_EQ(zelk::factor(9223372036854775808U), (std::vector<PrimePower>{{2, 63}}));
    EXPECT_EQ(zelk::factor(3825123056546413051U), (std::vector<PrimePower>{{149491, 1}, {747451, 1}, {34233211, 1}}));
    EXPECT_EQ(zelk::factor(18446598518342697919U), (std::vector<PrimePower>{{2642239, 3}}));
    EXPECT_EQ(zelk::factor(9223371873002223329U), (std::vector<PrimePower>{{3037000453, 1}, {3037000493, 1}}));
}

TEST(Factor, RandomValuesOfEverySize)
{
    std::mt19937_64 random{99};
    for (int i = 0; i < 3000; ++i)
        expect_factored(std::max<u64>(1, random() >> (i % 64)));
}

// A prime of the given bit length, or of the range [low, low + 2^spread_bits).
u64 random_prime(std::mt19937_64& random, int bits)
{
    u64 p = (random() >> (64 - bits)) | (u64{1} << (bits - 1)) | 1;
    while (!slow_is_prime(p))
        p += 2;
    return p;
}

u64 random_prime_from(std::mt19937_64& random, u64 low, int spread_bits)
{
    u64 p = (low + (random() >> (64 - spread_bits))) | 1;
    while (!slow_is_prime(p))
        p += 2;
    return p;
}

TEST(Factor, RandomProductsOfTwoLargePrimes)
{
    std::mt19937_64 random{3};
    for (int i = 0; i < 100; ++i) {
        const u64 p = random_prime(random, 32), q = random_prime(random, 31);
        const auto powers = zelk::factor(p * q);
        ASSERT_EQ(powers.size(), p == q ? 1U : 2U) << p << " * " << q;
        expect_factored(p * q);
    }
}

// 2^31.5 = sqrt(2^63): the products lie on either side of 2^63, where Fermat's steps stop.
constexpr u64 kRootOf2To63 = 3037000499;

TEST(Factor, ProductsOfTwoEqualSizedPrimesNear2To31AndAHalf)
{
    std::mt19937_64 random{5};
    for (int i = 0; i < 200; ++i) {
        const u64 p = random_prime_from(random, kRootOf2To63 - (u64{1} << 28), 29);
        const u64 q = random_prime_from(random, kRootOf2To63 - (u64{1} << 28), 29);
        const auto powers = zelk::factor(p * q);
        ASSERT_EQ(powers.size(), p == q ? 1U : 2U) << p << " * " << q;
        expect_factored(p * q);
    }
}

TEST(Factor, RandomValuesOf63Bits)
{
    // Every other value has no prime below 1024, so that its cofactor reaches the splitting methods.
    std::mt19937_64 random{63};
    for (int i = 0; i < 3000; ++i) {
        u64 n = (random() >> 1) | (u64{1} << 62);
        while (i % 2 == 1 && zelk::factor(n).front().prime < 1024)
            n = (random() >> 1) | (u64{1} << 62);
        expect_factored(n);
    }
}

TEST(Factor, PowersOfPrimesAndOfTheirProducts)
{
    using zelk::PrimePower;
    for (const u64 p : {1031ULL, 7129ULL, 65537ULL, 2642239ULL, 4294967291ULL}) {
        u64 power = 1;
        for (int e = 1; power <= UINT64_MAX / p; ++e) {
            power *= p;
            ASSERT_EQ(zelk::factor(power), (std::vector<PrimePower>{{p, e}})) << p << "^" << e;
        }
    }
    EXPECT_EQ(zelk::factor(1031ULL * 1031 * 1033 * 1033), (std::vector<PrimePower>{{1031, 2}, {1033, 2}}));
    EXPECT_EQ(zelk::factor(65537ULL * 65537 * 65537 * 1031), (std::vector<PrimePower>{{1031, 1}, {65537, 3}}));
}

// Shapes that make the splitting methods work: n and a name for messages.
struct Shape {
    const char* name;
    std::function<u64(std::mt19937_64&)> make;
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = {
        {"21 * 21 bits", [](auto& r) { return random_prime(r, 21) * random_prime(r, 21); }},
        {"31 * 31 bits", [](auto& r) { return random_prime(r, 31) * random_prime(r, 31); }},
        {"32 * 32 bits", [](auto& r) { return random_prime(r, 32) * random_prime(r, 32); }},
        {"both near 2^31.5",
         [](auto& r) {
             return random_prime_from(r, kRootOf2To63 - (u64{1} << 28), 29) *
                    random_prime_from(r, kRootOf2To63 - (u64{1} << 28), 29);
         }},
        {"21 * 42 bits", [](auto& r) { return random_prime(r, 21) * random_prime(r, 42); }},
        {"21 * 21 * 21 bits", [](auto& r) { return random_prime(r, 21) * random_prime(r, 21) * random_prime(r, 21); }},
        {"21^2 * 21 bits",
         [](auto& r) {
             const u64 p = random_prime(r, 21);
             return p * p * random_prime(r, 21);
         }},
        {"11 * 31 bits", [](auto& r) { return random_prime(r, 11) * random_prime(r, 31); }},
    };
    return all;
}

void expect_proper_divisor(u64 d, u64 n, const std::string& what)
{
    ASSERT_GT(d, 1U) << what << " " << n;
    ASSERT_LT(d, n) << what << " " << n;
    ASSERT_EQ(n % d, 0U) << what << " " << n;
}

TEST(Ecm, SplitsEveryShapeAlone)
{
    std::mt19937_64 random{17};
    for (const Shape& shape : shapes()) {
        for (int i = 0; i < 20; ++i) {
            const u64 n = shape.make(random);
            expect_proper_divisor(zelk::ecm_factor(n, 200), n, shape.name);
        }
    }
}

TEST(Ecm, GoesOnWhenACurveFindsEveryPrimeAtOnce)
{
    // For each of these the first curve's order is smooth modulo both primes, so its gcd is n.
    for (const u64 n : {65537ULL * 73751, 1048661ULL * 1179751, 16777633ULL * 18874859}) {
        ASSERT_EQ(zelk::ecm_curve_for_tests(n, 0), n);
        expect_proper_divisor(zelk::ecm_factor(n, 200), n, "after a gcd of n");
        expect_factored(n);
    }
    // Four small primes, above 2^42: stage 1 often reaches zero modulo all four at once, but the
    // babies and giants of stage 2 reach it at different steps modulo each, and their shared
    // inverse then shows some of the primes without the others.
    const u64 n = 1447ULL * 1451 * 1453 * 1459;
    expect_proper_divisor(zelk::ecm_factor(n, 200), n, "four small primes");
    EXPECT_EQ(zelk::factor(n).size(), 4U);
    expect_factored(n);
}

TEST(Ecm, FindsNothingInAPrimeAndOnlyDivisorsInAPrimePower)
{
    for (const u64 n : {9223372036854775783ULL, 4294967291ULL, 1031ULL})
        EXPECT_EQ(zelk::ecm_factor(n, 20), 0U) << n;
    for (const u64 n : {4294967291ULL * 4294967291ULL, 2642239ULL * 2642239 * 2642239}) {
        if (const u64 d = zelk::ecm_factor(n, 20); d != 0)
            expect_proper_divisor(d, n, "a prime power");
    }
}

TEST(Rho, SplitsEveryShapeAlone)
{
    std::mt19937_64 random{17};
    for (const Shape& shape : shapes()) {
        for (int i = 0; i < 5; ++i) {
            const u64 n = shape.make(random);
            expect_proper_divisor(zelk::rho_factor(n), n, shape.name);
        }
    }
    for (const u64 n : {1031ULL * 1033, 1031ULL * 1031, 1031ULL * 1033 * 1039 * 1049, 4294967291ULL * 4294967291ULL})
        expect_proper_divisor(zelk::rho_factor(n), n, "small primes or a square");
}

TEST(Roots, ExactAroundEveryPowerAndAtTheTop)
{
    const auto check = [](auto root, u64 r, int k) {
        u64 power = 1;
        for (int i = 0; i < k; ++i)
            power *= r;
        EXPECT_EQ(root(power), r) << r << "^" << k;
        EXPECT_EQ(root(power - 1), r - 1) << r << "^" << k << " - 1";
        if (power != UINT64_MAX) {
            EXPECT_EQ(root(power + 1), r) << r << "^" << k << " + 1";
        }
    };
    for (const u64 r : {2ULL, 3ULL, 1031ULL, 3037000499ULL, 4294967291ULL, 4294967295ULL})
        check(zelk::iroot<2>, r, 2);
    for (const u64 r : {2ULL, 3ULL, 1031ULL, 2097143ULL, 2642245ULL})
        check(zelk::iroot<3>, r, 3);
    for (const u64 r : {2ULL, 3ULL, 1031ULL, 7129ULL, 7131ULL})
        check(zelk::iroot<5>, r, 5);
    EXPECT_EQ(zelk::iroot<2>(UINT64_MAX), 4294967295U);
    EXPECT_EQ(zelk::iroot<3>(UINT64_MAX), 2642245U);
    EXPECT_EQ(zelk::iroot<5>(UINT64_MAX), 7131U);
    EXPECT_EQ(zelk::iroot<2>(0), 0U);
    EXPECT_EQ(zelk::iroot<3>(0), 0U);
    EXPECT_EQ(zelk::iroot<5>(0), 0U);
}

TEST(PerfectPower, FindsSquaresCubesAndFifthPowersOnly)
{
    struct Case {
        u64 n, root;
        int exponent;
    };
    const Case cases[] = {
        {1031ULL * 1031, 1031, 2},
        {1031ULL * 1031 * 1031, 1031, 3},
        {1031ULL * 1031 * 1031 * 1031 * 1031, 1031, 5},
        {7129ULL * 7129 * 7129 * 7129 * 7129, 7129, 5},
        {4294967291ULL * 4294967291ULL, 4294967291ULL, 2},            // the largest square of a 32-bit prime
        {2642239ULL * 2642239 * 2642239, 2642239, 3},                  // the largest cube of a prime
        {1031ULL * 1031 * 1031 * 1031, 1031ULL * 1031, 2},             // p^4 = (p^2)^2
        {1031ULL * 1031 * 1031 * 1031 * 1031 * 1031, 1031ULL * 1031 * 1031, 2}, // p^6 = (p^3)^2
        {1031ULL * 1033 * 1031 * 1033, 1031ULL * 1033, 2},
        {1031ULL * 1031 + 1, 1031ULL * 1031 + 1, 1},
        {1031ULL * 1031 * 1031 - 1, 1031ULL * 1031 * 1031 - 1, 1},
        {1031ULL * 1031 * 1033, 1031ULL * 1031 * 1033, 1},
        {9223372036854775783ULL, 9223372036854775783ULL, 1},
        {UINT64_MAX, UINT64_MAX, 1},
    };
    for (const Case& c : cases) {
        const zelk::Power power = zelk::perfect_power(c.n);
        EXPECT_EQ(power.root, c.root) << c.n;
        EXPECT_EQ(power.exponent, c.exponent) << c.n;
    }
}

TEST(IsPrime, AgreesWithTheIndependentCheck)
{
    for (const u64 n : kHard)
        EXPECT_EQ(zelk::is_prime(n), slow_is_prime(n)) << n;
    for (u64 n = 0; n < 5000; ++n)
        ASSERT_EQ(zelk::is_prime(n), slow_is_prime(n)) << n;
    std::mt19937_64 random{11};
    for (int i = 0; i < 2000; ++i) {
        const u64 n = random() | 1;
        ASSERT_EQ(zelk::is_prime(n), slow_is_prime(n)) << n;
    }
}

} // namespace
