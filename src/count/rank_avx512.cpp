// rank_avx512.cpp - the rank path for x86 processors with AVX-512 F and DQ:
// eight entries per compare, and the reflection's eight keys a step.
//
// Sorted ranks: a key is compared with every splitter at once (one to four
// 512-bit compares into mask registers); the splitters up to it, counted, name
// the block it falls in, and one more compare counts the entries of that block
// up to it. The ranges of a group have no chain between them, so the processor
// overlaps their loads.
//
// Reflection: the keys of four ranges are made in one vector, l's in the even lanes and
// r's in the odd (range_keys.hpp), and tested against the table's edge. Their
// quotients (g - 1) / m are divided in double precision, then made exact:
// both operands are rounded to 53 bits and the quotient once more, so it lies
// within 2^-50 of the true one relative to its size, and as q lies below 1024
// for every key here, its truncation lies within one of floor((g - 1) / m).
// One 64-bit product tells which: q m above g - 1 is one too many, g - 1 - q m
// at least m one too few; neither can overflow, (q + 1) m being at most
// g - 1 + m < 2^64. The ranks are gathered from the table, signed as
// range_keys.hpp signs them, and each odd lane less the even one beside it is
// a count. The ranges past the last four take lanes of their own, masked.
//
// Cost: O(entries / 64) compares and two loads per key; per four ranges of
// large keys two conversions, a division, a product, a gather and some twenty
// other vector steps; no memory of its own.
// Tested: see count/rank_paths.hpp.
#include "count/rank_paths.hpp"
#include "compat.hpp"
#include "cpu/features.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <cstddef>
#include <cstdint>
#include <limits>

#include <immintrin.h>

// What the path needs of the processor, written once: its functions' target and the check that
// chooses it (cpu/features.hpp).
#define ZELK_NEEDS "avx512f,avx512dq,popcnt"
// On the functions, not the file, as in the reader's paths.
#define ZELK_TARGET ZELK_TARGET_FOR(ZELK_NEEDS)

namespace zelk::rank::avx512_path {
namespace {

// How many entries of a list with Vectors vectors of splitters lie below l (Below) or up to r.
template <std::size_t Vectors, bool Below>
ZELK_TARGET inline std::size_t rank_of(const std::int64_t* list, const __m512i* splitters, std::int64_t bound)
{
    const __m512i key = _mm512_set1_epi64(bound);
    std::uint64_t blocks = 0;
#pragma GCC unroll 4
    for (std::size_t v = 0; v < Vectors; ++v) {
        const __mmask8 in = Below ? _mm512_cmplt_epi64_mask(splitters[v], key) : _mm512_cmple_epi64_mask(splitters[v], key);
        blocks |= std::uint64_t{in} << (8 * v);
    }
    // Bit b set where all of block b lies below the key; the last block is searched if every
    // other one is, so that a block is always one of the list's.
    constexpr std::uint64_t kAllButLast = (std::uint64_t{1} << (8 * Vectors - 1)) - 1;
    const auto block = static_cast<std::size_t>(popcount(blocks & kAllButLast));
    const __m512i entries = _mm512_loadu_si512(list + kBlock * block);
    const __mmask8 in = Below ? _mm512_cmplt_epi64_mask(entries, key) : _mm512_cmple_epi64_mask(entries, key);
    return kBlock * block + static_cast<std::size_t>(popcount(static_cast<unsigned>(in)));
}

template <std::size_t Vectors>
ZELK_TARGET void count_by_splitters(const Layout& layout, RangeGroup group, std::uint64_t* counts)
{
    __m512i splitters[Vectors];
    for (std::size_t v = 0; v < Vectors; ++v)
        splitters[v] = _mm512_loadu_si512(layout.splitters + kBlock * v);
    for (std::size_t i = 0; i < group.size(); ++i) {
        const std::int64_t l = group.l(i);
        const std::int64_t r = group.r(i);
        const std::size_t below_l = rank_of<Vectors, true>(layout.list, splitters, l);
        const std::size_t up_to_r = rank_of<Vectors, false>(layout.list, splitters, r);
        counts[i] = count_in_list(l, r, below_l, up_to_r, layout.listed);
    }
}

ZELK_TARGET void count(const Layout& layout, RangeGroup group, std::uint64_t* counts)
{
    // A list of at least kFewest entries: 64 << (halvings - 6) of them, in one to four vectors of splitters.
    if (layout.halvings <= 6)
        count_by_splitters<1>(layout, group, counts);
    else if (layout.halvings == 7)
        count_by_splitters<2>(layout, group, counts);
    else
        count_by_splitters<4>(layout, group, counts);
}

bool takes(int halvings) { return (std::size_t{1} << halvings) <= kMost; }

} // namespace
} // namespace zelk::rank::avx512_path

