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
#include <cstring>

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

// Its alias of the masked unsigned 64-bit a >= b takes four arguments, not three.
#undef _mm512_mask_cmpge_epu64_mask
#define _mm512_mask_cmpge_epu64_mask(k, a, b) simde_mm512_mask_cmpge_epu64_mask((k), (a), (b))

// Missing, of the reflection's AVX-512 F and DQ steps: each lane by lane, as the instruction
// defines it, through arrays (SIMDe's own lanes may be vector types, which give no element's
// address).
namespace zelk_emulated {

struct Lanes {
    alignas(64) std::uint64_t u64[8];
};

inline Lanes lanes_of(simde__m512i v)
{
    Lanes out;
    simde_mm512_store_si512(out.u64, v);
    return out;
}

inline simde__m512i vector_of(const Lanes& lanes) { return simde_mm512_load_si512(lanes.u64); }

inline simde__m512d cvtepu64_pd(simde__m512i a)
{
    const Lanes v = lanes_of(a);
    alignas(64) double out[8];
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<double>(v.u64[i]);
    return simde_mm512_load_pd(out);
}

// Truncated; every quotient the path converts is far below 2^64.
inline simde__m512i cvttpd_epu64(simde__m512d a)
{
    alignas(64) double in[8];
    simde_mm512_store_pd(in, a);
    Lanes out;
    for (int i = 0; i < 8; ++i)
        out.u64[i] = static_cast<std::uint64_t>(in[i]);
    return vector_of(out);
}

inline simde__mmask8 cmpgt_epu64_mask(simde__m512i a, simde__m512i b)
{
    const Lanes x = lanes_of(a), y = lanes_of(b);
    unsigned mask = 0;
    for (int i = 0; i < 8; ++i)
        mask |= static_cast<unsigned>(x.u64[i] > y.u64[i]) << i;
    return static_cast<simde__mmask8>(mask);
}

// The 32-bit entries at base + scale * index of each 64-bit index, into a 256-bit vector.
inline simde__m256i i64gather_epi32(simde__m512i index, const void* base, int scale)
{
    const Lanes at = lanes_of(index);
    alignas(32) std::uint32_t out[8];
    for (int i = 0; i < 8; ++i)
        std::memcpy(&out[i], static_cast<const char*>(base) + static_cast<std::int64_t>(at.u64[i]) * scale, 4);
    simde__m256i v;
    std::memcpy(&v, out, sizeof v);
    return v;
}

inline simde__m512i cvtepu32_epi64(simde__m256i a)
{
    std::uint32_t in[8];
    std::memcpy(in, &a, sizeof in);
    Lanes out;
    for (int i = 0; i < 8; ++i)
        out.u64[i] = in[i];
    return vector_of(out);
}

// Within each 256-bit half, lane i takes the lane that the two bits of `control` at 2 (i % 4) name.
inline simde__m512i permutex_epi64(simde__m512i a, int control)
{
    const Lanes v = lanes_of(a);
    Lanes out;
    for (int i = 0; i < 8; ++i)
        out.u64[i] = v.u64[(i & 4) + ((control >> (2 * (i & 3))) & 3)];
    return vector_of(out);
}

inline simde__m512i mask_loadu_epi64(simde__m512i src, simde__mmask8 k, const void* from)
{
    Lanes v = lanes_of(src);
    for (int i = 0; i < 8; ++i)
        if ((k >> i) & 1)
            std::memcpy(&v.u64[i], static_cast<const char*>(from) + 8 * i, 8);
    return vector_of(v);
}

inline void mask_storeu_epi64(void* to, simde__mmask8 k, simde__m512i a)
{
    const Lanes v = lanes_of(a);
    for (int i = 0; i < 8; ++i)
        if ((k >> i) & 1)
            std::memcpy(static_cast<char*>(to) + 8 * i, &v.u64[i], 8);
}

} // namespace zelk_emulated

#define _mm512_cvtepu64_pd(a) zelk_emulated::cvtepu64_pd(a)
#define _mm512_cvttpd_epu64(a) zelk_emulated::cvttpd_epu64(a)
#define _mm512_cmpgt_epu64_mask(a, b) zelk_emulated::cmpgt_epu64_mask((a), (b))
#define _mm512_i64gather_epi32(index, base, scale) zelk_emulated::i64gather_epi32((index), (base), (scale))
#define _mm512_cvtepu32_epi64(a) zelk_emulated::cvtepu32_epi64(a)
#define _mm512_permutex_epi64(a, control) zelk_emulated::permutex_epi64((a), (control))
#define _mm512_mask_loadu_epi64(src, k, from) zelk_emulated::mask_loadu_epi64((src), (k), (from))
#define _mm512_mask_storeu_epi64(to, k, a) zelk_emulated::mask_storeu_epi64((to), (k), (a))
