// reader_sse2.cpp - the reader's path for x86 processors with SSE2 (every
// x86-64 one): 16 bytes at a time.
//
// White space and digits are found by compares into bit masks and a bit
// scan; the digits are converted from a window that ends at the last one, so
// that every token of up to 19 digits costs the same, without a branch on
// its length: the bytes before the first digit are masked to leading zeros,
// and multiply-adds join them into 2-, 4- and 8-digit numbers.
//
// Cost: about 40 instructions per token; line ends at 16 bytes per two
// instructions. Tested: see reader_paths.hpp.
#if defined(__x86_64__) || defined(__i386__)

#include "reader_paths.hpp"

#include <algorithm>
#include <bit>

#include <emmintrin.h>

// On the functions, not the file: inline functions of shared headers must stay plain in this object.
#define ZELK_SSE2 __attribute__((target("sse2")))

namespace zelk::scan {
namespace {

ZELK_SSE2 inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

ZELK_SSE2 inline unsigned mask(__m128i bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }

// Bit i set where byte i is at most `top` above `low`.
ZELK_SSE2 inline __m128i in_range(__m128i v, char low, char top)
{
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(top)), t);
}

ZELK_SSE2 inline unsigned space_mask(__m128i v)
{
    return mask(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), in_range(v, '\t', '\r' - '\t')));
}

ZELK_SSE2 inline unsigned digit_mask(__m128i v) { return mask(in_range(v, '0', 9)); }

// The token at buffer[pos], if the bytes before `end` decide it.
ZELK_SSE2 inline bool decide(const char* buffer, std::size_t pos, std::size_t end, Token& token)
{
    token.start = pos;
    const char first = buffer[pos];
    const std::size_t digits = pos + (first == '-' || first == '+' ? 1 : 0);
    const std::uint32_t run = digit_mask(load(buffer + digits)) | digit_mask(load(buffer + digits + 16)) << 16;
    const auto n = static_cast<std::size_t>(std::countr_zero(~run));
    token.end = digits + n;
    token.negative = first == '-';
    if ((n - 1 > 18) | (token.end >= end) || !is_space(buffer[token.end]))
        return false;

    // The 32 bytes up to the last digit, its n digits as values and the rest zero.
    const char* last = buffer + token.end;
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_and_si128(load(last - 32), nibble), load(kTail.data() + n));
    const __m128i low = _mm_and_si128(_mm_and_si128(load(last - 16), nibble), load(kTail.data() + n + 16));
    // At most 19 digits: the first 13 bytes are zero, so high's first half is left out.
    const __m128i zero = _mm_setzero_si128();
    const __m128i ten = _mm_set1_epi32(0x0001000A);
    const __m128i p0 = _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), ten);
    const __m128i p1 = _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), ten);
    const __m128i p2 = _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), ten);
    const __m128i hundred = _mm_set1_epi32(0x00010064);
    const __m128i q01 = _mm_madd_epi16(_mm_packs_epi32(p0, p1), hundred);
    const __m128i q2 = _mm_madd_epi16(_mm_packs_epi32(p2, p2), hundred);
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(q01, q2), _mm_set1_epi32(0x00012710));
    alignas(16) std::uint32_t part[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), eights);
    token.magnitude = (std::uint64_t{part[0]} * 100000000 + part[1]) * 100000000 + part[2];
    return true;
}

// The white-space bytes of the 64 at p, one bit each, the first lowest.
ZELK_SSE2 inline std::uint64_t spaces64(const char* p)
{
    return std::uint64_t{space_mask(load(p))} | std::uint64_t{space_mask(load(p + 16))} << 16 |
           std::uint64_t{space_mask(load(p + 32))} << 32 | std::uint64_t{space_mask(load(p + 48))} << 48;
}

// Stage 1 finds where tokens start, from the masks alone: a byte that is not
// white space after one that is (buffer[pos] counts as after white space).
// Stage 2 decides each one, independently of the others.
ZELK_SSE2 std::size_t tokens(const char* buffer, std::size_t pos, std::size_t end, Token* tokens)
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
        for (; first != 0; first &= first - 1)
            starts[found++] = at + static_cast<std::size_t>(std::countr_zero(first));
    }
    const std::size_t wanted = std::min(found, kBatch);
    std::size_t count = 0;
    while (count < wanted && decide(buffer, starts[count], end, tokens[count]))
        ++count;
    return count;
}

// Each compare adds one per line feed to a byte of acc, which holds up to 255.
ZELK_SSE2 std::size_t line_ends(const char* bytes, std::size_t count)
{
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    std::size_t lines = 0;
    std::size_t i = 0;
    while (count - i >= 16) {
        const std::size_t stop = i + std::min((count - i) / 16, std::size_t{255}) * 16;
        __m128i acc = zero;
        for (; i < stop; i += 16)
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(load(bytes + i), lf));
        const __m128i sums = _mm_sad_epu8(acc, zero);
        lines += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
    for (; i < count; ++i)
        lines += bytes[i] == '\n' ? 1 : 0;
    return lines;
}

} // namespace

const Path sse2{"sse2", tokens, line_ends};

} // namespace zelk::scan

#endif
