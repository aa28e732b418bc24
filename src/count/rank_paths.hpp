// rank_paths.hpp - the sorted ranks' look-ups, one set per instruction set.
//
// A path counts ranges over the signed divisors of a small set (sorted_ranks.hpp),
// laid out once for all of them: the list in increasing order, the first
// `listed` entries divisors and the rest the largest int64, 2^halvings long
// and at least kFewest; and, for lists of at most kMost entries, the last
// entry of every block of kBlock, the splitters. The portable path
// (count/sorted_ranks.cpp) halves the list, one dependent load per halving;
// the AVX-512 one (count/rank_avx512.cpp) compares a key with every splitter
// at once, then with the kBlock entries of the one block it falls in: two
// loads, whatever the size. Each says what it needs of the processor
// (cpu/features.hpp); the best one the processor supports is chosen once, at
// the first set that asks (cpu/path_registry.hpp).
//
// Cost: O(log entries) per range for the halvings, O(entries / 64) vector
// compares for the splitters; no memory of their own. Tested:
// tests/count_test.cpp runs every path the machine has on the same sets and
// ranges and compares each with a brute-force count; tests/fast_path_test.cpp
// calls each path's own count on the lists it must take.
#pragma once

#include "compat.hpp"
#include "cpu/features.hpp"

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

struct Path {
    std::string_view name;
    // The instruction sets its functions are compiled for, which the processor must have.
    cpu::Features needs;
    // n ranges, bounds holding l and r of each by turns: counts[i] for bounds[2i], bounds[2i + 1].
    void (*count)(const Layout& layout, const std::int64_t* bounds, std::size_t n, std::uint64_t* counts);
    // Whether it counts lists of 2^halvings entries (else the portable path does).
    bool (*takes)(int halvings);
};

extern const Path portable;
#if defined(__x86_64__) || defined(__i386__)
extern const Path avx512;
#endif

// Every path of this build, fastest first; the portable one is last.
span<const Path* const> every();

// The paths this processor supports, fastest first; the portable one is last.
span<const Path* const> available();

// The path that new sets use: the fastest, unless a test or benchmark chose another.
const Path& chosen();
void choose(const Path& path);

} // namespace zelk::rank
