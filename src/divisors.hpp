// divisors.hpp - the common divisors of two values and how many lie in a range.
//
// Every integer j that divides both a and b divides g = gcd(|a|, |b|), and so
// does -j. The set is built once from the factorisation of g; a range count is
// then two searches in the sorted positive divisors. When both values are 0,
// every nonzero integer divides them and the count is plain arithmetic.
// 0 itself is never counted: nothing is divided by it.
//
// Cost: construction is the factorisation plus O(d log d) for d divisors
// (d <= 161280 below 2^63, 1.3 MB); count() is O(log d), no allocation.
// Tested: tests/count_test.cpp against a brute-force scan.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

// gcd(|a|, |b|); |-2^63| = 2^63 is representable here.
std::uint64_t common_divisor(std::int64_t a, std::int64_t b);

// The positive divisors of g >= 1, in increasing order.
std::vector<std::uint64_t> divisors_of(std::uint64_t g);

class DivisorSet {
public:
    // The integers that divide every multiple of g (all nonzero integers for g = 0).
    explicit DivisorSet(std::uint64_t g);

    // How many of them lie in [l, r]: at most 2^64 - 1, reached by g = 0 on the widest range.
    std::uint64_t count(std::int64_t l, std::int64_t r) const;

private:
    // Positive divisors d <= m.
    std::uint64_t count_up_to(std::uint64_t m) const;

    bool all_nonzero_;
    std::vector<std::uint64_t> positive_;
};

} // namespace zelk
