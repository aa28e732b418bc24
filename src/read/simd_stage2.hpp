// simd_stage2.hpp - stage 2 of the reader paths with 256-bit vectors or wider
// (AVX2, AVX-512): the tokens that stage 1 found, short ones several at a time
// by the path's own vectors, the rest one at a time, each converted from the
// 32 bytes that end at it.
//
// Written once and included by each such path into its own namespace (so no
// #pragma once), after read/simd_token_ends.hpp and after the path has defined
// ZELK_TARGET, its target attribute; digit_bits(v), which of the 32 bytes of v
// are ASCII digits, one bit each; Constants and constants(); and
// short_tokens(buffer, ends, values, k), which converts kShortTokens tokens of
// up to 7 digits at once, or none.
//
// Cost: O(1) a token, the same for every long one whatever its length (the
// window is masked, not cut). Tested: see read/paths.hpp.

// The token that ends at buffer[end], if it is 1 to 19 digits after white space, or after a sign
// after white space, with a value in range: how many digits it has, or 0.
ZELK_TARGET inline std::size_t decide(const char* buffer, std::size_t end, std::int64_t& value)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer + end - 32));
    const auto n = static_cast<std::size_t>(countl_zero(~digit_bits(bytes)));
    // As a pointer: an index below 0 would wrap around.
    const char* const digits = buffer + end - n;
    const char below = digits[-1];
    const bool sign = below == '-' || below == '+';
    if (n - 1 > 18 || !is_space(digits[sign ? -2 : -1]))
        return 0;

    // The 32 bytes up to the last digit, its n digits as values and the rest zero.
    const __m256i window = _mm256_and_si256(_mm256_and_si256(bytes, _mm256_set1_epi8(0x0F)), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTail.data() + n)));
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

// Stage 2 of the tokens that stage 1 (read/simd_token_ends.hpp) found; how many of them
// short_tokens converted into `short_step`.
// Inlined into both functions below, so that `tokens` keeps no such count.
[[gnu::always_inline]] ZELK_TARGET inline std::size_t convert(const char* buffer, std::size_t pos, std::size_t end,
                                                              std::size_t max, std::int64_t* values, std::size_t* ends,
                                                              std::size_t& short_step)
{
    const std::size_t wanted = token_ends(buffer, pos, end, max, ends);
    const Constants k = constants();
    std::size_t count = 0;
    while (wanted - count >= kShortTokens && short_tokens(buffer, ends + count, values + count, k))
        count += kShortTokens;
    short_step = count;
    // The rest one at a time, long or short: where lengths are mixed, going back to short_tokens at
    // every short token mispredicts a branch at each switch.
    for (; count < wanted; ++count) {
        if (decide(buffer, ends[count], values[count]) == 0)
            return count;
    }
    return count;
}

ZELK_TARGET std::size_t tokens(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                             std::int64_t* values, std::size_t* ends)
{
    std::size_t short_step = 0;
    return convert(buffer, pos, end, max, values, ends, short_step);
}

ZELK_TARGET std::size_t tokens_by_step(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                                       std::int64_t* values, std::size_t* ends, std::size_t* short_step)
{
    return convert(buffer, pos, end, max, values, ends, *short_step);
}
