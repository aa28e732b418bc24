// read/path_avx2.cpp - the reader's path for x86 processors with AVX2: 32 bytes
// at a time.
//
// As read/path_sse2.cpp, with one 32-byte compare for each question, and four
// short tokens (up to 7 digits: almost every bound of most files) checked and
// converted at once, one per 64-bit lane: the 8 bytes before each token's
// end, their digits found by compares and the bytes below them masked off,
// become a value by two multiply-adds (pmaddubsw, pmaddwd) and one
// multiplication. A longer token is converted alone, from a 32-byte window
// that ends at its last digit, whatever its length (read/simd_stage2.hpp,
// shared with the AVX-512 path).
//
// Cost: O(1) per token, four short ones per step, and O(1) per 32 bytes of
// white-space and line-end masks; no memory of its own. Tested: see
// read/paths.hpp.
#include "compat.hpp"
#include "cpu/features.hpp"
#include "read/paths.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <algorithm>

#include <immintrin.h>

// What the path needs of the processor, written once: its functions' target and the check that
// chooses it (cpu/features.hpp).
#define ZELK_NEEDS "avx2,popcnt,bmi"
// On the functions, not the file: inline functions of shared headers must stay plain in this object.
#define ZELK_TARGET ZELK_TARGET_FOR(ZELK_NEEDS)

namespace zelk::scan::avx2_path {
namespace {

ZELK_TARGET inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

ZELK_TARGET inline std::uint32_t mask(__m256i bytes) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes)); }

// Bytes that are at most `top` above `low`.
ZELK_TARGET inline __m256i in_range(__m256i v, char low, char top)
{
    const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(low));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(top)), t);
}

ZELK_TARGET inline std::uint32_t space_mask(__m256i v)
{
    return mask(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), in_range(v, '\t', '\r' - '\t')));
}

// The white-space bytes of the 64 at p, one bit each, the first lowest.
ZELK_TARGET inline std::uint64_t spaces64(const char* p)
{
    return std::uint64_t{space_mask(load(p))} | std::uint64_t{space_mask(load(p + 32))} << 32;
}

// The constants of short_tokens, made once per call of tokens. Each is hidden from the compiler
// once made (the empty asm), which then keeps it in a register or on the stack: knowing its
// value, GCC makes it anew, in two or three instructions, for every four tokens.
struct Constants {
    __m256i zeros, tens, spaces, signs, minus, pairs, fours, ten_thousand;
};

ZELK_TARGET inline __m256i hidden(__m256i v)
{
    asm("" : "+x"(v));
    return v;
}

ZELK_TARGET inline Constants constants()
{
    // A byte is white space (a sign) exactly where its low four bits pick itself from this table:
    // pshufb gives 0 for a byte with the top bit set, and each other entry is 0xFF, which no byte
    // without it equals.
    constexpr char x = -1;
    const __m256i spaces = _mm256_setr_epi8(' ', x, x, x, x, x, x, x, x, '\t', '\n', '\v', '\f', '\r', x, x, ' ', x, x, x, x,
                                            x, x, x, x, '\t', '\n', '\v', '\f', '\r', x, x);
    const __m256i signs = _mm256_setr_epi8(x, x, x, x, x, x, x, x, x, x, x, '+', x, '-', x, x, x, x, x, x, x, x, x, x, x,
                                           x, x, '+', x, '-', x, x);
    return {hidden(_mm256_set1_epi8('0')), hidden(_mm256_set1_epi8(10)), hidden(spaces), hidden(signs),
            hidden(_mm256_set1_epi8('-')), hidden(_mm256_set1_epi16(0x010A)), hidden(_mm256_set1_epi32(0x00010064)),
            hidden(_mm256_set1_epi64x(10000))};
}

ZELK_TARGET inline __m128i eight_before(const char* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p - 8)); }

// How many tokens short_tokens takes at once.
constexpr std::size_t kShortTokens = 4;

