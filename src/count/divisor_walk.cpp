// divisor_walk.cpp - counting the divisors up to m from two short lists.
//
// Cost and tests: see divisor_walk.hpp.
#include "count/divisor_walk.hpp"

#include "count/divisor_list.hpp"
#include "count/range_keys.hpp"

#include <algorithm>

namespace zelk {

DivisorWalk::DivisorWalk(std::vector<PrimePower> powers)
{
    // The most exponents first, so that the tail takes in as many divisors as it can hold,
    // and the head, which each key walks, keeps as few.
    std::sort(powers.begin(), powers.end(), [](const PrimePower& x, const PrimePower& y) { return x.exponent > y.exponent; });
    std::vector<PrimePower> head;
    std::vector<PrimePower> tail;
    std::uint64_t in_tail = 1;
    for (const PrimePower& pp : powers) {
        const auto times = static_cast<std::uint64_t>(pp.exponent) + 1;
        if (in_tail * times <= kTailMost) {
            in_tail *= times;
            tail.push_back(pp);
        } else {
            head.push_back(pp);
        }
    }
    head_ = divisors_of(std::move(head));
    tail_ = divisors_of(std::move(tail));
}

std::uint64_t DivisorWalk::up_to(std::uint64_t m) const
{
    std::uint64_t n = 0;
    for (const std::uint64_t h : head_) {
        if (h > m)
            break;
        n += static_cast<std::uint64_t>(std::upper_bound(tail_.begin(), tail_.end(), m / h) - tail_.begin());
    }
    return n;
}

void DivisorWalk::count(RangeGroup group, std::uint64_t* counts) const
{
    range_keys::count_by_rank(group, counts, [this](std::uint64_t m) { return up_to(m); });
}

} // namespace zelk
