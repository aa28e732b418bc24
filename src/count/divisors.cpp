// divisors.cpp - choosing how a divisor set counts, and handing it the ranges.
//
// Cost and tests: see divisors.hpp.
#include "count/divisors.hpp"

#include "count/divisor_list.hpp"
#include "count/range_keys.hpp"
#include "number/factor.hpp"
#include "compat.hpp"

#include <algorithm>
#include <cassert>
#include <numeric>
#include <utility>

namespace zelk {
namespace divisor_set {
namespace {

// |x| without the overflow of std::abs at -2^63.
std::uint64_t magnitude(std::int64_t x)
{
    // The conversion comes before the negation, so it wraps modulo 2^64 instead of overflowing: -1
    // gives 0 - (2^64 - 1) = 1, and -2^63 gives 2^63.
    return x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
}

// factor(0) would never return. The empty list given for 0 is also that of g = 1, so g has to
// travel beside the powers.
std::vector<PrimePower> powers_of(std::uint64_t g) { return g == 0 ? std::vector<PrimePower>{} : factor(g); }

} // namespace
} // namespace divisor_set

std::uint64_t common_divisor(std::int64_t a, std::int64_t b)
{
    return std::gcd(divisor_set::magnitude(a), divisor_set::magnitude(b));
}

void EveryNonzero::count(RangeGroup group, std::uint64_t* counts) const
{
    range_keys::count_by_rank(group, counts, [](std::uint64_t m) { return m; });
}

DivisorSet::Method DivisorSet::method_for(std::uint64_t divisors, std::uint64_t ranges)
{
    // The sizes where one method overtakes another are measured in bench/micro_count.cpp.
    if (divisors <= kSortedMost)
        return Method::sorted;
    return ranges < kWalkBelow ? Method::walk : Method::buckets;
}

DivisorSet::DivisorSet(std::uint64_t g, std::uint64_t ranges) : DivisorSet{g, divisor_set::powers_of(g), ranges} {}

DivisorSet::DivisorSet(std::uint64_t g, std::vector<PrimePower> powers, std::uint64_t ranges)
    : DivisorSet{g, powers, method_for(divisor_count(powers), ranges)}
{
}

DivisorSet::DivisorSet(std::uint64_t g, std::vector<PrimePower> powers, Method method)
    : method_{method}, counter_{counter_for(g, std::move(powers), method)}
{
}

DivisorSet DivisorSet::with_method_for_tests(std::uint64_t g, Method method)
{
    return DivisorSet{g, divisor_set::powers_of(g), method};
}

DivisorSet::Counter DivisorSet::counter_for(std::uint64_t g, std::vector<PrimePower> powers, Method method)
{
    if (g == 0)
        return EveryNonzero{};
    if (method == Method::sorted)
        return SortedRanks{divisors_of(std::move(powers))};
    // Made in place: a large set moved into the variant would add its moves to every run's code.
    if (method == Method::buckets)
        return Counter{std::in_place_type<LargeSet>, g, std::move(powers)};
    return DivisorWalk{std::move(powers)};
}

std::uint64_t DivisorSet::count(std::int64_t l, std::int64_t r) const
{
    const std::int64_t bounds[2] = {l, r};
    std::uint64_t result = 0;
    count(RangeGroup::first_of(bounds), &result);
    return result;
}

void DivisorSet::count(span<const std::int64_t> bounds, span<std::uint64_t> counts) const
{
    const std::size_t ranges = bounds.size() / 2;
    assert(counts.size() >= ranges);
    for (std::size_t i = 0; i < ranges; i += RangeGroup::kMost)
        count(RangeGroup::first_of(bounds.subspan(2 * i)), counts.data() + i);
}

void DivisorSet::count(RangeGroup group, std::uint64_t* counts) const
{
    std::visit([&](const auto& counter) { counter.count(group, counts); }, counter_);
}

} // namespace zelk
