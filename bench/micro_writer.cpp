// micro_writer.cpp - microbenchmarks of the count lines: LineWriter into a sink
// that only takes the bytes, against the same lines made with std::to_chars.
//
// Run: build/bench/micro --benchmark_filter=Writer (or the "bench" target for all).
// "bytes_per_second" is output written; counts come in three sizes: small ones
// as narrow ranges give, ones of up to six digits as wide ranges of the hcn
// value give, and twenty-digit ones as both values 0 give.
#include "io/writer.hpp"
#include "compat.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace {

using u64 = std::uint64_t;

constexpr std::size_t kCounts = 1 << 16;

std::vector<u64> counts(u64 low, u64 high)
{
    std::mt19937_64 random{7};
    std::uniform_int_distribution<u64> draw{low, high};
    std::vector<u64> result(kCounts);
    for (u64& c : result)
        c = draw(random);
    return result;
}

// Takes the blocks and counts their bytes, as a file would take them.
class NullSink final : public zelk::Sink {
public:
    NullSink() : Sink{"null"} {}
    void write(std::string_view bytes) override { written += bytes.size(); }
    std::size_t written = 0;
};

void WriterLines(benchmark::State& state, u64 low, u64 high)
{
    const std::vector<u64> values = counts(low, high);
    NullSink sink;
    zelk::LineWriter out{sink};
    constexpr std::size_t group = 32; // as the run hands them over
    for (auto _ : state) {
        for (std::size_t i = 0; i < values.size(); i += group)
            out.put(zelk::span{values}.subspan(i, group));
    }
    out.close();
    state.SetBytesProcessed(static_cast<std::int64_t>(sink.written));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCounts));
}
BENCHMARK_CAPTURE(WriterLines, small, 0, 40);
BENCHMARK_CAPTURE(WriterLines, six_digits, 0, 322560);
BENCHMARK_CAPTURE(WriterLines, twenty_digits, u64{10000000000000000000U}, ~u64{0});

// The same lines by std::to_chars into a 64 KiB block, for comparison.
void WriterToChars(benchmark::State& state, u64 low, u64 high)
{
    const std::vector<u64> values = counts(low, high);
    std::vector<char> block((1 << 16) + 21);
    std::size_t written = 0;
    for (auto _ : state) {
        char* out = block.data();
        for (const u64 c : values) {
            out = std::to_chars(out, block.data() + block.size(), c).ptr;
            *out++ = '\n';
            if (out >= block.data() + (1 << 16)) {
                written += static_cast<std::size_t>(out - block.data());
                benchmark::DoNotOptimize(block.data());
                out = block.data();
            }
        }
        written += static_cast<std::size_t>(out - block.data());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(written));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCounts));
}
BENCHMARK_CAPTURE(WriterToChars, small, 0, 40);
BENCHMARK_CAPTURE(WriterToChars, six_digits, 0, 322560);
BENCHMARK_CAPTURE(WriterToChars, twenty_digits, u64{10000000000000000000U}, ~u64{0});

} // namespace
