// micro_reader.cpp - microbenchmarks of the integer reader, against std::from_chars.
//
// Run: build/bench/micro --benchmark_filter='Reader|FromChars' (or the "bench" target for all).
// Throughput is bytes of input per second, read from memory.
#include "reader.hpp"

#include "../tests/memory_streams.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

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
