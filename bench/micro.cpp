// micro.cpp - microbenchmarks (Google Benchmark) of the three costly parts:
// factoring with the divisor set, the range count, and the integer reader.
//
// Run: cmake --build build --target bench  (or build/bench/micro directly).
// Times are per operation; "per_search" counts are per rank look-up (a range
// count makes two).
#include "divisors.hpp"
#include "factor.hpp"
#include "reader.hpp"

#include "../tests/memory_streams.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

constexpr u64 kHcn = 9200527969062830400U; // 161280 divisors

std::vector<u64> primes_below(u64 limit, int count)
{
    std::vector<u64> primes;
    for (u64 n = limit - 1; static_cast<int>(primes.size()) < count; --n) {
        if (zelk::is_prime(n))
            primes.push_back(n);
    }
    return primes;
}

// 1000 products of two primes below 2^31, each factored and turned into a
// divisor set on its own clock; reports the median and the slowest. "near":
// pairs of the 46 largest primes below 2^31 (factors within 2^11 of each
// other); "random": two random 31-bit primes each, the hard case for rho.
void FactorSemiprimes(benchmark::State& state, bool near)
{
    std::vector<u64> values;
    if (near) {
        const auto primes = primes_below(u64{1} << 31, 46);
        for (std::size_t i = 0; i < primes.size() && values.size() < 1000; ++i) {
            for (std::size_t j = i + 1; j < primes.size() && values.size() < 1000; ++j)
                values.push_back(primes[i] * primes[j]);
        }
    } else {
        std::mt19937_64 random{31};
        const auto prime = [&] {
            u64 p = (random() >> 34) | (u64{1} << 30) | 1;
            while (!zelk::is_prime(p))
                p += 2;
            return p;
        };
        for (int i = 0; i < 1000; ++i)
            values.push_back(prime() * prime());
    }
    std::vector<double> micros;
    for (auto _ : state) {
        micros.clear();
        for (const u64 v : values) {
            const auto start = std::chrono::steady_clock::now();
            const zelk::DivisorSet set{v};
            benchmark::DoNotOptimize(set);
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["max_us"] = micros.back();
}
BENCHMARK_CAPTURE(FactorSemiprimes, near, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FactorSemiprimes, random, false)->Unit(benchmark::kMillisecond)->Iterations(3);

// Products of two random primes of half the bits each, by the size of the product: the hardest
// values of each size for rho, whose cost grows with the smaller prime.
void FactorBits(benchmark::State& state)
{
    const int half = static_cast<int>(state.range(0)) / 2;
    std::mt19937_64 random{static_cast<u64>(half)};
    const auto prime = [&] {
        u64 p = (random() >> (64 - half)) | (u64{1} << (half - 1)) | 1;
        while (!zelk::is_prime(p))
            p += 2;
        return p;
    };
    std::vector<u64> values(64);
    for (u64& v : values)
        v = prime() * prime();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(zelk::factor(values[i++ % values.size()]));
}
BENCHMARK(FactorBits)->DenseRange(16, 64, 8)->Unit(benchmark::kMicrosecond);

void DivisorSetOf(benchmark::State& state, u64 g)
{
    for (auto _ : state) {
        const zelk::DivisorSet set{g};
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK_CAPTURE(DivisorSetOf, prime_below_2_63, u64{9223372036854775783U})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DivisorSetOf, two_to_63, u64{1} << 63)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DivisorSetOf, hcn, kHcn)->Unit(benchmark::kMicrosecond);

// Query bounds like bench/gen.py's: narrow ones around random signed divisors, or uniform 64-bit ones.
std::vector<std::pair<i64, i64>> bounds(bool narrow)
{
    const auto divisors = zelk::divisors_of(kHcn);
    std::mt19937_64 random{1};
    std::vector<std::pair<i64, i64>> result(1 << 16);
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

// Digit-heavy text: random signed 64-bit integers, one blank between them.
std::string digit_text()
{
    std::mt19937_64 random{3};
    std::string text;
    while (text.size() < (std::size_t{32} << 20))
        text += std::to_string(static_cast<i64>(random())) + (random() % 2 ? " " : "\n");
    return text;
}

void Reader(benchmark::State& state)
{
    const std::string text = digit_text();
    for (auto _ : state) {
        zelk::testing::MemorySource source{text, zelk::Reader::kDefaultBlock};
        zelk::Reader reader{source};
        i64 sum = 0;
        try {
            for (;;)
                sum += reader.read(zelk::Field::l(1));
        } catch (const zelk::Fault&) {
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<i64>(text.size()));
}
BENCHMARK(Reader)->Unit(benchmark::kMillisecond);

// The baseline: std::from_chars over the same text, already in memory, with no positions or checks.
void FromChars(benchmark::State& state)
{
    const std::string text = digit_text();
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        i64 sum = 0;
        while (p < end) {
            i64 v = 0;
            p = std::from_chars(p, end, v).ptr + 1;
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<i64>(text.size()));
}
BENCHMARK(FromChars)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
