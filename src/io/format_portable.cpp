// io/format_portable.cpp - the count lines' formatter for any processor: a
// count at a time by format_decimal (io/decimal.hpp), eight digits a step.
//
// Cost: O(1) per line, a dozen multiplications at most. Tested: see
// io/format_paths.hpp.
#include "io/decimal.hpp"
#include "io/format_paths.hpp"

namespace zelk::format::portable_path {
namespace {

static_assert(kDecimalRoom <= kLineRoom);

Lines lines(const std::uint64_t* counts, std::size_t n, char* out, const char* full)
{
    return lines_one_at_a_time(counts, n, out, full);
}

Lines lines_by_step(const std::uint64_t* counts, std::size_t n, char* out, const char* full, std::size_t* by_vector)
{
    *by_vector = 0;
    return lines(counts, n, out, full);
}

} // namespace
} // namespace zelk::format::portable_path

namespace zelk::format {

constexpr Path portable{"portable", {}, portable_path::lines, portable_path::lines_by_step};

} // namespace zelk::format
