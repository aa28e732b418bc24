// io/format_sse41.cpp - the count lines' formatter for x86-64 processors with
// SSE4.1: the digits of counts made in 128-bit vectors, without a branch on
// their length.
//
// Every lane of a vector is split at once into quotient and remainder, by
// 10^4, 100 and 10 in turn (multiply-high steps), which leaves eight digits
// in each 64-bit lane, most significant first. Counts below 10^8 go two to a
// vector, loaded as they lie; each lane's leading zeros are found from its
// lowest set bit and shifted out, and its eight bytes stored at once. A
// longer count is split by multiplications into its top four digits (the
// count over 10^16, below 1845, made in a 32-bit word as the portable
// formatter makes them) and two halves of eight, which share a vector; a
// shuffle drops the leading zeros of all 20, and two stores write them. The
// portable formatter branches on a count's length at 10^2, 10^8 and 10^16,
// which wide ranges make unpredictable (zero values' counts are 0 or of 17 to
// 20 digits at random, hcn values' mostly 0 or of six). The step is chosen
// per batch of 32 lines, by the counts' bits together: a batch of counts below
// 2^7 (narrow ranges give them) is written from a table of whole lines, a word
// a line; one with no more than two counts of 2^7 or more a count at a time
// by format_decimal (io/decimal.hpp), whose branches then mostly go one way;
// any other batch by vector, two counts to a vector where all are below 2^26,
// else one.
//
// Cost: O(1) per line: about 28 instructions below 10^8 and 85 up to 20
// digits, 6 from the table, and 1 to 2 per line to choose; tables of 32 bytes
// and 1 KiB.
// Tested: see io/format_paths.hpp.
#include "compat.hpp"
#include "cpu/features.hpp"
#include "io/decimal.hpp"
#include "io/format_paths.hpp"

#if defined(__x86_64__)

#include <algorithm>
#include <array>
#include <cstring>

#include <immintrin.h>

// What the path needs of the processor, written once: its functions' target and the check that
// chooses it (cpu/features.hpp). On the functions, not the file: inline functions of shared
// headers must stay plain in this object.
#define ZELK_NEEDS "sse4.1,ssse3"
#define ZELK_TARGET ZELK_TARGET_FOR(ZELK_NEEDS)

namespace zelk::format::sse41_path {
namespace {

using u64 = std::uint64_t;

constexpr u64 kE8 = 100000000;
constexpr u64 kE16 = kE8 * kE8;

// Lines per choice of step, as the run hands them over, and the longest line.
constexpr std::size_t kBatch = 32;
constexpr std::size_t kLongestLine = 20 + kLineEnd.size();

// Whether the lines of n counts surely end before `full`: where they may not, they go a line at a
// time, to stop after the one that reaches it.
inline bool room_for(std::size_t n, const char* out, const char* full)
{
    return static_cast<std::size_t>(full - out) > n * kLongestLine;
}

// How many counts of 2^7 or more a batch may hold and still go a count at a time: each costs that a
// mispredicted branch, two cost less than a batch by vector.
constexpr std::size_t kFewLong = 2;

// 0, 1, ..., 31: the 16 bytes from kShift + z, as a shuffle, move a vector's bytes z places to the
// front; those past the end come round again, as bytes after a line that the next overwrites.
alignas(32) constexpr unsigned char kShift[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// v, which the compiler then cannot know: it makes a multiplication by a known constant of shifts
// and adds, four instructions where one multiplication does.
ZELK_TARGET inline __m128i hidden(__m128i v)
{
    asm("" : "+x"(v));
    return v;
}

// The decimal digits of the two values below 10^8 in the 64-bit lanes of x, eight to a lane in its
// bytes, most significant first, each still 0-9. Each step splits every lane into the quotient and
// remainder of a division, quotient in the lower half: by 10^4 (x * 0xD1B71759 >> 45, exact for
// every 32-bit x), by 100 (the high half of x * 5243, shifted by 3 more, exact below 43699), by 10
// (the high half of x * 6554, exact below 16389). The last step makes its pair of bytes as
// (x << 8) - q * 2559, which is q + (x - 10 q) * 256.
ZELK_TARGET inline __m128i eight_digits_each(__m128i x)
{
    __m128i q = _mm_srli_epi64(_mm_mul_epu32(x, _mm_set1_epi32(static_cast<int>(0xD1B71759U))), 45);
    x = _mm_or_si128(q, _mm_slli_epi64(_mm_sub_epi32(x, _mm_mul_epu32(q, _mm_set1_epi32(10000))), 32));
    q = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi32(5243)), 3);
    x = _mm_or_si128(q, _mm_slli_epi32(_mm_sub_epi16(x, _mm_mullo_epi16(q, _mm_set1_epi32(100))), 16));
    q = _mm_mulhi_epu16(x, _mm_set1_epi16(6554));
    return _mm_sub_epi16(_mm_slli_epi16(x, 8), _mm_mullo_epi16(q, hidden(_mm_set1_epi16(2559))));
}

// The 16 decimal digits of v < 10^16, as eight_digits_each gives them: its halves in the lanes.
ZELK_TARGET inline __m128i sixteen_digits(u64 v)
{
    const u64 high = v / kE8;
    return eight_digits_each(_mm_insert_epi64(_mm_cvtsi64_si128(static_cast<long long>(high)),
                                              static_cast<long long>(v - high * kE8), 1));
}

// The eight digits of one lane (a word, first byte lowest: x86 is little-endian) without their
// leading zeros (the last digit always stays), at out; returns the end of the digits.
inline char* put_eight(u64 digits, char* out)
{
    const auto shift = static_cast<unsigned>(countr_zero(digits | u64{1} << 56)) & ~7U;
    const u64 ascii = (digits + 0x3030303030303030U) >> shift;
    std::memcpy(out, &ascii, 8);
    return out + 8 - shift / 8;
}

// How many of the digits' first 15 bytes are leading zeros: the last digit always stays.
ZELK_TARGET inline unsigned leading_zeros(__m128i digits)
{
    const auto zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128())));
    return static_cast<unsigned>(countr_zero(~zero | 0x8000U));
}

