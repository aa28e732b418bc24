// reader_avx2.cpp - the reader's path for x86 processors with AVX2: 32 bytes
// at a time.
//
// As reader_sse2.cpp, with one 32-byte compare for each question and the
// byte multiply-add (pmaddubsw) for the first step of the conversion.
//
// Cost: about 30 instructions per token, stage 1 some 30 per 64 bytes; line ends at 32 bytes per two
// instructions. Tested: see reader_paths.hpp.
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

// The token at buffer[pos], if the bytes before `end` decide it.
ZELK_AVX2 inline bool decide(const char* buffer, std::size_t pos, std::size_t end, Token& token)
{
    token.start = pos;
    const char first = buffer[pos];
    const std::size_t digits = pos + (first == '-' || first == '+' ? 1 : 0);
    const std::uint32_t run = mask(in_range(load(buffer + digits), '0', 9));
    const auto n = static_cast<std::size_t>(std::countr_zero(~run));
    token.end = digits + n;
    token.negative = first == '-';
    if ((n - 1 > 18) | (token.end >= end) || !is_space(buffer[token.end]))
        return false;

    // The 32 bytes up to the last digit, its n digits as values and the rest zero.
    const __m256i window = _mm256_and_si256(_mm256_and_si256(load(buffer + token.end - 32), _mm256_set1_epi8(0x0F)),
                                            load(kTail.data() + n));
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
    token.magnitude = top * 10000000000000000 + below_top;
    return true;
}

// The white-space bytes of the 64 at p, one bit each, the first lowest.
ZELK_AVX2 inline std::uint64_t spaces64(const char* p)
{
    return std::uint64_t{space_mask(load(p))} | std::uint64_t{space_mask(load(p + 32))} << 32;
}

// Stage 1 finds where tokens start, from the masks alone: a byte that is not
// white space after one that is (buffer[pos] counts as after white space).
// Stage 2 decides each one, independently of the others.
ZELK_AVX2 std::size_t tokens(const char* buffer, std::size_t pos, std::size_t end, Token* tokens)
{
    std::size_t starts[kBatch + 64];
    std::size_t found = 0;
    std::uint64_t carry = 0;
    for (std::size_t at = pos; at < end && found < kBatch; at += 64) {
        std::uint64_t text = ~spaces64(buffer + at);
        // Bytes past the end are no one's.
        if (end - at < 64)
            text &= (std::uint64_t{1} << (end - at)) - 1;
        std::uint64_t first = text & ~(text << 1 | carry);
        carry = text >> 63;
        // Eight at a time, whether there are so many or not: a loop that stopped at the last
        // one would be mispredicted once per 64 bytes, with five or six tokens in them.
        const auto in_block = static_cast<std::size_t>(std::popcount(first));
        for (std::size_t written = 0; written < in_block; written += 8) {
#pragma GCC unroll 8
            for (std::size_t i = 0; i < 8; ++i) {
                starts[found + written + i] = at + static_cast<std::size_t>(std::countr_zero(first));
                first &= first - 1;
            }
        }
        found += in_block;
    }
    const std::size_t wanted = std::min(found, kBatch);
    std::size_t count = 0;
    while (count < wanted && decide(buffer, starts[count], end, tokens[count]))
        ++count;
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
