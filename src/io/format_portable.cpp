// io/format_portable.cpp - the count lines' formatter for any processor: a
// batch of small counts from the table of whole lines, any other a count at a
// time by format_decimal (io/decimal.hpp), eight digits a step.
//
// Cost: O(1) per line, a dozen multiplications at most, 6 instructions from
// the table and 1 per line to choose. Tested: see io/format_paths.hpp.
#include "io/decimal.hpp"
#include "io/format_paths.hpp"

#include <algorithm>

namespace zelk::format::portable_path {
namespace {

static_assert(kDecimalRoom <= kLineRoom);

// Batches of small counts from the table of whole lines, the rest a count at a time.
Lines lines(const std::uint64_t* counts, std::size_t n, char* out, const char* full)
{
    std::size_t i = 0;
    while (i < n) {
        const std::size_t size = std::min(n - i, kBatch);
        if (room_for(size, out, full)) {
            std::uint64_t bits = 0;
            for (std::size_t j = 0; j < size; ++j)
                bits |= counts[i + j];
            if (bits >> 7 == 0) {
                out = small_lines(counts + i, size, out);
                i += size;
                continue;
            }
        }
        for (const std::size_t end = i + size; i < end;) {
            out = end_line(format_decimal(counts[i++], out));
            if (out >= full)
                return {i, out};
        }
    }
    return {i, out};
}

Lines lines_by_step(const std::uint64_t* counts, std::size_t n, char* out, const char* full, std::size_t* by_vector)
{
    *by_vector = 0;
    return lines(counts, n, out, full);
}

} // namespace
} // namespace zelk::format::portable_path

namespace zelk::format {

const Path portable{"portable", portable_path::lines, portable_path::lines_by_step};

} // namespace zelk::format
