// wide.hpp - the full 128-bit product of two 64-bit integers.
//
// Factoring multiplies residues modulo a 64-bit n, which needs the high half
// of a 64x64-bit product. Compilers with unsigned __int128 give it in one
// instruction; 32-bit targets have no such type, so there the product is put
// together from four 32x32-bit products. The choice is made at compile time and
// both paths give the same result.
//
// Cost: O(1), a handful of instructions; no memory.
// Tested: tests/arith_test.cpp checks the portable path against the native one
// on random and extreme operands, so both paths are exercised on every build.
#pragma once

#include <cstdint>

namespace zelk {

struct U128 {
    std::uint64_t hi;
    std::uint64_t lo;
};

constexpr U128 mul_wide_portable(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t a_lo = a & 0xffffffffU, a_hi = a >> 32;
    const std::uint64_t b_lo = b & 0xffffffffU, b_hi = b >> 32;
    const std::uint64_t ll = a_lo * b_lo, lh = a_lo * b_hi;
    const std::uint64_t hl = a_hi * b_lo, hh = a_hi * b_hi;
    // The middle column sums three values below 2^32 each, so it cannot overflow.
    const std::uint64_t mid = (ll >> 32) + (lh & 0xffffffffU) + (hl & 0xffffffffU);
    return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xffffffffU)};
}

constexpr U128 mul_wide(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    __extension__ using u128 = unsigned __int128; // a GNU extension that pedantic mode would flag
    const u128 p = static_cast<u128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    return mul_wide_portable(a, b);
#endif
}

} // namespace zelk
