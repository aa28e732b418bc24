// read/path_avx2.cpp - the reader's path for x86 processors with AVX2: 32 bytes
// at a time.
//
// As read/path_sse2.cpp, with one 32-byte compare for each question, and four
// short tokens (up to 7 digits: almost every bound of most files) checked and
// converted at once, one per 64-bit lane: the 8 bytes before each token's
// end, their digits found by compares and the bytes below them masked off,
// become a value by two multiply-adds (pmaddubsw, pmaddwd) and one
// multiplication. That step and the longer tokens' are written once in
// read/simd_stage2.hpp, shared with the AVX-512 path; this file gives them its
// vectors, one line each.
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

// Hidden from the compiler once made (the empty asm), for the constants of read/simd_stage2.hpp.
ZELK_TARGET inline __m256i hidden(__m256i v)
{
    asm("" : "+x"(v));
    return v;
}

// How many tokens short_tokens takes at once, one to a 64-bit lane; its vector and what it does
// to one, for read/simd_stage2.hpp.
constexpr std::size_t kShortTokens = 4;
using ShortVector = __m256i;

ZELK_TARGET inline __m128i eight_before(const char* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p - 8)); }

ZELK_TARGET inline __m256i eight_before_each(const char* buffer, const std::size_t* ends)
{
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_unpacklo_epi64(eight_before(buffer + ends[0]), eight_before(buffer + ends[1]))),
        _mm_unpacklo_epi64(eight_before(buffer + ends[2]), eight_before(buffer + ends[3])), 1);
}
ZELK_TARGET inline __m256i every_lane(__m256i v) { return v; }
ZELK_TARGET inline __m256i bytes_of(char b) { return _mm256_set1_epi8(b); }
ZELK_TARGET inline __m256i words_of(short w) { return _mm256_set1_epi16(w); }
ZELK_TARGET inline __m256i doubles_of(int d) { return _mm256_set1_epi32(d); }
ZELK_TARGET inline __m256i quads_of(long long q) { return _mm256_set1_epi64x(q); }
ZELK_TARGET inline __m256i sub_bytes(__m256i a, __m256i b) { return _mm256_sub_epi8(a, b); }
// All ones in the bytes of a that are at least those of b, unsigned.
ZELK_TARGET inline __m256i at_least(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), a); }
ZELK_TARGET inline __m256i equal_bytes(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }
ZELK_TARGET inline __m256i either(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
ZELK_TARGET inline __m256i both(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
// b without the bits of a.
ZELK_TARGET inline __m256i but_not(__m256i a, __m256i b) { return _mm256_andnot_si256(a, b); }
template <int bits> ZELK_TARGET inline __m256i lanes_down(__m256i v) { return _mm256_srli_epi64(v, bits); }
template <int bits> ZELK_TARGET inline __m256i lanes_up(__m256i v) { return _mm256_slli_epi64(v, bits); }
ZELK_TARGET inline __m256i pick_bytes(__m256i table, __m256i v) { return _mm256_shuffle_epi8(table, v); }
ZELK_TARGET inline __m256i add_byte_pairs(__m256i a, __m256i b) { return _mm256_maddubs_epi16(a, b); }
ZELK_TARGET inline __m256i add_pairs(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }
ZELK_TARGET inline __m256i low_products(__m256i a, __m256i b) { return _mm256_mul_epu32(a, b); }
ZELK_TARGET inline __m256i add_lanes(__m256i a, __m256i b) { return _mm256_add_epi64(a, b); }
// Whether no 64-bit lane is zero.
ZELK_TARGET inline bool every_lane_set(__m256i v)
{
    const __m256i refused = _mm256_cmpeq_epi64(v, _mm256_setzero_si256());
    return _mm256_testz_si256(refused, refused);
}
// The lanes of magnitude into values, negated in those where minus and below share a bit.
ZELK_TARGET inline void store_signed(std::int64_t* values, __m256i magnitude, __m256i minus, __m256i below)
{
    const __m256i positive = _mm256_cmpeq_epi64(_mm256_and_si256(minus, below), _mm256_setzero_si256());
    // p - (x ^ p) is x where p is all ones, and -x where it is 0.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values), _mm256_sub_epi64(positive, _mm256_xor_si256(magnitude, positive)));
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
