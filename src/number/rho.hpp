// rho.hpp - Pollard-Brent rho: a factor of an odd composite 64-bit integer.
//
// The walk x -> x^2 + c modulo n repeats modulo each prime p of n after about
// sqrt(p) steps, and a gcd with n then shows p. For factors below about 2^21
// (n below 2^42) this is quicker than any curve (bench/micro_factor.cpp,
// SplitBits), and it is the fallback that always ends.
//
// Cost: an expected O(sqrt(p)) modular products for the smallest prime p of
// n, two per step, and a gcd per 128 steps; no memory.
// Tested: tests/factor_test.cpp calls it alone on every hard shape.
#pragma once

#include <cstdint>

namespace zelk {

// A divisor d of odd composite n with 1 < d < n. Not for prime n, on which it never ends.
std::uint64_t rho_factor(std::uint64_t n);

} // namespace zelk
