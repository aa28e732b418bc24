// decimal.hpp - unsigned 64-bit integers in decimal, for the count lines.
//
// std::to_chars does the job, but it finds the length first and then emits
// two digits per step, a loop whose trip count changes from count to count.
// Here eight digits at a time are made at once, without branches: the value
// is split into halves, quarters and eighths inside one 64-bit word (each
// split a multiplication by a reciprocal), and the leading zeros are dropped
// afterwards by counting zero bytes. Values below 10^8 take one such step;
// the 20 digits of 2^64 - 1 take three. Values below 100, the counts of
// narrow ranges, are copied from a table of pairs, which is quicker still.
//
// Cost: O(1), about a dozen multiplications at most; a 200-byte table.
// Tested: tests/decimal_test.cpp against std::to_chars (every length, the
// powers of ten and their neighbours, 2^64 - 1, random values).
#pragma once

#include "compat.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelk {

// Bytes that format_decimal may write from its start: 20 digits, and up to 4 more that it leaves undefined.
inline constexpr std::size_t kDecimalRoom = 24;

namespace detail {

// "0?" ... "9?", "10" ... "99": the digits of 0-99, a one-digit value's followed by a byte that does not count.
inline constexpr char kPairs[200] = {
#define ZELK_TEN(t) t, '0', t, '1', t, '2', t, '3', t, '4', t, '5', t, '6', t, '7', t, '8', t, '9'
    '0', '0', '1', '0', '2', '0', '3', '0', '4', '0', '5', '0', '6', '0', '7', '0', '8', '0', '9', '0',
    ZELK_TEN('1'), ZELK_TEN('2'), ZELK_TEN('3'), ZELK_TEN('4'), ZELK_TEN('5'), ZELK_TEN('6'), ZELK_TEN('7'),
    ZELK_TEN('8'), ZELK_TEN('9'),
#undef ZELK_TEN
};

// The eight decimal digits of v < 10^8 as the bytes of a word, most significant first in
// memory, each still 0-9 (not yet ASCII). Each line splits every lane of the word into the
// quotient and remainder of a division, quotient in the lower half: by 10^4 (done directly),
// then 10^2 and 10 (multiplied by 10486 / 2^20 and 103 / 2^10, exact below 10^4 and 10^2).
inline std::uint64_t eight_digits(std::uint32_t v)
{
    std::uint64_t x = v / 10000 | std::uint64_t{v % 10000} << 32;
    std::uint64_t q = (x * 10486 >> 20) & 0x0000007F0000007FU;
    x = q | (x - q * 100) << 16;
    q = (x * 103 >> 10) & 0x000F000F000F000FU;
    x = q | (x - q * 10) << 8;
    if constexpr (endian::native == endian::big)
        x = __builtin_bswap64(x);
    return x;
}

// v < 10^8 without leading zeros (0 as "0"); writes 8 bytes, returns the end of the digits.
inline char* up_to_eight(std::uint32_t v, char* out)
{
    const std::uint64_t digits = eight_digits(v);
    // Zero bytes first in memory are leading zeros; the last digit always stays.
    const std::uint64_t last_kept = endian::native == endian::little ? std::uint64_t{1} << 56 : 1;
    const int zeros = (endian::native == endian::little ? countr_zero(digits | last_kept)
                                                                  : countl_zero(digits | last_kept)) / 8;
    std::uint64_t ascii = digits + 0x3030303030303030U;
    ascii = endian::native == endian::little ? ascii >> (8 * zeros) : ascii << (8 * zeros);
    std::memcpy(out, &ascii, 8);
    return out + (8 - zeros);
}

// v < 10^8 as exactly eight digits, leading zeros kept.
inline char* eight(std::uint32_t v, char* out)
{
    const std::uint64_t ascii = eight_digits(v) + 0x3030303030303030U;
    std::memcpy(out, &ascii, 8);
    return out + 8;
}

} // namespace detail

// Writes value in decimal at out (kDecimalRoom bytes must be writable) and returns the end of its digits.
inline char* format_decimal(std::uint64_t value, char* out)
{
    constexpr std::uint64_t e8 = 100000000;
    if (value < 100) {
        std::memcpy(out, &detail::kPairs[2 * value], 2);
        return out + (value < 10 ? 1 : 2);
    }
    if (value < e8)
        return detail::up_to_eight(static_cast<std::uint32_t>(value), out);
    if (value < e8 * e8) {
        out = detail::up_to_eight(static_cast<std::uint32_t>(value / e8), out);
        return detail::eight(static_cast<std::uint32_t>(value % e8), out);
    }
    const std::uint64_t below_top = value % (e8 * e8);
    out = detail::up_to_eight(static_cast<std::uint32_t>(value / (e8 * e8)), out);
    out = detail::eight(static_cast<std::uint32_t>(below_top / e8), out);
    return detail::eight(static_cast<std::uint32_t>(below_top % e8), out);
}

} // namespace zelk
