// range_group.hpp - the ranges that a counter counts together, as the reader leaves their bounds.
//
// The run reads the bounds of its queries into one array, l and r of each by
// turns, and every counter takes a group of them through this view, without
// copying them. A group holds at most kMost ranges, whatever its maker hands
// over: the counters keep their keys and positions in arrays of that size on
// the stack, so the limit is part of the type, not of each counter's contract.
//
// Cost: a pointer and a size, passed in two registers; nothing per range.
// Tested: through every counter, in groups of every length, by
// tests/count_test.cpp and tests/fast_path_test.cpp.
#pragma once

#include "compat.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zelk {

class RangeGroup {
public:
    // Ranges counted together, their look-ups overlapped (measured, see docs/performance.md).
    static constexpr std::size_t kMost = 32;

    // The first ranges of `bounds`, l and r of each by turns: as many whole ones as it holds, and
    // kMost at most.
    static RangeGroup first_of(span<const std::int64_t> bounds)
    {
        return RangeGroup{bounds.data(), std::min(bounds.size() / 2, kMost)};
    }

    std::size_t size() const { return size_; }
    std::int64_t l(std::size_t i) const { return bounds_[2 * i]; }
    std::int64_t r(std::size_t i) const { return bounds_[2 * i + 1]; }

    // The 2 * size() bounds themselves, for the vector code that loads several at once.
    const std::int64_t* bounds() const { return bounds_; }

private:
    RangeGroup(const std::int64_t* bounds, std::size_t size) : bounds_{bounds}, size_{size} {}

    const std::int64_t* bounds_;
    std::size_t size_;
};

} // namespace zelk
