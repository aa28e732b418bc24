// factor.hpp - prime factorisation of 64-bit integers.
//
// Small primes go by trial division; what is left is tested with a
// deterministic Miller-Rabin, taken apart if it is a square, cube or fifth
// power, and split, after a few steps of Fermat's method for factors close to
// each other, by Pollard-Brent rho below 2^42 (number/rho.hpp) and by elliptic
// curves above (number/ecm.hpp), with rho as their fallback, until every part
// is prime.
//
// Cost: trial division by the 172 primes below 2^10, then per part a prime
// test and, for a composite part, a split: below 2^42 rho's expected
// O(n^(1/4)) modular products, above it curves whose number grows with the
// smaller prime, the most for a product of two primes near 2^32; memory
// O(number of prime factors), at most 64. Measured: docs/performance.md,
// "Figures behind the code's constants".
// Tested: tests/factor_test.cpp (random and hard values, each factor checked
// by slow trial division).
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

struct PrimePower {
    std::uint64_t prime;
    int exponent;

    friend bool operator==(const PrimePower& x, const PrimePower& y)
    {
        return x.prime == y.prime && x.exponent == y.exponent;
    }
};

// Exact for every n < 2^64.
bool is_prime(std::uint64_t n);

// The prime powers of n >= 1, by increasing prime; empty for n = 1. n = 0 has none and would keep
// the trial division dividing for ever, so it is asserted against here, for every caller.
std::vector<PrimePower> factor(std::uint64_t n);

} // namespace zelk
