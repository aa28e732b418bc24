// read/path_sse2.cpp - the reader's path for x86 processors with SSE2 (every
// x86-64 one): 16 bytes at a time.
//
// White space is found by compares into a bit mask, from which bit arithmetic
// gives where tokens end (stage 1, see tokens). A token of up to 7 digits is
// converted from the 8 bytes before its end in a 64-bit integer (SWAR: the
// bytes below its digits masked to leading zeros, three multiplications join
// the digits pairwise into 2-, 4- and 8-digit numbers); a longer one from a
// 32-byte window that ends at its last digit, so that every such token costs
// the same without a branch on its length: the bytes before the first digit
// are masked to leading zeros, a multiplication joins them into 2-digit
// numbers and multiply-adds into 4- and 8-digit ones. Tokens go two at a time,
// in two copies of the code (see convert).
//
// Cost: O(1) per token, whatever its length, and O(1) per 16 bytes of
// white-space and line-end masks; no memory of its own. Tested: see
// read/paths.hpp.
#include "compat.hpp"
#include "cpu/features.hpp"
#include "read/paths.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

// What the path needs of the processor, written once: its functions' target and the check that
// chooses it (cpu/features.hpp).
#define ZELK_NEEDS "sse2"
// On the functions, not the file: inline functions of shared headers must stay plain in this object.
#define ZELK_TARGET ZELK_TARGET_FOR(ZELK_NEEDS)

namespace zelk::scan::sse2_path {
namespace {

ZELK_TARGET inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

ZELK_TARGET inline unsigned mask(__m128i bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }

// Bit i set where byte i is at most `top` above `low`.
ZELK_TARGET inline __m128i in_range(__m128i v, char low, char top)
{
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(top)), t);
}

ZELK_TARGET inline unsigned space_mask(__m128i v)
{
    return mask(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), in_range(v, '\t', '\r' - '\t')));
}

ZELK_TARGET inline unsigned digit_mask(__m128i v) { return mask(in_range(v, '0', 9)); }

// The white-space bytes of the 64 at p, one bit each, the first lowest.
ZELK_TARGET inline std::uint64_t spaces64(const char* p)
{
    return std::uint64_t{space_mask(load(p))} | std::uint64_t{space_mask(load(p + 16))} << 16 |
           std::uint64_t{space_mask(load(p + 32))} << 32 | std::uint64_t{space_mask(load(p + 48))} << 48;
}

// The 8 bytes before p as a little-endian word: its last byte highest.
ZELK_TARGET inline std::uint64_t eight_before(const char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p - 8, 8);
    return w;
}

// Where the 8 bytes of w are not ASCII digits: with t = byte ^ '0', a digit has t <= 9, so that
// (t & 0x7F) + 0x76 (which never carries out of its byte) reaches 0x80 only for the others.
ZELK_TARGET inline std::uint64_t not_digits(std::uint64_t w)
{
    const std::uint64_t t = w ^ 0x3030303030303030U;
    return (((t & 0x7F7F7F7F7F7F7F7FU) + 0x7676767676767676U) | t) & 0x8080808080808080U;
}

// The value of the n (1 to 7) digits at the top of w: the bytes below them masked to leading
// zeros, three multiplications join them pairwise into 2-, 4- and 8-digit numbers. (n is 0 for a
// token that is refused anyway; the shift must stay defined.)
ZELK_TARGET inline std::uint64_t short_value(std::uint64_t w, std::size_t n)
{
    w &= 0x0F0F0F0F0F0F0F0FU & ~std::uint64_t{0} << ((64 - 8 * n) % 64);
    w = (w * 2561) >> 8;
    w = ((w & 0x00FF00FF00FF00FFU) * 6553601) >> 16;
    return ((w & 0x0000FFFF0000FFFFU) * 42949672960001U) >> 32;
}

// The value of the last n (8 to 19) of the 32 bytes `high` (the first 16) and `low`, all digits.
ZELK_TARGET inline std::uint64_t long_value(__m128i high, __m128i low, std::size_t n)
{
    // The 32 bytes up to the last digit, its n digits as values and the rest zero.
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i h = _mm_and_si128(_mm_sub_epi8(high, zero), load(kTail.data() + n));
    const __m128i l = _mm_and_si128(_mm_sub_epi8(low, zero), load(kTail.data() + n + 16));
    // Each 16-bit lane: ten times its first byte (the earlier digit) and its second.
    const __m128i first = _mm_set1_epi16(0x00FF);
    const __m128i ten = _mm_set1_epi16(10);
    const __m128i ph = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(h, first), ten), _mm_srli_epi16(h, 8));
    const __m128i pl = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(l, first), ten), _mm_srli_epi16(l, 8));
    const __m128i hundred = _mm_set1_epi32(0x00010064);
    // The four 8-digit numbers of the 32 bytes, then the first two and the last two joined.
    const __m128i eights =
        _mm_madd_epi16(_mm_packs_epi32(_mm_madd_epi16(ph, hundred), _mm_madd_epi16(pl, hundred)), _mm_set1_epi32(0x00012710));
    const __m128i halves = _mm_add_epi64(_mm_mul_epu32(eights, _mm_set1_epi64x(100000000)), _mm_srli_epi64(eights, 32));
    // At most 19 digits: the first 8 bytes are zero, and the first half is below 10^3.
    alignas(16) std::uint64_t part[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), halves);
    return part[0] * 10000000000000000 + part[1];
}

