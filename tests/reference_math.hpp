// reference_math.hpp - slow, obviously correct arithmetic for checking the program's own:
// modular products, and the range count by trying every integer of the range.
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

inline std::uint64_t magnitude(std::int64_t x)
{
    return x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
}

// The count as defined: every j in [l, r] with j != 0 that divides a and b.
// Works on magnitudes, so -2^63 / -1 never happens; l..r must be narrow.
inline std::uint64_t brute_count(std::int64_t a, std::int64_t b, std::int64_t l, std::int64_t r)
{
    std::uint64_t count = 0;
    if (l > r)
        return 0;
    for (std::int64_t j = l;; ++j) {
        if (j != 0 && magnitude(a) % magnitude(j) == 0 && magnitude(b) % magnitude(j) == 0)
            ++count;
        if (j == r)
            break;
    }
    return count;
}

} // namespace zelk::testing
