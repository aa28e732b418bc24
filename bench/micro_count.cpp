// micro_count.cpp - microbenchmarks of the range count, against std::upper_bound.
//
// Run: build/bench/micro --benchmark_filter=RangeCount (or the "bench" target for all).
// Times are per range count, or per group of DivisorSet::kGroup range counts for the
// grouped ones (as the run makes them); "per_search" is per rank look-up (a range count makes two).
#include "bench_values.hpp"
#include "divisors.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;
using zelk::bench::kHcn;

// Query bounds like bench/gen.py's: narrow ones around random signed divisors, or uniform 64-bit ones.
std::vector<zelk::Range> bounds(bool narrow)
{
    const auto divisors = zelk::divisors_of(kHcn);
    std::mt19937_64 random{1};
    std::vector<zelk::Range> result(1 << 16);
    for (auto& [l, r] : result) {
        if (narrow) {
            const auto d = static_cast<i64>(divisors[random() % divisors.size()]);
            l = (random() % 2 ? d : -d) - static_cast<i64>(random() % 1001);
            r = l + static_cast<i64>(random() % 1001);
        } else {
            l = static_cast<i64>(random());
            r = static_cast<i64>(random());
        }
    }
    return result;
}

void RangeCount(benchmark::State& state, bool narrow)
{
    const zelk::DivisorSet set{kHcn};
    const auto queries = bounds(narrow);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [l, r] = queries[i++ & (queries.size() - 1)];
        benchmark::DoNotOptimize(set.count(l, r));
    }
    state.counters["per_search"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(RangeCount, narrow, true);
BENCHMARK_CAPTURE(RangeCount, wide, false);

// Groups of ranges, their look-ups overlapped: how the run counts.
void RangeCountGrouped(benchmark::State& state, bool narrow)
{
    const zelk::DivisorSet set{kHcn};
    const auto queries = bounds(narrow);
    constexpr std::size_t group = zelk::DivisorSet::kGroup;
    std::vector<u64> counts(group);
    std::size_t i = 0;
    for (auto _ : state) {
        set.count(std::span{queries}.subspan(i, group), counts);
        benchmark::DoNotOptimize(counts.data());
        benchmark::ClobberMemory();
        i = (i + group) & (queries.size() - 1);
    }
    state.counters["per_search"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2 * group,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(RangeCountGrouped, narrow, true);
BENCHMARK_CAPTURE(RangeCountGrouped, wide, false);

// The same look-ups done by std::upper_bound on the sorted divisors, for comparison.
void RangeCountUpperBound(benchmark::State& state, bool narrow)
{
    const auto divisors = zelk::divisors_of(kHcn);
    const auto queries = bounds(narrow);
    const auto up_to = [&](u64 m) { return std::upper_bound(divisors.begin(), divisors.end(), m) - divisors.begin(); };
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [l, r] = queries[i++ & (queries.size() - 1)];
        benchmark::DoNotOptimize(up_to(static_cast<u64>(r)) - up_to(static_cast<u64>(l)));
    }
    state.counters["per_search"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(RangeCountUpperBound, narrow, true);
BENCHMARK_CAPTURE(RangeCountUpperBound, wide, false);

} // namespace
