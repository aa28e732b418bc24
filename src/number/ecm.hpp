// ecm.hpp - Lenstra's elliptic-curve method for factors of a 64-bit integer.
//
// Each curve is a group modulo every prime p of n, of an order near p that
// varies from curve to curve; a curve whose order modulo p is smooth (stage 1:
// every prime power below B1; stage 2: one more prime below B2) reveals p in
// a gcd with n. Curves are Suyama's family on Montgomery's form
// B y^2 = x^3 + A x^2 + x, whose orders are all divisible by 12, handled by x
// coordinates alone (the Montgomery ladder), with every residue in Montgomery
// form (number/montgomery.hpp), so it is exact for every odd n < 2^64 and
// needs no 128-bit type. The curve sequence is fixed, so a run is reproducible.
//
// Cost per curve: stage 1 one ladder step (a doubling and an addition, ten
// modular products) per bit of the product of the prime powers up to B1,
// O(B1) products; stage 2 one product per pair that holds a prime in
// (B1, B2], after O(D + B2 / D) point steps and one inverse they share
// (D = 210); two modular inverses and one gcd. B1 and B2 grow with n, up to
// 150 and 10000. The curves needed grow with n's smallest prime. No
// allocation. Measured: docs/performance.md, "Figures behind the code's
// constants".
// Tested: tests/factor_test.cpp calls both functions alone on every hard
// shape, including n whose first curve finds all its primes at once.
#pragma once

#include <cstdint>

namespace zelk {

// A divisor d of odd n > 1 with 1 < d < n, from the first of `curves` curves that finds one; 0
// when none does. None does for a prime, often none for a prime power (which factoring takes
// apart before), and none when each curve finds every prime at once (its gcd is n) or by bad
// luck. Below 2^42, where both primes of n can be small enough for every curve to find both, rho
// does the splitting instead (factor.cpp).
std::uint64_t ecm_factor(std::uint64_t n, unsigned curves);

// What curve number `curve` (0, 1, ...) of ecm_factor's sequence finds for odd n > 1: a divisor
// of n, 1 for none, n for every prime at once. A test seam, as ecm_factor's result cannot show a
// curve that finds every prime at once.
std::uint64_t ecm_curve_for_tests(std::uint64_t n, unsigned curve);

} // namespace zelk
