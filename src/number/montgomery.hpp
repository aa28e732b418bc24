// montgomery.hpp - arithmetic modulo an odd 64-bit n in Montgomery form.
//
// A residue x is kept as x*2^64 mod n, so a modular product costs two wide
// multiplications and a subtraction instead of a 128-by-64-bit division. The
// reduction below is exact for every odd n < 2^64 (no floating point, no
// assumption that n < 2^63).
//
// Cost: construction O(64) steps; mul, add, sub O(1). No allocation.
// Tested: tests/arith_test.cpp against plain 128-bit arithmetic; indirectly by
// every factoring test.
#pragma once

#include "number/wide.hpp"

#include <cstdint>

namespace zelk {

class Montgomery {
public:
    using u64 = std::uint64_t;

    // n must be odd.
    explicit constexpr Montgomery(u64 n) : n_{n}, inv_{inverse(n)}, one_{(0 - n) % n}, r2_{square_of_r(n, one_)} {}

    constexpr u64 modulus() const { return n_; }
    constexpr u64 one() const { return one_; }

    constexpr u64 to(u64 x) const { return mul(x % n_, r2_); }
    constexpr u64 from(u64 x) const { return reduce({0, x}); }

    constexpr u64 mul(u64 x, u64 y) const { return reduce(mul_wide(x, y)); }

    constexpr u64 add(u64 x, u64 y) const { return x >= n_ - y ? x - (n_ - y) : x + y; }
    constexpr u64 sub(u64 x, u64 y) const { return x >= y ? x - y : x + (n_ - y); }

    constexpr u64 pow(u64 base, u64 e) const
    {
        u64 result = one_;
        for (; e != 0; e >>= 1) {
            if (e & 1)
                result = mul(result, base);
            base = mul(base, base);
        }
        return result;
    }

private:
    // t * 2^-64 mod n for t < n * 2^64. With m = t.lo * n^-1, m*n and t agree
    // in their low halves, so t - m*n is (t.hi - hi(m*n)) * 2^64 exactly and lies in (-n*2^64, n*2^64).
    constexpr u64 reduce(U128 t) const
    {
        const u64 m = t.lo * inv_;
        const u64 mn_hi = mul_wide(m, n_).hi;
        // By a mask, not a choice: compilers turn the choice into a branch that goes either way
        // at random, whose mispredictions cost more than the product (bench/micro_factor.cpp).
        const u64 borrow = 0 - static_cast<u64>(t.hi < mn_hi);
        return t.hi - mn_hi + (n_ & borrow);
    }

    // n^-1 mod 2^64 by Newton's iteration: n is its own inverse mod 8, and each step doubles the correct bits.
    static constexpr u64 inverse(u64 n)
    {
        u64 x = n;
        for (int i = 0; i < 5; ++i)
            x *= 2 - n * x;
        return x;
    }

    // 2^128 mod n by doubling 2^64 mod n another 64 times; needs no 128-bit division.
    static constexpr u64 square_of_r(u64 n, u64 r)
    {
        for (int i = 0; i < 64; ++i)
            r = r >= n - r ? r - (n - r) : r + r;
        return r;
    }

    u64 n_;
    u64 inv_;
    u64 one_;
    u64 r2_;
};

} // namespace zelk
