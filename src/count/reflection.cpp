// reflection.cpp - the table and the short list of the reflection, and the rank from the list.
//
// Cost and tests: see reflection.hpp.
#include "count/reflection.hpp"

#include "count/divisor_list.hpp"

#include <algorithm>

namespace zelk {

Reflection::Reflection(std::uint64_t g, const std::vector<PrimePower>& powers)
    : cofactors_{g - 1}, divisors_{divisor_count(powers)}, table_above_{(g - 1) / kTable}, list_above_{(g - 1) / kListed}
{
    listed_ = divisors_below_2_to_20(powers);
    std::size_t up_to = 0;
    for (std::uint64_t q = 0; q < kTable; ++q) {
        while (up_to < listed_.size() && listed_[up_to] <= q)
            ++up_to;
        ranks_[q] = static_cast<std::uint32_t>(divisors_ - up_to);
    }
}

std::uint64_t Reflection::by_list(std::uint64_t m) const
{
    const std::uint64_t q = cofactors_ / m;
    return divisors_ - static_cast<std::uint64_t>(std::upper_bound(listed_.begin(), listed_.end(), q) - listed_.begin());
}

} // namespace zelk
