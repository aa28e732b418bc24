// divisor_list.hpp - the positive divisors of g, in increasing order.
//
// Cost: O(d * sum of exponents) for d divisors, by one merge pass per prime
// power; memory 8 bytes per divisor and a run of at most half of them beside. Tested: tests/count_test.cpp (against
// the definition, and the most divisors below 2^63).
#pragma once

#include "number/factor.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

// How many positive divisors the number with these prime powers has.
std::uint64_t divisor_count(const std::vector<PrimePower>& powers);

// The positive divisors of g >= 1, in increasing order.
std::vector<std::uint64_t> divisors_of(std::uint64_t g);

// The same from g's prime powers, in any order (none for g = 1), with room for
// `spare` more elements, so that padding them does not move the list.
std::vector<std::uint64_t> divisors_of(std::vector<PrimePower> powers, std::size_t spare = 0);

} // namespace zelk
