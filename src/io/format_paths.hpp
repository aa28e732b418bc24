// io/format_paths.hpp - the count lines' formatters, one per instruction set.
//
// A path writes counts as lines, each in decimal and ended as a text file's line
// is on the platform, into the writer's block, and stops after the line that
// reaches the block's end, so that the writer hands its sink whole blocks. Both
// write counts below 2^7 (narrow ranges give them) from one table of whole
// lines, a word a line (small_line below): the portable path
// (io/format_portable.cpp) each such count, the others by format_decimal
// (io/decimal.hpp); the SSE4.1 one (io/format_sse41.cpp, x86-64 only) a batch of
// them, and makes the digits of other batches in vectors, without a branch on
// their length. Every path writes the same bytes. The best one the processor supports is chosen once, at
// the first writer.
//
// Cost: O(1) per line on every path (the figures per path are in
// docs/performance.md); a table of 1 KiB. Tested: tests/decimal_test.cpp
// runs every path the machine has on the same counts, compares each with
// std::to_chars and checks how many lines the vector path formatted itself.
#pragma once

#include "compat.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
static_assert(20 + kLineEnd.size() <= kLineRoom && 8 <= kLineRoom);

// What a path wrote: how many lines, and where the last one ends.
struct Lines {
    std::size_t count;
    char* end;
};

struct Path {
    std::string_view name;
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

// The paths this processor supports, fastest first; the portable one is last.
span<const Path* const> available();

// The path that new writers use: the fastest, unless a test or benchmark chose another.
const Path& chosen();
void choose(const Path& path);

inline char* end_line(char* out)
{
    if constexpr (kLineEnd.size() == 2)
        *out++ = '\r';
    *out++ = '\n';
    return out;
}

namespace detail {

// The whole line of each count below 2^7 in the bytes of a word, in memory order, and its length
// in the word's last byte, past the line (which has at most 3 digits and the line end).
inline constexpr std::array<std::uint64_t, 128> kSmallLines = [] {
    std::array<std::uint64_t, 128> table{};
    for (unsigned v = 0; v < 128; ++v) {
        unsigned char line[8] = {};
        unsigned length = 0;
        if (v >= 100)
            line[length++] = static_cast<unsigned char>('0' + v / 100);
        if (v >= 10)
            line[length++] = static_cast<unsigned char>('0' + v / 10 % 10);
        line[length++] = static_cast<unsigned char>('0' + v % 10);
        for (const char c : kLineEnd)
            line[length++] = static_cast<unsigned char>(c);
        line[7] = static_cast<unsigned char>(length);
        for (unsigned i = 0; i < 8; ++i)
            table[v] |= std::uint64_t{line[i]} << (endian::native == endian::little ? 8 * i : 56 - 8 * i);
    }
    return table;
}();

} // namespace detail

// The line of count < 2^7 at out, a word from the table: for narrow ranges' counts, fewer
// instructions than format_decimal's table of pairs, and no branch. Writes 8 bytes from out.
inline char* small_line(std::uint64_t count, char* out)
{
    const std::uint64_t line = detail::kSmallLines[count];
    std::memcpy(out, &line, 8);
    return out + (endian::native == endian::little ? line >> 56 : line & 0xFF);
}

// Lines for counts[0, n), each below 2^7.
inline char* small_lines(const std::uint64_t* counts, std::size_t n, char* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out = small_line(counts[i], out);
    return out;
}

} // namespace zelk::format
