// reader_avx2.cpp - the reader's path for x86 processors with AVX2: 32 bytes
// at a time.
//
// As reader_sse2.cpp, with one 32-byte compare for each question, and four
// short tokens (up to 7 digits: almost every bound of most files) checked and
// converted at once, one per 64-bit lane: the 8 bytes before each token's
// end, their digits found by compares and the bytes below them masked off,
// become a value by two multiply-adds (pmaddubsw, pmaddwd) and one
// multiplication. A longer token is converted alone, from a 32-byte window
// that ends at its last digit, whatever its length.
//
// Cost (cachegrind, the reader's share included): about 24 instructions per
// token in a file of short ones, 85 per 19-digit one; line ends at 32 bytes
// per two instructions. Tested: see reader_paths.hpp.
#if defined(__x86_64__) || defined(__i386__)

#include "reader_paths.hpp"

#include <algorithm>
#include <bit>

#include <immintrin.h>

// On the functions, not the file: inline functions of shared headers must stay plain in this object.
#define ZELK_AVX2 __attribute__((target("avx2,popcnt,bmi")))

namespace zelk::scan {
namespace {

ZELK_AVX2 inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

ZELK_AVX2 inline std::uint32_t mask(__m256i bytes) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes)); }

// Bytes that are at most `top` above `low`.
ZELK_AVX2 inline __m256i in_range(__m256i v, char low, char top)
{
    const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(low));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(top)), t);
}

ZELK_AVX2 inline std::uint32_t space_mask(__m256i v)
{
    return mask(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), in_range(v, '\t', '\r' - '\t')));
}

// The white-space bytes of the 64 at p, one bit each, the first lowest.
ZELK_AVX2 inline std::uint64_t spaces64(const char* p)
{
    return std::uint64_t{space_mask(load(p))} | std::uint64_t{space_mask(load(p + 32))} << 32;
}

// The constants of four_short, made once per call of tokens. Each is hidden from the compiler
// once made (the empty asm), which then keeps it in a register or on the stack: knowing its
// value, GCC makes it anew, in two or three instructions, for every four tokens.
struct Constants {
    __m256i zeros, tens, spaces, signs, minus, pairs, fours, ten_thousand;
};

ZELK_AVX2 inline __m256i hidden(__m256i v)
{
    asm("" : "+x"(v));
    return v;
}

ZELK_AVX2 inline Constants constants()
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

ZELK_AVX2 inline __m128i eight_before(const char* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p - 8)); }

// Four tokens of at most 7 digits each, into values[0, 4); false, with nothing written, where one
// is not such a token.
ZELK_AVX2 inline bool four_short(const char* buffer, const std::size_t* ends, std::int64_t* values, const Constants& k)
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

// The token that ends at buffer[end], if it is 1 to 19 digits after white space, or after a sign
// after white space, with a value in range: how many digits it has, or 0.
ZELK_AVX2 inline std::size_t decide(const char* buffer, std::size_t end, std::int64_t& value)
{
    const __m256i bytes = load(buffer + end - 32);
    const auto n = static_cast<std::size_t>(std::countl_zero(~mask(in_range(bytes, '0', 9))));
    // As a pointer: an index below 0 would wrap around.
    const char* const digits = buffer + end - n;
    const char below = digits[-1];
    const bool sign = below == '-' || below == '+';
    if (n - 1 > 18 || !is_space(digits[sign ? -2 : -1]))
        return 0;

    // The 32 bytes up to the last digit, its n digits as values and the rest zero.
    const __m256i window = _mm256_and_si256(_mm256_and_si256(bytes, _mm256_set1_epi8(0x0F)), load(kTail.data() + n));
    const __m256i pairs = _mm256_maddubs_epi16(window, _mm256_set1_epi16(0x010A));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    // Within each 16-byte half: its four 4-digit numbers, twice, then its two 8-digit numbers, twice.
    const __m256i eights =
        _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), _mm256_set1_epi32(0x00012710));
    // At most 19 digits: the window's first 8 bytes give 0. The value is p1 * 10^16 + p4 * 10^8 + p5
    // for the 8-digit numbers p1 (bytes 8-15), p4 and p5 (bytes 16-31), the last two combined in
    // the vector: a store and three loads would wait for the store to be forwarded.
    const __m128i low = _mm256_castsi256_si128(eights);
    const __m128i high = _mm256_extracti128_si256(eights, 1);
    const __m128i e8 = _mm_set1_epi64x(100000000);
    const __m128i lower = _mm_add_epi64(_mm_mul_epu32(high, e8), _mm_srli_epi64(high, 32));
    const auto top = static_cast<std::uint64_t>(_mm_extract_epi32(low, 1));
    std::uint64_t below_top; // _mm_cvtsi128_si64 would do, but only on x86-64
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&below_top), lower);
    return signed_value(top * 10000000000000000 + below_top, below == '-', value) ? n : 0;
}

