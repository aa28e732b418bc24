// read/path_portable.cpp - the reader's path for any processor: eight bytes at a
// time in 64-bit integers (SWAR), on either byte order.
//
// Cost: white space byte by byte, digits eight at a time with three
// multiplications per eight; line ends eight bytes at a time. Tested: see
// read/paths.hpp (on big-endian machines by the cross builds' tests).
#include "compat.hpp"
#include "read/paths.hpp"

#include <algorithm>
#include <cstring>

namespace zelk::scan::portable_path {
namespace {

using u64 = std::uint64_t;

constexpr u64 kPowersOfTen[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Eight bytes with the first one lowest, whatever the byte order.
u64 load_first_lowest(const char* p)
{
    u64 w;
    std::memcpy(&w, p, 8);
    if constexpr (endian::native == endian::big)
        w = __builtin_bswap64(w);
    return w;
}

// How many of the eight bytes of w, first byte lowest, are ASCII digits before the first that is not.
// With t = byte ^ '0', a digit has t <= 9: neither t nor t + 0x76 reaches 0x80. A carry out of
// a byte can only disturb the bytes after it, never the first non-digit.
int leading_digits(u64 w)
{
    const u64 t = w ^ 0x3030303030303030U;
    const u64 not_digit = ((t + 0x7676767676767676U) | t) & 0x8080808080808080U;
    return not_digit == 0 ? 8 : countr_zero(not_digit) / 8;
}

// The value of the first n (<= 8) bytes of w, all digits: shifted to the top, the
// empty low bytes read as leading zeros, and three multiplications combine the
// digits pairwise into 2-, 4- and 8-digit numbers.
u64 digits_value(u64 w, int n)
{
    if (n == 0)
        return 0;
    w <<= 8 * (8 - n);
    w = ((w & 0x0F0F0F0F0F0F0F0FU) * 2561) >> 8;
    w = ((w & 0x00FF00FF00FF00FFU) * 6553601) >> 16;
    return ((w & 0x0000FFFF0000FFFFU) * 42949672960001U) >> 32;
}

// The digits at p (24 bytes readable): how many there are, with their value,
// or -1 for a run of 20 or more.
int leading_run(const char* p, u64& value)
{
    const u64 w0 = load_first_lowest(p);
    const int n0 = leading_digits(w0);
    if (n0 < 8) {
        value = digits_value(w0, n0);
        return n0;
    }
    const u64 w1 = load_first_lowest(p + 8);
    const int n1 = leading_digits(w1);
    if (n1 < 8) {
        value = digits_value(w0, 8) * kPowersOfTen[n1] + digits_value(w1, n1);
        return 8 + n1;
    }
    const u64 w2 = load_first_lowest(p + 16);
    const int n2 = leading_digits(w2);
    if (n2 > 3)
        return -1;
    value = (digits_value(w0, 8) * kPowersOfTen[8] + digits_value(w1, 8)) * kPowersOfTen[n2] + digits_value(w2, n2);
    return 16 + n2;
}

std::size_t tokens(const char* buffer, std::size_t pos, std::size_t end, std::size_t max, std::int64_t* values,
                   std::size_t* ends)
{
    std::size_t count = 0;
    for (; count < max; ++count) {
        while (pos < end && is_space(buffer[pos]))
            ++pos;
        if (pos >= end)
            break;
        const char first = buffer[pos];
        const std::size_t digits = pos + (first == '-' || first == '+' ? 1 : 0);
        u64 magnitude = 0;
        const int n = leading_run(buffer + digits, magnitude);
        const std::size_t after = digits + static_cast<std::size_t>(n);
        if (n <= 0 || after >= end || !is_space(buffer[after]) || !signed_value(magnitude, first == '-', values[count]))
            break;
        ends[count] = after;
        pos = after;
    }
    return count;
}

std::size_t tokens_by_step(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                           std::int64_t* values, std::size_t* ends, Steps* steps)
{
    *steps = {};
    return tokens(buffer, pos, end, max, values, ends);
}

// Eight bytes at a time: a line feed is a zero byte of w ^ 0x0A..., and
// ((x & 0x7F) + 0x7F) | x has its top bit clear exactly for a zero byte x,
// with no carry between bytes.
using LineCount = u64;
constexpr std::size_t kLineBytes = 8;

inline u64 add_line_feeds(u64 count, const char* p)
{
    constexpr u64 kLow7 = 0x7F7F7F7F7F7F7F7FU;
    u64 w;
    std::memcpy(&w, p, 8);
    const u64 x = w ^ 0x0A0A0A0A0A0A0A0AU;
    return count + ((~(((x & kLow7) + kLow7) | x) >> 7) & 0x0101010101010101U);
}

inline std::size_t sum_bytes(u64 count)
{
    const u64 pairs = (count & 0x00FF00FF00FF00FFU) + ((count >> 8) & 0x00FF00FF00FF00FFU);
    return static_cast<std::size_t>((pairs * 0x0001000100010001U) >> 48);
}

#define ZELK_TARGET
#include "read/line_ends.hpp"
#undef ZELK_TARGET

} // namespace
} // namespace zelk::scan::portable_path

namespace zelk::scan {

const Path portable{"portable", {}, portable_path::tokens, portable_path::line_ends, portable_path::tokens_by_step};

} // namespace zelk::scan
