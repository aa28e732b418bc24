// micro_count.cpp - microbenchmarks of the range count: each method on sets of every size,
// against std::upper_bound, the reflection's counts on each rank path, the walk against building
// the set for a run with few ranges, and the list of the divisors below 2^20.
//
// Run: build-bench/bench/micro --benchmark_filter='RangeCount|WalkOrBuild|Divisors' (or the "bench" target for all).
// RangeCount times are per group of RangeGroup::kMost range counts, as the run makes them;
// "per_search" is per rank look-up (a range count makes two). The argument is the number of
// positive divisors; "buckets" at any size is the large set (count/large_set.hpp): on wide
// bounds its keys go by reflection, on narrow ones by the bucket index, built by the first group.
// WalkOrBuild times a whole set's life for a run of k ranges: the factorisation, the build (for
// the walk only its two short lists; for "build", the large set, which builds its index only for
// a group with more keys below the reflection's reach than the walk takes) and the k counts.
#include "bench_values.hpp"
#include "count/divisor_list.hpp"
#include "count/divisors.hpp"
#include "count/range_group.hpp"
#include "count/rank_paths.hpp"
#include "count/range_keys.hpp"
#include "count/reflection.hpp"
#include "number/factor.hpp"
#include "compat.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string_view>
#include <vector>

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;
using Method = zelk::DivisorSet::Method;
using zelk::bench::kHcn;

// A value with that many divisors, for each size measured.
const std::map<std::int64_t, u64> kValueWith{
    {8, 30},                      // 2 * 3 * 5
    {24, 360},                    // 2^3 3^2 5
    {48, 4620},                   // 2^2 3 * 5 * 7 * 11
    {64, 30030},                  // 2 * 3 * ... * 13
    {100, 45360},                 // 2^4 3^4 5 7
    {256, 9699690},               // 2 * 3 * ... * 19
    {1024, 6469693230},           // 2 * 3 * ... * 29
    {1536, 12939386460},          // 2^2 3 * ... * 29
    {4096, 7420738134810},        // 2 * 3 * ... * 37
    {6144, 14841476269620},       // 2^2 3 * ... * 37
    {16384, 13082761331670030},   // 2 * 3 * ... * 43
    {49152, 1844669347765474230}, // 2 * 3^2 * 5 * ... * 47
    {161280, kHcn},
};

