// simd_stage2.hpp - stage 2 of the reader paths with 256-bit vectors or wider
// (AVX2, AVX-512): the tokens that stage 1 found, short ones several at a time
// by the path's own vectors, medium ones two at a time, the rest one at a
// time, each converted from the 32 bytes that end at it.
//
// Written once and included by each such path into its own namespace (so no
// #pragma once), after read/simd_token_ends.hpp. The path defines first:
// ZELK_TARGET, its target attribute; digit_bits(v), which of the 32 bytes of
// the __m256i v are ASCII digits, one bit each; hidden(v), v hidden from the
// compiler, for its ShortVector and for __m256i; short_step_worth(buffer,
// ends), whether a batch that starts with those ends is to try the short step
// at all; and for short_tokens, kShortTokens, the tokens it takes at once, and
// ShortVector, the vector of as many 64-bit lanes, with what the path does to
// one: eight_before_each(buffer, ends), every_lane(a __m256i), bytes_of,
// words_of, doubles_of and quads_of (one value in every lane of that width),
// sub_bytes, at_least and equal_bytes (all ones where true), either, both,
// but_not(a, b) (b without a), lanes_down<bits> and lanes_up<bits> (shifts
// within 64-bit lanes), pick_bytes (pshufb), add_byte_pairs (pmaddubsw),
// add_pairs (pmaddwd), low_products (pmuludq), add_lanes, every_lane_set (no
// 64-bit lane zero) and store_signed(values, magnitude, minus, below).
//
// Cost: O(1) a token, the same for every long one whatever its length (the
// window is masked, not cut). Tested: see read/paths.hpp.

#ifndef ZELK_TARGET
#error "read/simd_stage2.hpp: the including path defines ZELK_TARGET and the primitives listed above first"
#endif
static_assert(sizeof(ShortVector) == 8 * kShortTokens, "read/simd_stage2.hpp: short_tokens takes one token to a 64-bit lane");

// Converts the token that ends at buffer[end] into `value`: how many digits it has if it is 1 to 19
// digits after white space, or after a sign after white space, with a value in range, or 0.
ZELK_TARGET inline std::size_t digits_converted(const char* buffer, std::size_t end, std::int64_t& value)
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

// A byte is white space (a sign) exactly where its low four bits pick itself from this table, in
// each 16-byte lane: pshufb gives 0 for a byte with the top bit set, and each other entry is 0xFF,
// which no byte without it equals.
ZELK_TARGET inline __m256i space_table()
{
    constexpr char x = -1;
    return _mm256_setr_epi8(' ', x, x, x, x, x, x, x, x, '\t', '\n', '\v', '\f', '\r', x, x, ' ', x, x, x, x, x, x, x, x, '\t',
                            '\n', '\v', '\f', '\r', x, x);
}

ZELK_TARGET inline __m256i sign_table()
{
    constexpr char x = -1;
    return _mm256_setr_epi8(x, x, x, x, x, x, x, x, x, x, x, '+', x, '-', x, x, x, x, x, x, x, x, x, x, x, x, x, '+', x, '-', x,
                            x);
}

// The constants of short_tokens, made once per call of tokens. Each is hidden from the compiler
// once made (the empty asm), which then keeps it in a register or on the stack: knowing its value,
// GCC makes it anew, in two or three instructions, for every step.
struct Constants {
    ShortVector zeros, tens, spaces, signs, minus, pairs, fours, ten_thousand;
};

ZELK_TARGET inline Constants constants()
{
    const ShortVector spaces = every_lane(space_table());
    const ShortVector signs = every_lane(sign_table());
    return {hidden(bytes_of('0')), hidden(bytes_of(10)), hidden(spaces), hidden(signs), hidden(bytes_of('-')),
            hidden(words_of(0x010A)), hidden(doubles_of(0x00010064)), hidden(quads_of(10000))};
}