// GCC 12's AVX-512 intrinsics fill the lanes they leave alone from a vector initialised from
// itself, which -Wmaybe-uninitialized reports at every use (and -Wuninitialized under the
// sanitizers); those lanes are never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace zelk::rank::reflection_avx512 {
namespace {

struct Constants {
    __m512i cofactors;
    __m512d cofactors_as_double;
    __m512i above;
};

// The ranks of eight keys, each above the table's edge.
ZELK_TARGET inline __m512i ranks_of(const Table& table, const Constants& c, __m512i keys)
{
    const __m512i one = _mm512_set1_epi64(1);
    __m512i q = _mm512_cvttpd_epu64(_mm512_div_pd(c.cofactors_as_double, _mm512_cvtepu64_pd(keys)));
    const __m512i product = _mm512_mullo_epi64(q, keys);
    const __mmask8 too_many = _mm512_cmpgt_epu64_mask(product, c.cofactors);
    const __mmask8 too_few = _mm512_mask_cmpge_epu64_mask(static_cast<__mmask8>(~too_many),
                                                          _mm512_sub_epi64(c.cofactors, product), keys);
    q = _mm512_mask_sub_epi64(q, too_many, q, one);
    q = _mm512_mask_add_epi64(q, too_few, q, one);
    return _mm512_cvtepu32_epi64(_mm512_i64gather_epi32(q, table.ranks, 4));
}

// Four ranges, l and r by turns in the lanes of `bounds`: their counts in the even lanes of
// *counts; false where a key lies at or below the table's edge.
ZELK_TARGET inline bool counts_of(const Table& table, const Constants& c, __m512i bounds, __m512i* counts)
{
    // As range_keys.hpp: l - 1 and r, their bits flipped where l < 1 and r < 0.
    const __m512i in_l = _mm512_set_epi64(0, 1, 0, 1, 0, 1, 0, 1);
    const __m512i flip = _mm512_movm_epi64(_mm512_cmplt_epi64_mask(bounds, in_l));
    const __m512i keys = _mm512_xor_si512(_mm512_sub_epi64(bounds, in_l), flip);
    if (_mm512_cmpgt_epu64_mask(keys, c.above) != 0xFF)
        return false;
    // Each rank as an offset from 0, negated where its bits were flipped; r's less l's where l <= r
    // (the odd lanes, which hold l's less r's, are never stored).
    const __m512i offsets = _mm512_sub_epi64(_mm512_xor_si512(ranks_of(table, c, keys), flip), flip);
    const __m512i beside = _mm512_permutex_epi64(offsets, _MM_SHUFFLE(2, 3, 0, 1));
    const __mmask8 ordered = _mm512_cmple_epi64_mask(bounds, _mm512_permutex_epi64(bounds, _MM_SHUFFLE(2, 3, 0, 1)));
    *counts = _mm512_maskz_sub_epi64(ordered, beside, offsets);
    return true;
}

ZELK_TARGET bool by_table(const Table& table, RangeGroup group, std::uint64_t* counts)
{
    const std::int64_t* const bounds = group.bounds();
    const std::size_t n = group.size();
    const Constants c{_mm512_set1_epi64(static_cast<long long>(table.cofactors)),
                                         _mm512_cvtepu64_pd(_mm512_set1_epi64(static_cast<long long>(table.cofactors))),
                                         _mm512_set1_epi64(static_cast<long long>(table.above))};
    __m512i four;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        if (!counts_of(table, c, _mm512_loadu_si512(bounds + 2 * i), &four))
            return false;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts + i), _mm512_castsi512_si256(_mm512_maskz_compress_epi64(0x55, four)));
    }
    if (i < n) {
        // The lanes past the last range hold [-2^63, 2^63 - 1], whose keys lie above every edge.
        constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
        constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
        const __m512i widest = _mm512_set_epi64(kMax, kMin, kMax, kMin, kMax, kMin, kMax, kMin);
        const auto lanes = static_cast<__mmask8>((1U << (2 * (n - i))) - 1);
        if (!counts_of(table, c, _mm512_mask_loadu_epi64(widest, lanes, bounds + 2 * i), &four))
            return false;
        _mm512_mask_storeu_epi64(counts + i, static_cast<__mmask8>((1U << (n - i)) - 1), _mm512_maskz_compress_epi64(0x55, four));
    }
    return true;
}

} // namespace
} // namespace zelk::rank::reflection_avx512

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace zelk::rank {

constexpr Path avx512{"avx512", cpu::needs(ZELK_NEEDS), avx512_path::count, avx512_path::takes,
                      reflection_avx512::by_table};

} // namespace zelk::rank

#undef ZELK_TARGET
#undef ZELK_NEEDS

#endif