// Converts the token that ends at buffer[end] into `value`: true if it is 1 to 19 digits after white
// space, or after a sign after white space, with a value in range. A token of up to 7 digits is
// converted from the word before its end, and counted in `from_word`.
ZELK_TARGET inline bool convert_one(const char* buffer, std::size_t end, std::int64_t& value, std::size_t& from_word)
{
    const std::uint64_t word = eight_before(buffer + end);
    const std::uint64_t others = not_digits(word);
    std::size_t n = static_cast<std::size_t>(countl_zero(others)) / 8;
    std::uint64_t magnitude = 0;
    bool by_word = false;
    if (__builtin_expect(others != 0, 1)) {
        magnitude = short_value(word, n);
        by_word = true;
    } else {
        const __m128i high = load(buffer + end - 32);
        const __m128i low = load(buffer + end - 16);
        n = static_cast<std::size_t>(countl_zero(~(digit_mask(high) | digit_mask(low) << 16)));
        magnitude = long_value(high, low, n);
    }
    // As a pointer: an index below 0 would wrap around.
    const char* const digits = buffer + end - n;
    const char below = digits[-1];
    const bool sign = below == '-' || below == '+';
    // White space below the digits, or below their sign (a sign is no white space), both bytes
    // loaded and tested without a branch on the sign: half the tokens of a file may have one, and
    // a branch there is mispredicted at every other token.
    const unsigned starts = unsigned{is_space(below)} | (unsigned{sign} & unsigned{is_space(digits[-2])});
    const bool decided = n - 1 <= 18 && starts != 0 && signed_value(magnitude, below == '-', value);
    from_word += by_word && decided ? 1 : 0;
    return decided;
}

// For read/simd_token_ends.hpp, without popcnt and tzcnt, which SSE2 does not promise: the bits
// counted by halves (GCC would call a function for std::popcount), and bsf, which leaves 0
// undefined, on a word with its top bit set, as std::countr_zero's test for 0 is a branch that is
// mispredicted at the end of every block.
ZELK_TARGET inline int bit_count(std::uint64_t bits)
{
    bits -= (bits >> 1) & 0x5555555555555555U;
    bits = (bits & 0x3333333333333333U) + ((bits >> 2) & 0x3333333333333333U);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FU;
    return static_cast<int>((bits * 0x0101010101010101U) >> 56);
}

ZELK_TARGET inline int lowest_bit(std::uint64_t bits) { return countr_zero(bits | std::uint64_t{1} << 63); }

#include "read/simd_token_ends.hpp"

// Stage 2 of the tokens that stage 1 (read/simd_token_ends.hpp) found; how many of them came
// from one word into `from_word`.
// Inlined into both functions below, so that `tokens` keeps no such count.
[[gnu::always_inline]] ZELK_TARGET inline std::size_t convert(const char* buffer, std::size_t pos, std::size_t end,
                                                              std::size_t max, std::int64_t* values, std::size_t* ends,
                                                              std::size_t& from_word)
{
    const std::size_t wanted = token_ends(buffer, pos, end, max, ends);
    std::size_t count = 0;
    // Two at a time, in two copies of convert_one: the bounds of a range, l and r, most often have the
    // same length, so that where lengths are mixed at random the branch between the two
    // conversions in the second copy follows the first, which the processor learns; in one copy it
    // is mispredicted at every other token.
    for (; wanted - count >= 2; count += 2) {
        if (!convert_one(buffer, ends[count], values[count], from_word))
            return count;
        if (!convert_one(buffer, ends[count + 1], values[count + 1], from_word))
            return count + 1;
    }
    while (count < wanted && convert_one(buffer, ends[count], values[count], from_word))
        ++count;
    return count;
}

ZELK_TARGET std::size_t tokens(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                             std::int64_t* values, std::size_t* ends)
{
    std::size_t from_word = 0;
    return convert(buffer, pos, end, max, values, ends, from_word);
}

ZELK_TARGET std::size_t tokens_by_step(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                                       std::int64_t* values, std::size_t* ends, Steps* steps)
{
    *steps = {};
    return convert(buffer, pos, end, max, values, ends, steps->short_tokens);
}

// One compare per 16 bytes adds one per line feed to a byte of the count.
using LineCount = __m128i;
constexpr std::size_t kLineBytes = 16;

ZELK_TARGET inline __m128i add_line_feeds(__m128i count, const char* p)
{
    return _mm_sub_epi8(count, _mm_cmpeq_epi8(load(p), _mm_set1_epi8('\n')));
}

ZELK_TARGET inline std::size_t sum_bytes(__m128i count)
{
    const __m128i sums = _mm_sad_epu8(count, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

#include "read/line_ends.hpp"

} // namespace
} // namespace zelk::scan::sse2_path

namespace zelk::scan {

constexpr Path sse2{"sse2", cpu::needs(ZELK_NEEDS), sse2_path::tokens, sse2_path::line_ends, sse2_path::tokens_by_step};

} // namespace zelk::scan

#undef ZELK_TARGET
#undef ZELK_NEEDS

#endif
