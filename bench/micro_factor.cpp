// micro_factor.cpp - microbenchmarks of factoring and of building the divisor set.
//
// Run: build/bench/micro --benchmark_filter='Factor|DivisorSet' (or the "bench" target for all).
// FactorSemiprimes reports the median and the slowest of 1000 values, each on its own clock.
#include "bench_values.hpp"
#include "divisors.hpp"
#include "factor.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;
using zelk::bench::kHcn;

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

} // namespace
