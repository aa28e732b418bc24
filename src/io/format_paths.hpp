// io/format_paths.hpp - the count lines' formatters, one per instruction set.
//
// A path writes counts as lines, each in decimal and ended as a text file's line
// is on the platform, into the writer's block, and stops after the line that
// reaches the block's end, so that the writer hands its sink whole blocks. The
// portable path (io/format_portable.cpp) formats a count at a time by
// format_decimal (io/decimal.hpp); the SSE4.1 one (io/format_sse41.cpp, x86-64
// only) writes a batch of small counts from a table of whole lines and makes
// the digits of other batches in vectors, without a branch on their length.
// Every path writes the same bytes. The best one the processor supports is chosen once, at
// the first writer.
//
// Cost: O(1) per line on every path (the figures per path are in
// docs/performance.md); no memory of their own. Tested: tests/decimal_test.cpp
// runs every path the machine has on the same counts, compares each with
// std::to_chars and checks how many lines the vector path formatted itself.
#pragma once

#include "compat.hpp"
#include "cpu/features.hpp"
#include "io/decimal.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelk {

// How each count line ends, chosen with the platform (why: io/writer.hpp).
#if defined(_WIN32)
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

} // namespace zelk

namespace zelk::format {

// Bytes that one line may write from its start: 20 digits and the line end, and a few more that
// the next line overwrites.
inline constexpr std::size_t kLineRoom = 24;
static_assert(20 + kLineEnd.size() <= kLineRoom);

// What a path wrote: how many lines, and where the last one ends.
struct Lines {
    std::size_t count;
    char* end;
};

struct Path {
    std::string_view name;
    // The instruction sets its functions are compiled for, which the processor must have.
    cpu::Features needs;
    // One line for each of counts[0, n), from out on, until all are written or a line ends at or
    // past `full` (which out is before); kLineRoom bytes past `full` must be writable.
    Lines (*lines)(const std::uint64_t* counts, std::size_t n, char* out, const char* full);
    // As `lines`, and into *by_vector how many of those lines its vector step formatted; the
    // portable path has none and gives 0. For the tests: the bytes alone cannot tell which step
    // made a line.
    Lines (*lines_by_step)(const std::uint64_t* counts, std::size_t n, char* out, const char* full,
                           std::size_t* by_vector);
};

extern const Path portable;
#if defined(__x86_64__)
extern const Path sse41;
#endif

// Every path of this build, fastest first; the portable one is last.
span<const Path* const> every();

// The paths this processor supports, fastest first; the portable one is last.
span<const Path* const> available();

// The path that new writers use: the fastest, unless choose_for_tests chose another.
const Path& chosen();

// Makes `path` the one that new writers use. A test seam, for the tests and benchmarks of each path.
void choose_for_tests(const Path& path);

inline char* end_line(char* out)
{
    if constexpr (kLineEnd.size() == 2)
        *out++ = '\r';
    *out++ = '\n';
    return out;
}

// The lines of counts[0, n) a count at a time by format_decimal, stopping after the line that
// reaches `full`: the portable path's way, and the vector path's near a block's end.
inline Lines lines_one_at_a_time(const std::uint64_t* counts, std::size_t n, char* out, const char* full)
{
    std::size_t i = 0;
    while (i < n) {
        out = end_line(format_decimal(counts[i++], out));
        if (out >= full)
            break;
    }
    return {i, out};
}

} // namespace zelk::format
