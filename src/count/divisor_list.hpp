// divisor_list.hpp - the positive divisors of g, in increasing order: all of them, or those below 2^20.
//
// Cost: O(d * sum of exponents) for d divisors, by one merge pass per prime
// power; memory 8 bytes per divisor and a run of at most half of them beside.
// Those below 2^20: O(their number * sum of exponents) to find them, and two
// passes of a radix sort; 4 bytes per divisor, twice.
// Tested: tests/count_test.cpp (against the definition, and the most divisors below 2^63).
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

// The longest run that one pass of divisors_into merges in, for powers as it takes them.
std::size_t merge_run(const std::vector<PrimePower>& powers);

// The positive divisors of g >= 1 into `list` in increasing order, from its prime powers in
// increasing order of exponent (as divisors_of sorts them), `run` holding what each merge pass
// takes in. It asks for no memory where list has room for divisor_count(powers) and run for
// merge_run(powers), so that a list can be made at a step where memory must not run out.
void divisors_into(const std::vector<PrimePower>& powers, std::vector<std::uint64_t>& list, std::vector<std::uint64_t>& run);

// The divisors of g >= 1 below 2^20, from its prime powers (in any order), in increasing order.
std::vector<std::uint32_t> divisors_below_2_to_20(std::vector<PrimePower> powers);

} // namespace zelk
