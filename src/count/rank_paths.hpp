// rank_paths.hpp - the look-ups of the sorted ranks and of the reflection, one set per instruction set.
//
// A path counts ranges over the signed divisors of a small set (sorted_ranks.hpp),
// laid out once for all of them (Layout): the list in increasing order, the
// first `listed` entries divisors and the rest the largest int64, 2^halvings
// long and at least kFewest; and, for lists of at most kMost entries, the
// last entry of every block of kBlock, the splitters. The portable path
// (count/sorted_ranks.cpp) halves the list, one dependent load per halving.
// The AVX-512 one (count/rank_avx512.cpp) compares a key with every splitter
// at once, then with the kBlock entries of the one block it falls in: two
// loads, whatever the size.
//
// A path also ranks the large keys of a large set by reflection
// (reflection.hpp), a division and a table read each. The portable one
// (count/reflection.cpp) divides in 64-bit integers. The AVX-512 one (in
// count/rank_avx512.cpp too) divides eight keys at a time in double
// precision, each quotient then made exact by one product.
//
// Each path says what it needs of the processor (cpu/features.hpp). The best
// one the processor supports is chosen once, at the first set that asks
// (cpu/path_registry.hpp).
//
// Cost: O(log entries) per range for the halvings, O(entries / 64) vector
// compares for the splitters; per large key, one division and a table read;
// no memory of their own. Tested: tests/count_test.cpp runs every path the
// machine has on the same sets, ranges and keys and compares each with a
// brute-force count or an independent list; tests/fast_path_test.cpp calls
// each path's own count on the lists it must take, and its own ranks of
// large keys.
#pragma once

#include "compat.hpp"
#include "count/range_group.hpp"
#include "cpu/features.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelk::rank {

// Entries per block, and the fewest and most entries of a list with splitters.
inline constexpr std::size_t kBlock = 8;
inline constexpr std::size_t kFewest = 64;
inline constexpr std::size_t kMost = 256;

struct Layout {
    const std::int64_t* list;
    const std::int64_t* splitters; // entries kBlock - 1, 2 kBlock - 1, ... of list, where it has at most kMost
    std::size_t listed;
    int halvings;
};

// The count in [l, r] from how many entries of a layout's list lie below l and how many up to r;
// 0 for l > r. r = 2^63 - 1 also counts the padding, which the cap at `listed` takes off.
inline std::uint64_t count_in_list(std::int64_t l, std::int64_t r, std::size_t below_l, std::size_t up_to_r,
                                   std::size_t listed)
{
    return static_cast<std::uint64_t>(std::min(up_to_r, listed) - below_l) & (0 - static_cast<std::uint64_t>(l <= r));
}

// What large keys are ranked from by reflection (reflection.hpp).
struct Table {
    static constexpr std::uint64_t kTable = 1024;
    const std::uint32_t* ranks; // for each q below kTable, the rank of every key m above `above` with (g - 1) / m = q
    std::uint64_t cofactors;    // g - 1
    std::uint64_t above;        // the keys' edge, (g - 1) / kTable
};

struct Path {
    std::string_view name;
    // The instruction sets its functions are compiled for, which the processor must have.
    cpu::Features needs;
    // The counts of a group's ranges, counts[i] for range i.
    void (*count)(const Layout& layout, RangeGroup group, std::uint64_t* counts);
    // Whether it counts lists of 2^halvings entries (else the portable path does).
    bool (*takes)(int halvings);
    // Whether every key of a group (range_keys.hpp) lies above table.above, and where it does, the
    // group's counts by the table, counts[i] for range i; else counts is left to the caller.
    bool (*by_table)(const Table& table, RangeGroup group, std::uint64_t* counts);
};

extern const Path portable;
#if defined(__x86_64__) || defined(__i386__)
extern const Path avx512;
#endif

// The portable path's ranks by reflection (count/reflection.cpp), which its Path holds.
namespace by_table {
bool portable(const Table& table, RangeGroup group, std::uint64_t* counts);
} // namespace by_table

// Every path of this build, fastest first; the portable one is last.
span<const Path* const> every();

// The paths this processor supports, fastest first; the portable one is last.
span<const Path* const> available();

// The path that new sets use: the fastest, unless choose_for_tests chose another.
const Path& chosen();

// Makes `path` the one that new sets use. A test seam, for the tests and benchmarks of each path.
void choose_for_tests(const Path& path);

} // namespace zelk::rank
