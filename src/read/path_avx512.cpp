// read/path_avx512.cpp - the reader's path for x86 processors with AVX-512
// (F, BW and VL): 64 bytes at a time.
//
// As read/path_avx2.cpp, with one 64-byte compare into a mask register for
// each question of stage 1, and eight short tokens (up to 7 digits) checked
// and converted at once, one per 64-bit lane of a 512-bit vector, in the same
// way as AVX2 does four (the same code, read/simd_stage2.hpp, over this
// file's one-line primitives); the sign is applied by a masked subtraction.
// Medium and longer tokens are converted by the same shared code as AVX2's.
//
// Cost: O(1) per token, eight short ones per step, and O(1) per 64 bytes of
// white-space and line-end masks; no memory of its own. Tested: see
// read/paths.hpp.
#include "compat.hpp"
#include "cpu/features.hpp"
#include "read/paths.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <algorithm>
#include <cstring>

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics fill the lanes they leave alone from a vector initialised from
// itself, which -Wmaybe-uninitialized reports at every use (and -Wuninitialized, under the
// sanitizers, where stage 2 is inlined twice); those lanes are never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// What the path needs of the processor, written once: its functions' target and the check that
// chooses it (cpu/features.hpp).
#define ZELK_NEEDS "avx512f,avx512bw,avx512vl,avx2,popcnt,bmi"
// On the functions, not the file: inline functions of shared headers must stay plain in this object.
#define ZELK_TARGET ZELK_TARGET_FOR(ZELK_NEEDS)

namespace zelk::scan::avx512_path {
namespace {

ZELK_TARGET inline __m512i load(const void* p) { return _mm512_loadu_si512(p); }

// The white-space bytes of the 64 at p, one bit each, the first lowest.
ZELK_TARGET inline std::uint64_t spaces64(const char* p)
{
    const __m512i v = load(p);
    const __mmask64 blank = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' '));
    const __mmask64 controls = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('\t')), _mm512_set1_epi8('\r' - '\t'));
    return static_cast<std::uint64_t>(blank | controls);
}

// Hidden from the compiler once made (the empty asm), for the constants of read/simd_stage2.hpp.
ZELK_TARGET inline __m512i hidden(__m512i v)
{
    asm("" : "+v"(v));
    return v;
}

ZELK_TARGET inline __m256i hidden(__m256i v)
{
    asm("" : "+v"(v));
    return v;
}

// How many tokens short_tokens takes at once, one to a 64-bit lane; its vector and what it does
// to one, for read/simd_stage2.hpp.
constexpr std::size_t kShortTokens = 8;
using ShortVector = __m512i;

ZELK_TARGET inline __m128i eight_before(const char* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p - 8)); }

// The eight bytes before two ends, one to a 64-bit lane.
ZELK_TARGET inline __m128i two_before(const char* buffer, const std::size_t* ends)
{
    return _mm_unpacklo_epi64(eight_before(buffer + ends[0]), eight_before(buffer + ends[1]));
}