// Four tokens of at most 7 digits each, into values[0, 4); false, with nothing written, where one
// is not such a token.
ZELK_TARGET inline bool short_tokens(const char* buffer, const std::size_t* ends, std::int64_t* values, const Constants& k)
{
    // The eight bytes before each end, one token to a 64-bit lane, its last byte highest.
    const __m256i words = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_unpacklo_epi64(eight_before(buffer + ends[0]), eight_before(buffer + ends[1]))),
        _mm_unpacklo_epi64(eight_before(buffer + ends[2]), eight_before(buffer + ends[3])), 1);
    const __m256i values09 = _mm256_sub_epi8(words, k.zeros);
    const __m256i not_digit = _mm256_cmpeq_epi8(_mm256_max_epu8(values09, k.tens), values09);
    // Bytes with a non-digit at or above them: every one but the token's digits.
    __m256i before = _mm256_or_si256(not_digit, _mm256_srli_epi64(not_digit, 8));
    before = _mm256_or_si256(before, _mm256_srli_epi64(before, 16));
    before = _mm256_or_si256(before, _mm256_srli_epi64(before, 32));
    // The byte just below the digits must be white space, or a sign with white space below it,
    // within the lane, and not its top byte (where there are no digits), shifted out.
    const __m256i below = _mm256_andnot_si256(_mm256_srli_epi64(before, 8), before);
    const __m256i space = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(k.spaces, words), words);
    const __m256i sign = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(k.signs, words), words);
    const __m256i starts = _mm256_or_si256(space, _mm256_and_si256(sign, _mm256_slli_epi64(space, 8)));
    const __m256i bounded = _mm256_slli_epi64(_mm256_and_si256(below, starts), 8);
    const __m256i refused = _mm256_cmpeq_epi64(bounded, _mm256_setzero_si256());
    if (!_mm256_testz_si256(refused, refused))
        return false;
    // All ones where the byte below the digits is not '-'.
    const __m256i positive =
        _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_cmpeq_epi8(words, k.minus), below), _mm256_setzero_si256());
    const __m256i digits = _mm256_andnot_si256(before, values09);
    // Each lane: its first four digits' value in the low half, the last four's in the high one.
    const __m256i fours = _mm256_madd_epi16(_mm256_maddubs_epi16(digits, k.pairs), k.fours);
    const __m256i magnitude = _mm256_add_epi64(_mm256_mul_epu32(fours, k.ten_thousand), _mm256_srli_epi64(fours, 32));
    // p - (x ^ p) is x where p is all ones, and -x where it is 0.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values),
                        _mm256_sub_epi64(positive, _mm256_xor_si256(magnitude, positive)));
    return true;
}

// Every batch tries the short step: where it fails, its first try costs less than a test before it.
ZELK_TARGET inline bool short_step_worth(const char*, const std::size_t*) { return true; }

// The digits among 32 bytes, one bit each, for read/simd_stage2.hpp.
ZELK_TARGET inline std::uint32_t digit_bits(__m256i v) { return mask(in_range(v, '0', 9)); }

// For read/simd_token_ends.hpp: popcnt and tzcnt.
ZELK_TARGET inline int bit_count(std::uint64_t bits) { return popcount(bits); }
ZELK_TARGET inline int lowest_bit(std::uint64_t bits) { return countr_zero(bits); }

#include "read/simd_token_ends.hpp"
#include "read/simd_stage2.hpp"


// One compare per 32 bytes adds one per line feed to a byte of the count.
using LineCount = __m256i;
constexpr std::size_t kLineBytes = 32;

ZELK_TARGET inline __m256i add_line_feeds(__m256i count, const char* p)
{
    return _mm256_sub_epi8(count, _mm256_cmpeq_epi8(load(p), _mm256_set1_epi8('\n')));
}

ZELK_TARGET inline std::size_t sum_bytes(__m256i count)
{
    alignas(32) std::uint64_t sums[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums), _mm256_sad_epu8(count, _mm256_setzero_si256()));
    return static_cast<std::size_t>(sums[0] + sums[1] + sums[2] + sums[3]);
}

#include "read/line_ends.hpp"

} // namespace
} // namespace zelk::scan::avx2_path

namespace zelk::scan {

constexpr Path avx2{"avx2", cpu::needs(ZELK_NEEDS), avx2_path::tokens, avx2_path::line_ends, avx2_path::tokens_by_step};

} // namespace zelk::scan

#undef ZELK_TARGET
#undef ZELK_NEEDS

#endif