// kShortTokens tokens of at most 7 digits each, into values[0, kShortTokens); false, with nothing
// written, where one is not such a token.
ZELK_TARGET inline bool short_tokens(const char* buffer, const std::size_t* ends, std::int64_t* values, const Constants& k)
{
    // The eight bytes before each end, one token to a 64-bit lane, its last byte highest.
    const ShortVector words = eight_before_each(buffer, ends);
    const ShortVector values09 = sub_bytes(words, k.zeros);
    const ShortVector not_digit = at_least(values09, k.tens);
    // Bytes with a non-digit at or above them: every one but the token's digits.
    ShortVector before = either(not_digit, lanes_down<8>(not_digit));
    before = either(before, lanes_down<16>(before));
    before = either(before, lanes_down<32>(before));
    // The byte just below the digits must be white space, or a sign with white space below it,
    // within the lane, and not its top byte (where there are no digits), shifted out.
    const ShortVector below = but_not(lanes_down<8>(before), before);
    const ShortVector space = equal_bytes(pick_bytes(k.spaces, words), words);
    const ShortVector sign = equal_bytes(pick_bytes(k.signs, words), words);
    const ShortVector starts = either(space, both(sign, lanes_up<8>(space)));
    if (!every_lane_set(lanes_up<8>(both(below, starts))))
        return false;
    const ShortVector digits = but_not(before, values09);
    // Each lane: its first four digits' value in the low half, the last four's in the high one.
    const ShortVector fours = add_pairs(add_byte_pairs(digits, k.pairs), k.fours);
    const ShortVector magnitude = add_lanes(low_products(fours, k.ten_thousand), lanes_down<32>(fours));
    // Negative in the lanes whose byte below the digits is '-'.
    store_signed(values, magnitude, equal_bytes(words, k.minus), below);
    return true;
}

// The constants of medium_tokens, made once per call of tokens and hidden, as the path's own.
struct MediumConstants {
    __m256i zeros, tens, spaces, signs, minus, pairs, fours, eights, e8;
};

ZELK_TARGET inline MediumConstants medium_constants()
{
    const __m256i spaces = space_table();
    const __m256i signs = sign_table();
    return {hidden(_mm256_set1_epi8('0')), hidden(_mm256_set1_epi8(10)), hidden(spaces), hidden(signs),
            hidden(_mm256_set1_epi8('-')), hidden(_mm256_set1_epi16(0x010A)), hidden(_mm256_set1_epi32(0x00010064)),
            hidden(_mm256_set1_epi32(0x00012710)), hidden(_mm256_set1_epi64x(100000000))};
}

// Two tokens of up to 15 bytes each (at most 15 digits, or a sign and 14), the 16 bytes before
// each end in one 128-bit lane, its last byte highest: into values[0, 2) those that are such
// tokens, with white space below them, and which they are (bit 0 for the first, bit 1 for the
// second). The other value is left undefined, for the caller to decide one at a time.
ZELK_TARGET inline unsigned medium_tokens(const char* buffer, std::size_t end0, std::size_t end1, std::int64_t& value0,
                                          std::int64_t& value1, const MediumConstants& k)
{
    const __m256i words =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + end0 - 16))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + end1 - 16)), 1);
    const __m256i values09 = _mm256_sub_epi8(words, k.zeros);
    const __m256i not_digit = _mm256_cmpeq_epi8(_mm256_max_epu8(values09, k.tens), values09);
    // Bytes with a non-digit at or above them within the lane: every one but the token's digits.
    __m256i before = _mm256_or_si256(not_digit, _mm256_bsrli_epi128(not_digit, 1));
    before = _mm256_or_si256(before, _mm256_bsrli_epi128(before, 2));
    before = _mm256_or_si256(before, _mm256_bsrli_epi128(before, 4));
    before = _mm256_or_si256(before, _mm256_bsrli_epi128(before, 8));
    // The byte just below the digits: white space, or a sign with white space below it, within the
    // lane; shifted up onto the first digit, so that a lane with no digits (its top byte below
    // them) or none but digits gives no bit.
    const __m256i below = _mm256_andnot_si256(_mm256_bsrli_epi128(before, 1), before);
    const __m256i space = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(k.spaces, words), words);
    const __m256i sign = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(k.signs, words), words);
    const __m256i starts = _mm256_or_si256(space, _mm256_and_si256(sign, _mm256_bslli_epi128(space, 1)));
    const auto first_digit =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_bslli_epi128(_mm256_and_si256(below, starts), 1)));
    const __m256i digits = _mm256_andnot_si256(before, values09);
    // Each lane: four 4-digit numbers, then two 8-digit ones (twice), then the value in its low half.
    const __m256i fours = _mm256_madd_epi16(_mm256_maddubs_epi16(digits, k.pairs), k.fours);
    const __m256i eights = _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), k.eights);
    const __m256i magnitude = _mm256_add_epi64(_mm256_mul_epu32(eights, k.e8), _mm256_srli_epi64(eights, 32));
    // All ones in the lane's low half where the byte below the digits is not '-'.
    const __m256i minus = _mm256_sad_epu8(_mm256_and_si256(_mm256_cmpeq_epi8(words, k.minus), below), _mm256_setzero_si256());
    const __m256i positive =
        _mm256_cmpeq_epi64(_mm256_add_epi64(minus, _mm256_bsrli_epi128(minus, 8)), _mm256_setzero_si256());
    // p - (x ^ p) is x where p is all ones, and -x where it is 0.
    const __m256i value = _mm256_sub_epi64(positive, _mm256_xor_si256(magnitude, positive));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&value0), _mm256_castsi256_si128(value));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&value1), _mm256_extracti128_si256(value, 1));
    return ((first_digit & 0xFFFF) != 0 ? 1U : 0U) | (first_digit >> 16 != 0 ? 2U : 0U);
}

