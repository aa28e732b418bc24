// line_ends.hpp - how many line feeds a run of bytes holds, for every reader path.
//
// Written once and included by each path into its own namespace (so no
// #pragma once), after the path has defined ZELK_TARGET (its target attribute,
// or nothing), LineCount (a register of byte-wide counters), kLineBytes (how
// many bytes it covers), add_line_feeds(count, p) (one more per line feed among
// the kLineBytes bytes at p) and sum_bytes(count).
//
// Cost: one step of the path per kLineBytes bytes, and a sum per 255 steps,
// before a byte's counter could overflow. Tested: see read/paths.hpp.

#ifndef ZELK_TARGET
#error "read/line_ends.hpp: the including path defines ZELK_TARGET, LineCount, kLineBytes, add_line_feeds and sum_bytes first"
#endif

// How many of the `count` bytes at `bytes` are line feeds.
ZELK_TARGET std::size_t line_ends(const char* bytes, std::size_t count)
{
    std::size_t lines = 0;
    std::size_t i = 0;
    while (count - i >= kLineBytes) {
        const std::size_t stop = i + std::min((count - i) / kLineBytes, std::size_t{255}) * kLineBytes;
        LineCount counts{};
        for (; i < stop; i += kLineBytes)
            counts = add_line_feeds(counts, bytes + i);
        lines += sum_bytes(counts);
    }
    for (; i < count; ++i)
        lines += bytes[i] == '\n' ? 1 : 0;
    return lines;
}