// Stage 1 finds where tokens end, 64 bytes at a time, from the white-space
// mask alone: at white space after a byte that is not (buffer[pos] counts as
// after white space). Stage 2 decides each token from the bytes before its
// end, independently of the others, up to the first one that it cannot: they
// must be digits, and below them white space, or a sign with white space
// below it. That holds for a token at buffer[pos] as well (the bytes before
// pos are looked at, not taken), as the reader leaves pos after white space,
// or at the byte after a token's digits, which is no digit; where the byte
// before a digit at pos is a digit or a sign all the same, the careful path
// reads the token.
ZELK_AVX2 std::size_t tokens(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                             std::int64_t* values, std::size_t* ends)
{
    const char before = (buffer + pos)[-1];
    if (pos < end && is_digit(buffer[pos]) && (is_digit(before) || before == '-' || before == '+')) [[unlikely]]
        return 0;
    std::size_t found = 0;
    std::uint64_t after_text = 0;
    for (std::size_t at = pos; at < end && found < max; at += 64) {
        std::uint64_t space = spaces64(buffer + at);
        // Bytes past the end are no one's.
        if (end - at < 64)
            space &= (std::uint64_t{1} << (end - at)) - 1;
        const std::uint64_t text = ~space;
        found += set_bit_positions(space & (text << 1 | after_text), at, ends + found);
        after_text = text >> 63;
    }
    const std::size_t wanted = std::min(found, max);
    const Constants k = constants();
    std::size_t count = 0;
    while (count < wanted) {
        if (wanted - count >= 4 && four_short(buffer, ends + count, values + count, k)) {
            count += 4;
            continue;
        }
        // One at a time, up to the next short token: in a file of long ones, four_short is not tried
        // again for every four.
        for (std::size_t digits = 8; digits > 7 && count < wanted; ++count) {
            digits = decide(buffer, ends[count], values[count]);
            if (digits == 0)
                return count;
        }
    }
    return count;
}

// Each compare adds one per line feed to a byte of acc, which holds up to 255.
ZELK_AVX2 std::size_t line_ends(const char* bytes, std::size_t count)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i zero = _mm256_setzero_si256();
    std::size_t lines = 0;
    std::size_t i = 0;
    while (count - i >= 32) {
        const std::size_t stop = i + std::min((count - i) / 32, std::size_t{255}) * 32;
        __m256i acc = zero;
        for (; i < stop; i += 32)
            acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(load(bytes + i), lf));
        alignas(32) std::uint64_t sums[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(sums), _mm256_sad_epu8(acc, zero));
        lines += static_cast<std::size_t>(sums[0] + sums[1] + sums[2] + sums[3]);
    }
    for (; i < count; ++i)
        lines += bytes[i] == '\n' ? 1 : 0;
    return lines;
}

} // namespace

const Path avx2{"avx2", tokens, line_ends};

} // namespace zelk::scan

#endif
