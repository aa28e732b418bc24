// factor.hpp - prime factorisation of 64-bit integers.
//
// Small primes go by trial division; what is left is tested with a
// deterministic Miller-Rabin, taken apart if it is a square, cube or fifth
// power, and split, after a few steps of Fermat's method for factors close to
// each other, by Pollard-Brent rho below 2^42 (rho.hpp) and by elliptic curves
// above (ecm.hpp), with rho as their fallback, until every part is prime.
//
// Cost: for the hardest n (a product of two primes near 2^32) about five
// curves on average, some 20000 modular products, tens of microseconds; memory
// O(number of prime factors), at most 64.
// Tested: tests/factor_test.cpp (random and hard values, each factor checked
// by slow trial division).
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

struct PrimePower {
    std::uint64_t prime;
    int exponent;

    friend bool operator==(const PrimePower&, const PrimePower&) = default;
};

// Exact for every n < 2^64.
bool is_prime(std::uint64_t n);

// The prime powers of n >= 1, by increasing prime; empty for n = 1. n = 0 has none and would keep
// the trial division dividing for ever, so it is asserted against here, for every caller.
std::vector<PrimePower> factor(std::uint64_t n);

} // namespace zelk