ZELK_TARGET inline __m512i eight_before_each(const char* buffer, const std::size_t* ends)
{
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(two_before(buffer, ends)),
                                                two_before(buffer, ends + 2), 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(two_before(buffer, ends + 4)),
                                                 two_before(buffer, ends + 6), 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

ZELK_TARGET inline __m512i vector_of(__mmask64 bytes) { return _mm512_movm_epi8(bytes); }

ZELK_TARGET inline __m512i every_lane(__m256i v) { return _mm512_broadcast_i32x4(_mm256_castsi256_si128(v)); }
ZELK_TARGET inline __m512i bytes_of(char b) { return _mm512_set1_epi8(b); }
ZELK_TARGET inline __m512i words_of(short w) { return _mm512_set1_epi16(w); }
ZELK_TARGET inline __m512i doubles_of(int d) { return _mm512_set1_epi32(d); }
ZELK_TARGET inline __m512i quads_of(long long q) { return _mm512_set1_epi64(q); }
ZELK_TARGET inline __m512i sub_bytes(__m512i a, __m512i b) { return _mm512_sub_epi8(a, b); }
// All ones in the bytes of a that are at least those of b, unsigned.
ZELK_TARGET inline __m512i at_least(__m512i a, __m512i b) { return vector_of(_mm512_cmpge_epu8_mask(a, b)); }
ZELK_TARGET inline __m512i equal_bytes(__m512i a, __m512i b) { return vector_of(_mm512_cmpeq_epi8_mask(a, b)); }
ZELK_TARGET inline __m512i either(__m512i a, __m512i b) { return _mm512_or_si512(a, b); }
ZELK_TARGET inline __m512i both(__m512i a, __m512i b) { return _mm512_and_si512(a, b); }
// b without the bits of a.
ZELK_TARGET inline __m512i but_not(__m512i a, __m512i b) { return _mm512_andnot_si512(a, b); }
template <int bits> ZELK_TARGET inline __m512i lanes_down(__m512i v) { return _mm512_srli_epi64(v, bits); }
template <int bits> ZELK_TARGET inline __m512i lanes_up(__m512i v) { return _mm512_slli_epi64(v, bits); }
ZELK_TARGET inline __m512i pick_bytes(__m512i table, __m512i v) { return _mm512_shuffle_epi8(table, v); }
ZELK_TARGET inline __m512i add_byte_pairs(__m512i a, __m512i b) { return _mm512_maddubs_epi16(a, b); }
ZELK_TARGET inline __m512i add_pairs(__m512i a, __m512i b) { return _mm512_madd_epi16(a, b); }
ZELK_TARGET inline __m512i low_products(__m512i a, __m512i b) { return _mm512_mul_epu32(a, b); }
ZELK_TARGET inline __m512i add_lanes(__m512i a, __m512i b) { return _mm512_add_epi64(a, b); }
// Whether no 64-bit lane is zero.
ZELK_TARGET inline bool every_lane_set(__m512i v) { return _mm512_test_epi64_mask(v, v) == 0xFF; }
// The lanes of magnitude into values, negated, by a masked subtraction, in those where minus and
// below share a bit.
ZELK_TARGET inline void store_signed(std::int64_t* values, __m512i magnitude, __m512i minus, __m512i below)
{
    const __mmask8 negative = _mm512_test_epi64_mask(minus, below);
    _mm512_storeu_si512(values, _mm512_mask_sub_epi64(magnitude, negative, _mm512_setzero_si512(), magnitude));
}

// Whether the first eight tokens may all be short (none with 8 digits before its end; by SWAR: with
// t = byte ^ '0', a digit has t <= 9, and (t & 0x7F) + 0x76 reaches 0x80 only for the others).
// Where they are not, the short step would fail, and merely making its 512-bit constants slowed a
// batch of longer tokens by some 4% on AMD Zen 4 (docs/performance.md).
ZELK_TARGET inline bool short_step_worth(const char* buffer, const std::size_t* ends)
{
    std::uint64_t long_ones = 0;
    for (std::size_t i = 0; i < kShortTokens; ++i) {
        std::uint64_t word;
        std::memcpy(&word, buffer + ends[i] - 8, 8);
        const std::uint64_t t = word ^ 0x3030303030303030U;
        long_ones |= (((t & 0x7F7F7F7F7F7F7F7FU) + 0x7676767676767676U) | t) & 0x8080808080808080U ? 0 : 1;
    }
    return long_ones == 0;
}

// The digits among 32 bytes, one bit each, for read/simd_stage2.hpp.
ZELK_TARGET inline std::uint32_t digit_bits(__m256i v)
{
    return _mm256_cmple_epu8_mask(_mm256_sub_epi8(v, _mm256_set1_epi8('0')), _mm256_set1_epi8(9));
}

// For read/simd_token_ends.hpp: popcnt and tzcnt.
ZELK_TARGET inline int bit_count(std::uint64_t bits) { return popcount(bits); }
ZELK_TARGET inline int lowest_bit(std::uint64_t bits) { return countr_zero(bits); }

#include "read/simd_token_ends.hpp"
#include "read/simd_stage2.hpp"


// One compare per 64 bytes adds one per line feed to a byte of the count.
using LineCount = __m512i;
constexpr std::size_t kLineBytes = 64;

ZELK_TARGET inline __m512i add_line_feeds(__m512i count, const char* p)
{
    return _mm512_mask_add_epi8(count, _mm512_cmpeq_epi8_mask(load(p), _mm512_set1_epi8('\n')), count,
                                _mm512_set1_epi8(1));
}

ZELK_TARGET inline std::size_t sum_bytes(__m512i count)
{
    return static_cast<std::size_t>(_mm512_reduce_add_epi64(_mm512_sad_epu8(count, _mm512_setzero_si512())));
}

#include "read/line_ends.hpp"

} // namespace
} // namespace zelk::scan::avx512_path

namespace zelk::scan {

constexpr Path avx512{"avx512", cpu::needs(ZELK_NEEDS), avx512_path::tokens, avx512_path::line_ends,
                      avx512_path::tokens_by_step};

} // namespace zelk::scan

#undef ZELK_TARGET
#undef ZELK_NEEDS

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
