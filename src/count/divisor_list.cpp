// divisor_list.cpp - building the sorted divisor list from the prime powers.
//
// Cost and tests: see divisor_list.hpp.
#include "count/divisor_list.hpp"

#include <algorithm>
#include <cassert>

namespace zelk {

std::uint64_t divisor_count(const std::vector<PrimePower>& powers)
{
    std::uint64_t total = 1;
    for (const PrimePower& pp : powers)
        total *= static_cast<std::uint64_t>(pp.exponent) + 1;
    return total;
}

std::vector<std::uint64_t> divisors_of(std::uint64_t g)
{
    // factor(0) would never return.
    assert(g >= 1);
    return divisors_of(factor(g));
}

std::vector<std::uint64_t> divisors_of(std::vector<PrimePower> powers, std::size_t spare)
{
    // Kept sorted as it grows, which is cheaper than one sort at the end: the
    // divisors with p^i are those without p, times p^i, a sorted run of their
    // own, merged in for i = 1, ..., e. Each merge runs from the back into the
    // list itself, so that besides it only that run needs memory: every page
    // touched for the first time costs a fault, worth some thousands of merge steps.
    // With the largest exponent last, the run is the shortest it can be.
    std::stable_sort(powers.begin(), powers.end(),
                     [](const PrimePower& x, const PrimePower& y) { return x.exponent < y.exponent; });
    const auto total = static_cast<std::size_t>(divisor_count(powers));
    std::vector<std::uint64_t> result;
    result.reserve(total + spare);
    result.resize(total);
    std::vector<std::uint64_t> layer;
    layer.reserve(powers.empty() ? 0 : total / (static_cast<std::size_t>(powers.back().exponent) + 1));
    result[0] = 1;
    std::size_t size = 1;
    for (const PrimePower& pp : powers) {
        layer.assign(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(size));
        for (int e = 1; e <= pp.exponent; ++e) {
            for (std::uint64_t& d : layer)
                d *= pp.prime;
            std::size_t from = size;
            std::size_t to = size + layer.size();
            for (std::size_t taken = layer.size(); taken > 0;)
                result[--to] = from > 0 && result[from - 1] > layer[taken - 1] ? result[--from] : layer[--taken];
            size += layer.size();
        }
    }
    return result;
}

} // namespace zelk
