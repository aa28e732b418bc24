// reference_math.hpp - slow, obviously correct arithmetic for checking the program's own:
// modular products, the range count by trying every integer of the range, and for values whose
// factors a test knows, their divisors by plain expansion and the counts in any range from them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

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

// The divisors of the number with these prime powers (prime, exponent), every product of one
// power of each, sorted by std::sort: none of the program's own listing.
inline std::vector<std::uint64_t> divisors_from(const std::vector<std::pair<std::uint64_t, int>>& powers)
{
    std::vector<std::uint64_t> divisors{1};
    for (const auto& [prime, exponent] : powers) {
        const std::size_t without = divisors.size();
        for (std::size_t i = 0; i < without; ++i) {
            std::uint64_t d = divisors[i];
            for (int e = 1; e <= exponent; ++e)
                divisors.push_back(d *= prime);
        }
    }
    std::sort(divisors.begin(), divisors.end());
    return divisors;
}

// How many of the sorted divisors lie in [1, m].
inline std::uint64_t rank_in(const std::vector<std::uint64_t>& divisors, std::uint64_t m)
{
    return static_cast<std::uint64_t>(std::upper_bound(divisors.begin(), divisors.end(), m) - divisors.begin());
}

// How many of the sorted divisors and their negatives lie in [l, r], of any width.
inline std::uint64_t signed_count_in(const std::vector<std::uint64_t>& divisors, std::int64_t l, std::int64_t r)
{
    if (l > r)
        return 0;
    // The positive ones in [max(l, 1), r], and those whose negatives lie in [l, min(r, -1)].
    const std::uint64_t positive = r >= 1 ? rank_in(divisors, static_cast<std::uint64_t>(r)) -
                                               rank_in(divisors, static_cast<std::uint64_t>(std::max<std::int64_t>(l, 1)) - 1)
                                          : 0;
    const std::uint64_t negative = l <= -1 ? rank_in(divisors, magnitude(l)) -
                                                 rank_in(divisors, (r <= -1 ? magnitude(r) : 1) - 1)
                                           : 0;
    return positive + negative;
}

} // namespace zelk::testing