// Any count: the top four digits first, then the 16 lower ones. Where the top is 0, its word
// goes out empty and the lower digits lose their leading zeros; else they keep them all.
ZELK_TARGET inline char* up_to_twenty(u64 count, char* out)
{
    const auto top = static_cast<std::uint32_t>(count / kE16);
    const __m128i digits = sixteen_digits(count - top * kE16);
    // The four digits of top < 10^4 in the bytes of a word, most significant first in memory, by
    // the portable formatter's steps.
    const std::uint32_t hundreds = top * 5243 >> 19;
    std::uint32_t word = hundreds | (top - hundreds * 100) << 16;
    const std::uint32_t tens = (word * 103 >> 10) & 0x000F000FU;
    word = tens | (word - tens * 10) << 8;
    const auto top_zeros = static_cast<unsigned>(countr_zero(u64{word} | u64{1} << 32)) / 8; // 4 where top is 0
    const u64 top_ascii = (u64{word} + 0x30303030U) >> (8 * top_zeros);
    std::memcpy(out, &top_ascii, 4);
    out += 4 - top_zeros;
    // The lower digits' leading zeros where top_zeros is 4, else none; by a mask, as a branch here
    // would be mispredicted as often as a count of 17 to 20 digits follows a shorter one.
    const unsigned zeros = leading_zeros(digits) & (0 - (top_zeros >> 2));
    const __m128i ascii = _mm_or_si128(digits, _mm_set1_epi8('0'));
    const __m128i shift = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShift + zeros));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(ascii, shift));
    return out + 16 - zeros;
}

// The whole line of each count below 2^7 in the bytes of a word, first byte lowest (x86 is
// little-endian), and its length in the highest byte, past the line (which has at most 3 digits
// and the line end).
constexpr std::array<u64, 128> kSmallLines = [] {
    std::array<u64, 128> table{};
    for (unsigned v = 0; v < 128; ++v) {
        unsigned length = 0;
        const auto put = [&](char c) { table[v] |= u64{static_cast<unsigned char>(c)} << (8 * length++); };
        if (v >= 100)
            put(static_cast<char>('0' + v / 100));
        if (v >= 10)
            put(static_cast<char>('0' + v / 10 % 10));
        put(static_cast<char>('0' + v % 10));
        for (const char c : kLineEnd)
            put(c);
        table[v] |= u64{length} << 56;
    }
    return table;
}();

// Lines for counts[0, n), each below 2^7, a word from the table each: fewer instructions than
// format_decimal's table of pairs, and no branch.
static_assert(kLineRoom >= 8);
inline char* small_lines(const u64* counts, std::size_t n, char* out)
{
    for (std::size_t i = 0; i < n; ++i) {
        const u64 line = kSmallLines[counts[i]];
        std::memcpy(out, &line, 8);
        out += line >> 56;
    }
    return out;
}

// Lines for counts[0, n), as the portable formatter writes them one by one.
inline char* pairs(const u64* counts, std::size_t n, char* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out = end_line(format_decimal(counts[i], out));
    return out;
}

