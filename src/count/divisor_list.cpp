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

namespace divisor_list {
namespace {

// divisors_into, into a list of the size of the divisors; inlined into divisors_of.
[[gnu::always_inline]] inline void merge_into(const std::vector<PrimePower>& powers, std::vector<std::uint64_t>& list,
                                              std::vector<std::uint64_t>& run)
{
    // Kept sorted as it grows, which is cheaper than one sort at the end: the
    // divisors with p^i are those without p, times p^i, a sorted run of their
    // own, merged in for i = 1, ..., e. Each merge runs from the back into the
    // list itself, so that besides it only that run needs memory: every page
    // touched for the first time costs a fault, worth some thousands of merge steps.
    list[0] = 1;
    std::size_t size = 1;
    for (const PrimePower& pp : powers) {
        run.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(size));
        for (int e = 1; e <= pp.exponent; ++e) {
            for (std::uint64_t& d : run)
                d *= pp.prime;
            std::size_t from = size;
            std::size_t to = size + run.size();
            for (std::size_t taken = run.size(); taken > 0;)
                list[--to] = from > 0 && list[from - 1] > run[taken - 1] ? list[--from] : run[--taken];
            size += run.size();
        }
    }
}

} // namespace
} // namespace divisor_list

std::vector<std::uint64_t> divisors_of(std::vector<PrimePower> powers, std::size_t spare)
{
    // With the largest exponent last, the run each pass merges in is the shortest it can be.
    std::stable_sort(powers.begin(), powers.end(),
                     [](const PrimePower& x, const PrimePower& y) { return x.exponent < y.exponent; });
    const auto total = static_cast<std::size_t>(divisor_count(powers));
    std::vector<std::uint64_t> result;
    result.reserve(total + spare);
    result.resize(total);
    std::vector<std::uint64_t> run;
    run.reserve(powers.empty() ? 0 : total / (static_cast<std::size_t>(powers.back().exponent) + 1));
    divisor_list::merge_into(powers, result, run);
    return result;
}

std::size_t merge_run(const std::vector<PrimePower>& powers)
{
    return powers.empty() ? 0 : static_cast<std::size_t>(divisor_count(powers)) / (static_cast<std::size_t>(powers.back().exponent) + 1);
}

void divisors_into(const std::vector<PrimePower>& powers, std::vector<std::uint64_t>& list, std::vector<std::uint64_t>& run)
{
    list.resize(static_cast<std::size_t>(divisor_count(powers)));
    divisor_list::merge_into(powers, list, run);
}

std::vector<std::uint32_t> divisors_below_2_to_20(std::vector<PrimePower> powers)
{
    // Found in no order, the largest primes first, so that the products stay few until the
    // small primes multiply them. Then sorted by two counting passes over 10 bits each: for the
    // most divisors below 2^63 that is a fourteenth of std::sort's time, and a fifth of merging
    // them in order as divisors_into does, whose merges mispredict (docs/performance.md).
    constexpr std::uint64_t kBelow = std::uint64_t{1} << 20;
    // n * x < 2^20 exactly when n lies below this (2^20 / x rounded up), which cannot overflow.
    const auto below = [](std::uint64_t x) { return (kBelow + x - 1) / x; };
    std::sort(powers.begin(), powers.end(), [](const PrimePower& x, const PrimePower& y) { return x.prime > y.prime; });
    // Found into room for as many as there can be, so that growing never copies (only what is
    // found is touched), then copied to a list of their own size: the sort's two passes end in it.
    std::vector<std::uint32_t> made;
    made.reserve(static_cast<std::size_t>(std::min(divisor_count(powers), kBelow)));
    made.push_back(1);
    for (const PrimePower& pp : powers) {
        const std::size_t without = made.size();
        std::uint64_t power = 1;
        for (int e = 1; e <= pp.exponent && power < below(pp.prime); ++e) {
            power *= pp.prime;
            const std::uint64_t times_below = below(power);
            for (std::size_t i = 0; i < without; ++i) {
                if (made[i] < times_below)
                    made.push_back(static_cast<std::uint32_t>(made[i] * power));
            }
        }
    }
    std::vector<std::uint32_t> found(made.begin(), made.end());
    std::vector<std::uint32_t>{}.swap(made);
    std::vector<std::uint32_t> sorted(found.size());
    for (const int shift : {0, 10}) {
        std::size_t start[1024 + 1] = {};
        for (const std::uint32_t d : found)
            ++start[((d >> shift) & 1023) + 1];
        for (std::size_t digit = 1; digit <= 1024; ++digit)
            start[digit] += start[digit - 1];
        for (const std::uint32_t d : found)
            sorted[start[(d >> shift) & 1023]++] = d;
        found.swap(sorted);
    }
    return found;
}

} // namespace zelk
