// Factoring: the factors must multiply back to n, come in increasing order,
// and each be prime by a check that shares nothing with the program's own:
// trial division where that is quick, else Miller-Rabin with another base set
// and plain 128-bit remainders instead of Montgomery arithmetic.
#include "factor.hpp"

#include "reference_math.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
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

TEST(Factor, RandomProductsOfTwoLargePrimes)
{
    std::mt19937_64 random{3};
    const auto random_prime = [&](u64 low_bits) {
        u64 p = (random() >> (64 - low_bits)) | (u64{1} << (low_bits - 1)) | 1;
        while (!slow_is_prime(p))
            p += 2;
        return p;
    };
    for (int i = 0; i < 100; ++i) {
        const u64 p = random_prime(32), q = random_prime(31);
        const auto powers = zelk::factor(p * q);
        ASSERT_EQ(powers.size(), p == q ? 1U : 2U) << p << " * " << q;
        expect_factored(p * q);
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
