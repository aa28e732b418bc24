// micro_factor.cpp - microbenchmarks of factoring and of building the divisor set.
//
// Run: build/bench/micro --benchmark_filter='Factor|Split|DivisorSet' (or the "bench" target for all).
// FactorList reports the median and the slowest of 1000 values, each on its own clock.
#include "bench_values.hpp"
#include "count/divisors.hpp"
#include "number/ecm.hpp"
#include "number/factor.hpp"
#include "number/rho.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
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

u64 random_prime(std::mt19937_64& random, int bits)
{
    u64 p = (random() >> (64 - bits)) | (u64{1} << (bits - 1)) | 1;
    while (!zelk::is_prime(p))
        p += 2;
    return p;
}

// The value lists, 1000 each: "near", products of two of the 46 largest primes below 2^31 (within
// 2^11 of each other); "random", two random primes between 2^30 and 2^31; "21x42", a 21-bit and a
// 42-bit prime; "21x21x21", three 21-bit primes; "prime63", the largest primes below 2^63.
std::vector<u64> value_list(const std::string& kind)
{
    std::vector<u64> values;
    std::mt19937_64 random{31};
    if (kind == "near") {
        const auto primes = primes_below(u64{1} << 31, 46);
        for (std::size_t i = 0; i < primes.size() && values.size() < 1000; ++i) {
            for (std::size_t j = i + 1; j < primes.size() && values.size() < 1000; ++j)
                values.push_back(primes[i] * primes[j]);
        }
    } else if (kind == "prime63") {
        values = primes_below(u64{1} << 63, 1000);
    } else {
        while (values.size() < 1000) {
            if (kind == "random")
                values.push_back(random_prime(random, 31) * random_prime(random, 31));
            else if (kind == "21x42")
                values.push_back(random_prime(random, 21) * random_prime(random, 42));
            else
                values.push_back(random_prime(random, 21) * random_prime(random, 21) * random_prime(random, 21));
        }
    }
    return values;
}

// The split as the program did it before the curves: the prime test, Pollard-Brent rho, the
// prime test of both parts, and their four divisors in order. For products of two primes only.
std::vector<u64> divisors_by_rho(u64 n)
{
    if (zelk::is_prime(n))
        return {1, n};
    u64 p = zelk::rho_factor(n), q = n / p;
    benchmark::DoNotOptimize(zelk::is_prime(p) && zelk::is_prime(q));
    if (p > q)
        std::swap(p, q);
    return {1, p, q, n};
}

// Each value of a list factored and turned into a divisor set on its own clock, as a run does;
// reports the median and the slowest, per value the least of the iterations, which leaves out
// what other processes on this shared machine cost. "rho" splits with rho alone instead.
void FactorList(benchmark::State& state, const std::string& kind, bool rho)
{
    const std::vector<u64> values = value_list(kind);
    std::vector<double> micros(values.size(), 1e300);
    for (auto _ : state) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (rho) {
                benchmark::DoNotOptimize(divisors_by_rho(values[i]));
            } else {
                const zelk::DivisorSet set{values[i]};
                benchmark::DoNotOptimize(set);
            }
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            micros[i] = std::min(micros[i], us);
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["max_us"] = micros.back();
}
BENCHMARK_CAPTURE(FactorList, near, std::string{"near"}, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FactorList, random, std::string{"random"}, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FactorList, random_by_rho, std::string{"random"}, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FactorList, 21x42, std::string{"21x42"}, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FactorList, 21x21x21, std::string{"21x21x21"}, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FactorList, prime63, std::string{"prime63"}, false)->Unit(benchmark::kMillisecond)->Iterations(3);

// GNU factor (coreutils) on the "random" list in one process: the per-value time, start-up included
// once. Skipped where there is no `factor`.
void FactorListByGnuFactor(benchmark::State& state)
{
    const std::vector<u64> values = value_list("random");
    const std::string path = "zelk-bench-semiprimes.txt";
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        for (const u64 v : values)
            std::fprintf(file, "%llu\n", static_cast<unsigned long long>(v));
        std::fclose(file);
    }
    const std::string command = "factor < " + path + " > /dev/null";
    double best = 1e300;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("no GNU factor");
            break;
        }
        best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::remove(path.c_str());
    state.counters["per_value_us"] = best / static_cast<double>(values.size());
}
BENCHMARK(FactorListByGnuFactor)->Unit(benchmark::kMillisecond)->Iterations(3);

// `count` products of two random primes of bits / 2 bits each, the same for the same arguments.
std::vector<u64> balanced_semiprimes(int bits, std::size_t count)
{
    const int half = bits / 2;
    std::mt19937_64 random{static_cast<u64>(half)};
    std::vector<u64> values(count);
    for (u64& v : values)
        v = random_prime(random, half) * random_prime(random, half);
    return values;
}

// The curves against rho alone on products of two primes of half the bits each, by the size of
// the product: where the curves start to win is where factor.cpp hands over to them.
void SplitBits(benchmark::State& state, bool ecm)
{
    const std::vector<u64> values = balanced_semiprimes(static_cast<int>(state.range(0)), 256);
    std::size_t i = 0;
    for (auto _ : state) {
        const u64 n = values[i++ % values.size()];
        benchmark::DoNotOptimize(ecm ? zelk::ecm_factor(n, 1000) : zelk::rho_factor(n));
    }
}
BENCHMARK_CAPTURE(SplitBits, ecm, true)->DenseRange(32, 64, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SplitBits, rho, false)->DenseRange(32, 64, 4)->Unit(benchmark::kMicrosecond);

// The whole factorisation of the same kind of values, by the size of the product: the hardest of
// each size, as the cost of every method grows with the smaller prime.
void FactorBits(benchmark::State& state)
{
    const std::vector<u64> values = balanced_semiprimes(static_cast<int>(state.range(0)), 64);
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
