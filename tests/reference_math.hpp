// reference_math.hpp - slow, obviously correct modular arithmetic for checking the program's own.
#pragma once

#include <cstdint>

namespace zelk::testing {

#if defined(__SIZEOF_INT128__)
__extension__ using u128 = unsigned __int128;

inline std::uint64_t mulmod(std::uint64_t a, std::uint64_t b, std::uint64_t n)
{
    return static_cast<std::uint64_t>(static_cast<u128>(a) * b % n);
}
#else
// Shift and add: slow, but needs no wide type.
inline std::uint64_t mulmod(std::uint64_t a, std::uint64_t b, std::uint64_t n)
{
    std::uint64_t result = 0;
    a %= n;
    for (; b != 0; b >>= 1) {
        if (b & 1)
            result = result >= n - a ? result - (n - a) : result + a;
        a = a >= n - a ? a - (n - a) : a + a;
    }
    return result;
}
#endif

} // namespace zelk::testing