// How many of the `count` tokens from ends[first] on end more than `gap` bytes after the one
// before them (the first after pos, where the token before it ended): those that may be longer
// than gap - 1 bytes, sign and digits.
ZELK_TARGET inline std::size_t wider_than(const std::size_t* ends, std::size_t pos, std::size_t first, std::size_t count,
                                          std::size_t gap)
{
    std::size_t wider = 0;
    std::size_t before = first == 0 ? pos : ends[first - 1];
    for (std::size_t i = first; i < first + count; ++i) {
        wider += ends[i] - before > gap ? 1 : 0;
        before = ends[i];
    }
    return wider;
}

// Medium tokens are taken two at a time only in a batch whose first kSample tokens after the
// short ones include at most kSampleLong that may be long: where lengths are mixed, each pair
// with a long token costs its vector work and the long one's conversion, and files whose bounds
// lie near a divisor of 19 digits as often as near one of 1 (a prime's) would lose more than
// their medium pairs gain.
constexpr std::size_t kSample = 8;
constexpr std::size_t kSampleLong = 1;

// Stage 2 of the tokens that stage 1 (read/simd_token_ends.hpp) found; how many each step
// converted into `steps`.
// Inlined into both functions below, so that `tokens` keeps no such counts.
[[gnu::always_inline]] ZELK_TARGET inline std::size_t convert(const char* buffer, std::size_t pos, std::size_t end,
                                                              std::size_t max, std::int64_t* values, std::size_t* ends,
                                                              Steps& steps)
{
    const std::size_t wanted = token_ends(buffer, pos, end, max, ends);
    std::size_t count = 0;
    if (wanted >= kShortTokens && short_step_worth(buffer, ends)) {
        const Constants k = constants();
        while (wanted - count >= kShortTokens && short_tokens(buffer, ends + count, values + count, k))
            count += kShortTokens;
    }
    steps.short_tokens = count;
    if (wanted - count >= 2 && wider_than(ends, pos, count, std::min(kSample, wanted - count), 16) <= kSampleLong) {
        // Every pair to the end of the batch, with no branch on what each held (bit i for the token
        // first + i, where medium_tokens took it); then those it did not take, in order, one at a
        // time.
        const std::size_t first = count;
        const MediumConstants k = medium_constants();
        std::uint64_t taken = 0;
        for (; wanted - count >= 2; count += 2)
            taken |= std::uint64_t{medium_tokens(buffer, ends[count], ends[count + 1], values[count], values[count + 1], k)}
                     << (count - first);
        const std::uint64_t paired = ~std::uint64_t{0} >> (64 - (count - first));
        for (std::uint64_t left = paired & ~taken; left != 0; left &= left - 1) {
            const auto i = static_cast<std::size_t>(countr_zero(left));
            if (digits_converted(buffer, ends[first + i], values[first + i]) == 0) {
                steps.medium_tokens = static_cast<std::size_t>(popcount(taken & ((std::uint64_t{1} << i) - 1)));
                return first + i;
            }
        }
        steps.medium_tokens = static_cast<std::size_t>(popcount(taken));
    }
    // The rest one at a time, long or short: where lengths are mixed, going back to short_tokens at
    // every short token mispredicts a branch at each switch.
    for (; count < wanted; ++count) {
        if (digits_converted(buffer, ends[count], values[count]) == 0)
            return count;
    }
    return count;
}

ZELK_TARGET std::size_t tokens(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                             std::int64_t* values, std::size_t* ends)
{
    Steps steps;
    return convert(buffer, pos, end, max, values, ends, steps);
}

ZELK_TARGET std::size_t tokens_by_step(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                                       std::int64_t* values, std::size_t* ends, Steps* steps)
{
    *steps = {};
    return convert(buffer, pos, end, max, values, ends, *steps);
}