// Bounds like bench/gen.py's, l and r by turns: narrow ones within 1000 of a random signed
// divisor of g, or uniform 64-bit ones.
std::vector<i64> bounds(u64 g, bool narrow)
{
    const auto divisors = zelk::divisors_of(g);
    std::mt19937_64 random{1};
    std::vector<i64> result(2 << 16);
    for (std::size_t i = 0; i < result.size(); i += 2) {
        i64& l = result[i];
        i64& r = result[i + 1];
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

void per_search(benchmark::State& state, std::size_t searches_per_iteration)
{
    state.counters["per_search"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(searches_per_iteration),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RangeCount(benchmark::State& state, Method method, bool narrow)
{
    const u64 g = kValueWith.at(state.range(0));
    const auto set = zelk::DivisorSet::with_method_for_tests(g, method);
    const auto queries = bounds(g, narrow);
    constexpr std::size_t group = zelk::RangeGroup::kMost;
    std::vector<u64> counts(group);
    std::size_t i = 0;
    for (auto _ : state) {
        set.count(zelk::span{queries}.subspan(i, 2 * group), counts);
        benchmark::DoNotOptimize(counts.data());
        benchmark::ClobberMemory();
        i = (i + 2 * group) & (queries.size() - 1);
    }
    per_search(state, 2 * group);
}
void set_sizes(benchmark::internal::Benchmark* b)
{
    for (const std::int64_t divisors : {8, 24, 64, 100, 256, 1024, 1536, 4096, 16384, 49152, 161280})
        b->Arg(divisors);
}
BENCHMARK_CAPTURE(RangeCount, sorted_narrow, Method::sorted, true)->Apply(set_sizes);
BENCHMARK_CAPTURE(RangeCount, buckets_narrow, Method::buckets, true)->Apply(set_sizes);
BENCHMARK_CAPTURE(RangeCount, sorted_wide, Method::sorted, false)->Apply(set_sizes);
BENCHMARK_CAPTURE(RangeCount, buckets_wide, Method::buckets, false)->Apply(set_sizes);

// The rank path of that name, or null where this processor lacks it.
const zelk::rank::Path* rank_path_named(std::string_view name)
{
    const auto paths = zelk::rank::available();
    const auto found = std::find_if(paths.begin(), paths.end(), [&](const zelk::rank::Path* p) { return p->name == name; });
    return found == paths.end() ? nullptr : *found;
}

// The sorted method on one rank path (count/rank_paths.hpp); a path this processor lacks is skipped.
void RangeCountOnPath(benchmark::State& state, std::string_view name, bool narrow)
{
    const zelk::rank::Path& fastest = zelk::rank::chosen();
    const zelk::rank::Path* path = rank_path_named(name);
    if (path == nullptr) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    zelk::rank::choose_for_tests(*path);
    RangeCount(state, Method::sorted, narrow);
    zelk::rank::choose_for_tests(fastest);
}
void small_sets(benchmark::internal::Benchmark* b)
{
    for (const std::int64_t divisors : {8, 24, 48, 64, 100})
        b->Arg(divisors);
}
BENCHMARK_CAPTURE(RangeCountOnPath, portable_narrow, "portable", true)->Apply(small_sets);
BENCHMARK_CAPTURE(RangeCountOnPath, avx512_narrow, "avx512", true)->Apply(small_sets);
BENCHMARK_CAPTURE(RangeCountOnPath, portable_wide, "portable", false)->Apply(small_sets);
BENCHMARK_CAPTURE(RangeCountOnPath, avx512_wide, "avx512", false)->Apply(small_sets);

// Groups of uniform 64-bit ranges on the most divisors below 2^63, all of whose keys lie above the
// table's edge, counted by reflection on one rank path; a path this processor lacks is skipped.
void RangeCountByTable(benchmark::State& state, std::string_view name)
{
    const zelk::rank::Path* path = rank_path_named(name);
    if (path == nullptr) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    const zelk::Reflection reflection{kHcn, zelk::factor(kHcn)};
    std::vector<i64> queries;
    for (const i64 bound : bounds(kHcn, false)) {
        const bool above = (queries.size() % 2 == 0 ? zelk::range_keys::below_key(bound) : zelk::range_keys::up_to_key(bound)) >
                           reflection.table_above();
        if (above)
            queries.push_back(bound);
    }
    queries.resize(queries.size() & ~std::size_t{0xFFFF});
    constexpr std::size_t group = zelk::RangeGroup::kMost;
    std::vector<u64> counts(group);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto ranges = zelk::RangeGroup::first_of(zelk::span{queries}.subspan(i, 2 * group));
        benchmark::DoNotOptimize(path->by_table(reflection.table_for_tests(), ranges, counts.data()));
        benchmark::ClobberMemory();
        i = (i + 2 * group) & (queries.size() - 1);
    }
    per_search(state, 2 * group);
}
BENCHMARK_CAPTURE(RangeCountByTable, portable, "portable");
BENCHMARK_CAPTURE(RangeCountByTable, avx512, "avx512");

// The same look-ups done by std::upper_bound on the sorted positive divisors, one range at a time.
void RangeCountUpperBound(benchmark::State& state, bool narrow)
{
    const auto divisors = zelk::divisors_of(kHcn);
    const auto queries = bounds(kHcn, narrow);
    const auto up_to = [&](u64 m) { return std::upper_bound(divisors.begin(), divisors.end(), m) - divisors.begin(); };
    std::size_t i = 0;
    for (auto _ : state) {
        const i64 l = queries[i];
        const i64 r = queries[i + 1];
        benchmark::DoNotOptimize(up_to(static_cast<u64>(r)) - up_to(static_cast<u64>(l)));
        i = (i + 2) & (queries.size() - 1);
    }
    per_search(state, 2);
}
BENCHMARK_CAPTURE(RangeCountUpperBound, narrow, true);
BENCHMARK_CAPTURE(RangeCountUpperBound, wide, false);

// A run of k ranges on a large set, as the run makes it: where the walk stops paying.
void WalkOrBuild(benchmark::State& state, Method method, bool narrow)
{
    const u64 g = kValueWith.at(state.range(0));
    const auto k = static_cast<std::size_t>(state.range(1));
    const auto queries = bounds(g, narrow);
    std::vector<u64> counts(k);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto set = zelk::DivisorSet::with_method_for_tests(g, method);
        set.count(zelk::span{queries}.subspan(i, 2 * k), counts);
        benchmark::DoNotOptimize(counts.data());
        benchmark::ClobberMemory();
        i = (i + 2048) & (queries.size() - 1);
    }
}
void few_ranges(benchmark::internal::Benchmark* b)
{
    for (const std::int64_t divisors : {6144, 16384, 49152, 161280}) {
        for (const std::int64_t k : {1, 64, 256, 1024})
            b->Args({divisors, k});
    }
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK_CAPTURE(WalkOrBuild, walk_narrow, Method::walk, true)->Apply(few_ranges);
BENCHMARK_CAPTURE(WalkOrBuild, walk_wide, Method::walk, false)->Apply(few_ranges);
BENCHMARK_CAPTURE(WalkOrBuild, build_narrow, Method::buckets, true)->Apply(few_ranges);
BENCHMARK_CAPTURE(WalkOrBuild, build_wide, Method::buckets, false)->Apply(few_ranges);

// The divisors below 2^20 that a large set's reflection lists (count/divisor_list.hpp), radix-sorted,
// against std::sort of the same divisors found the same way.
void DivisorsBelow2To20(benchmark::State& state, bool radix)
{
    const std::vector<zelk::PrimePower> powers = zelk::factor(kHcn);
    for (auto _ : state) {
        if (radix) {
            benchmark::DoNotOptimize(zelk::divisors_below_2_to_20(powers));
        } else {
            // Found as divisors_below_2_to_20 finds them, then std::sort.
            std::vector<std::uint32_t> found{1};
            for (auto pp = powers.rbegin(); pp != powers.rend(); ++pp) {
                const std::size_t without = found.size();
                u64 power = 1;
                for (int e = 1; e <= pp->exponent && power * pp->prime < (u64{1} << 20); ++e) {
                    power *= pp->prime;
                    for (std::size_t j = 0; j < without; ++j) {
                        if (found[j] * power < (u64{1} << 20))
                            found.push_back(static_cast<std::uint32_t>(found[j] * power));
                    }
                }
            }
            std::sort(found.begin(), found.end());
            benchmark::DoNotOptimize(found);
        }
    }
}
BENCHMARK_CAPTURE(DivisorsBelow2To20, radix, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DivisorsBelow2To20, std_sort, false)->Unit(benchmark::kMicrosecond);

} // namespace
