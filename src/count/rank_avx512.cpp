// rank_avx512.cpp - the sorted ranks' path for x86 processors with AVX-512 F (and DQ, for its
// reflection): eight entries per compare.
//
// A key is compared with every splitter at once (one to four 512-bit compares
// into mask registers); the splitters up to it, counted, name the block it
// falls in, and one more compare counts the entries of that block up to it.
// The ranges of a group have no chain between them, so the processor overlaps
// their loads.
//
// Cost: O(entries / 64) compares and two loads per key; no memory of its own.
// Tested: see count/rank_paths.hpp.
#include "count/rank_paths.hpp"
#include "compat.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <algorithm>

#include <immintrin.h>

// On the functions, not the file, as in the reader's paths.
#define ZELK_TARGET __attribute__((target("avx512f,popcnt")))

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
ZELK_TARGET void count_by_splitters(const Layout& layout, const std::int64_t* bounds, std::size_t n, std::uint64_t* counts)
{
    __m512i splitters[Vectors];
    for (std::size_t v = 0; v < Vectors; ++v)
        splitters[v] = _mm512_loadu_si512(layout.splitters + kBlock * v);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t l = bounds[2 * i];
        const std::int64_t r = bounds[2 * i + 1];
        const std::size_t below_l = rank_of<Vectors, true>(layout.list, splitters, l);
        const std::size_t up_to_r = rank_of<Vectors, false>(layout.list, splitters, r);
        // r = 2^63 - 1 also counts the padding, which the cap at `listed` takes off; 0 for l > r.
        counts[i] = static_cast<std::uint64_t>(std::min(up_to_r, layout.listed) - below_l) &
                    (0 - static_cast<std::uint64_t>(l <= r));
    }
}

ZELK_TARGET void count(const Layout& layout, const std::int64_t* bounds, std::size_t n, std::uint64_t* counts)
{
    // A list of at least kFewest entries: 64 << (halvings - 6) of them, in one to four vectors of splitters.
    if (layout.halvings <= 6)
        count_by_splitters<1>(layout, bounds, n, counts);
    else if (layout.halvings == 7)
        count_by_splitters<2>(layout, bounds, n, counts);
    else
        count_by_splitters<4>(layout, bounds, n, counts);
}

bool takes(int halvings) { return (std::size_t{1} << halvings) <= kMost; }

} // namespace
} // namespace zelk::rank::avx512_path

namespace zelk::rank {

const Path avx512{"avx512", avx512_path::count, avx512_path::takes, by_table::avx512};

} // namespace zelk::rank

#undef ZELK_TARGET

#endif