// Lines for counts[0, n), each below 10^8, two to a vector. Not inlined, nor twenties: their
// constants are loaded where they are called, not for every batch.
[[gnu::noinline]] ZELK_TARGET char* eights(const u64* counts, std::size_t n, char* out)
{
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128i digits = eight_digits_each(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i)));
        out = end_line(put_eight(static_cast<u64>(_mm_cvtsi128_si64(digits)), out));
        out = end_line(put_eight(static_cast<u64>(_mm_extract_epi64(digits, 1)), out));
    }
    if (i < n) {
        const __m128i digits = eight_digits_each(_mm_cvtsi64_si128(static_cast<long long>(counts[i])));
        out = end_line(put_eight(static_cast<u64>(_mm_cvtsi128_si64(digits)), out));
    }
    return out;
}

// Lines for counts[0, n), any.
[[gnu::noinline]] ZELK_TARGET char* twenties(const u64* counts, std::size_t n, char* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out = end_line(up_to_twenty(counts[i], out));
    return out;
}

// Every bit that is set in one of the kBatch counts from counts on.
ZELK_TARGET inline u64 set_bits(const u64* counts)
{
    __m128i bits = _mm_setzero_si128();
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kBatch; i += 2)
        bits = _mm_or_si128(bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i)));
    return static_cast<u64>(_mm_cvtsi128_si64(bits)) | static_cast<u64>(_mm_extract_epi64(bits, 1));
}

// The rest of this file is out of line, as the batches that need it are few: the table of whole
// lines takes most, whose loop then keeps its values in registers.

// The same of counts[0, n), a batch shorter than the others.
[[gnu::noinline]] u64 set_bits_of_fewer(const u64* counts, std::size_t n)
{
    u64 bits = 0;
    for (std::size_t i = 0; i < n; ++i)
        bits |= counts[i];
    return bits;
}

// Whether more than kFewLong of counts[0, n) are at or above 2^7.
[[gnu::noinline]] ZELK_TARGET bool many_long(const u64* counts, std::size_t n)
{
    std::size_t long_ones = 0;
    if (n != kBatch) {
        for (std::size_t i = 0; i < n; ++i)
            long_ones += counts[i] >> 7 != 0 ? 1 : 0;
        return long_ones > kFewLong;
    }
    __m128i short_ones = _mm_setzero_si128();
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kBatch; i += 2) {
        const __m128i high = _mm_srli_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i)), 7);
        short_ones = _mm_sub_epi64(short_ones, _mm_cmpeq_epi64(high, _mm_setzero_si128()));
    }
    long_ones = kBatch - static_cast<std::size_t>(_mm_cvtsi128_si64(short_ones) + _mm_extract_epi64(short_ones, 1));
    return long_ones > kFewLong;
}

// Near the block's end, where a batch may fill it: a line at a time, as the portable formatter
// writes them, to stop after the line that does.
[[gnu::noinline]] Lines near_the_end(const u64* counts, std::size_t n, char* out, const char* full)
{
    return lines_one_at_a_time(counts, n, out, full);
}

template <bool Tally>
ZELK_TARGET Lines lines_of(const u64* counts, std::size_t n, char* out, const char* full, std::size_t* by_vector)
{
    std::size_t done = 0;
    if constexpr (Tally)
        *by_vector = 0;
    while (done < n) {
        const std::size_t size = std::min(n - done, kBatch);
        const u64* const batch = counts + done;
        if (!room_for(size, out, full)) {
            const Lines rest = near_the_end(batch, n - done, out, full);
            return {done + rest.count, rest.end};
        }
        // By the bits of the batch's counts together, and where some count has more than 7, by
        // how many do.
        const u64 bits = size == kBatch ? set_bits(batch) : set_bits_of_fewer(batch, size);
        if (bits >> 7 == 0) {
            out = small_lines(batch, size, out);
        } else if (!many_long(batch, size)) {
            out = pairs(batch, size, out);
        } else {
            out = bits >> 26 == 0 ? eights(batch, size, out) : twenties(batch, size, out);
            if constexpr (Tally)
                *by_vector += size;
        }
        done += size;
    }
    return {done, out};
}

ZELK_TARGET Lines lines(const u64* counts, std::size_t n, char* out, const char* full)
{
    return lines_of<false>(counts, n, out, full, nullptr);
}

ZELK_TARGET Lines lines_by_step(const u64* counts, std::size_t n, char* out, const char* full, std::size_t* by_vector)
{
    return lines_of<true>(counts, n, out, full, by_vector);
}

} // namespace
} // namespace zelk::format::sse41_path

namespace zelk::format {

constexpr Path sse41{"sse41", cpu::needs(ZELK_NEEDS), sse41_path::lines, sse41_path::lines_by_step};

} // namespace zelk::format

#undef ZELK_TARGET
#undef ZELK_NEEDS

#endif
