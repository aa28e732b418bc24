// simde_x86.hpp - the x86 intrinsics of SSE2 to AVX-512 under their usual names, emulated in
// portable C by SIMDe (SIMD Everywhere), for the tests' copies of the paths (tests/emulated/).
//
// SIMDe implements them as simde_mm*, and with SIMDE_ENABLE_NATIVE_ALIASES under the names the
// paths use; SIMDE_NO_NATIVE (both set by tests/CMakeLists.txt) keeps it from handing any of
// them to the processor's own instructions, so that the copies run the same code on every
// processor. What SIMDe 0.7.4 (Debian 12) lacks or names wrongly of what the paths use is
// mapped below; a later SIMDe that has them needs none of it.
//
// Cost: each intrinsic is a loop over its lanes, many times slower than the instruction; nothing
// at run time beyond. Tested: every path's tests run on the copies (tests/tested_paths.hpp).
#pragma once

#include <simde/x86/avx512.h>

#include <cstdint>

// The mask types, which SIMDe names simde__mmask8 ... and gives no usual name.
typedef simde__mmask8 __mmask8;
typedef simde__mmask64 __mmask64;

// Its alias of the 512-bit pmaddwd takes the four arguments of the masked form.
#undef _mm512_madd_epi16
#define _mm512_madd_epi16(a, b) simde_mm512_madd_epi16((a), (b))

// It implements the 256-bit compare into a mask, but gives its alias to the 512-bit one.
#define _mm256_cmple_epu8_mask(a, b) simde_mm256_cmple_epu8_mask((a), (b))

// Missing: a < b of signed 64-bit lanes, which is b > a.
#define _mm512_cmplt_epi64_mask(a, b) simde_mm512_cmpgt_epi64_mask((b), (a))

// Missing: the sum of the eight 64-bit lanes.
inline std::int64_t zelk_emulated_mm512_reduce_add_epi64(simde__m512i v)
{
    alignas(64) std::int64_t lanes[8];
    simde_mm512_store_si512(lanes, v);
    std::uint64_t sum = 0;
    for (const std::int64_t lane : lanes)
        sum += static_cast<std::uint64_t>(lane);
    return static_cast<std::int64_t>(sum);
}
#define _mm512_reduce_add_epi64(v) zelk_emulated_mm512_reduce_add_epi64(v)
