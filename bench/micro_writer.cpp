// micro_writer.cpp - microbenchmarks of the count lines: LineWriter into a sink
// that only takes the bytes, through each formatter the processor has, against
// the same lines made with std::to_chars.
//
// Run: build/bench/micro --benchmark_filter=Writer (or the "bench" target for all).
// "bytes_per_second" is output written, "items_per_second" lines. The counts
// come in sizes of one length (small ones as narrow ranges give, up to six
// digits, twenty digits) and in the mixes of the end-to-end shapes whose
// counts vary in length from line to line: hcn values with narrow ranges (mostly
// one digit, now and then up to three), hcn with wide ranges (0 or six digits),
// zero values with narrow ranges (up to four digits) and zero with wide ranges
// (0 or 17 to 20 digits).
#include "io/format_paths.hpp"
#include "io/writer.hpp"
#include "compat.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using u64 = std::uint64_t;

constexpr std::size_t kCounts = 1 << 16;

struct Mix {
    const char* name;
    // Counts are drawn from [low, high] of a part chosen by its weight.
    struct Part {
        double weight;
        u64 low, high;
    };
    std::vector<Part> parts;
};

const std::vector<Mix>& mixes()
{
    static const std::vector<Mix> list = {
        {"small", {{1, 0, 40}}},
        {"six_digits", {{1, 0, 322560}}},
        {"twenty_digits", {{1, u64{10000000000000000000U}, ~u64{0}}}},
        {"hcn_narrow", {{0.969, 0, 9}, {0.027, 10, 99}, {0.004, 100, 553}}},
        {"hcn_wide", {{0.71, 0, 9}, {0.04, 10, 999}, {0.25, 100000, 999999}}},
        {"zero_narrow", {{0.01, 0, 9}, {0.09, 10, 99}, {0.898, 100, 999}, {0.002, 1000, 1001}}},
        {"zero_wide", {{0.5, 0, 0}, {0.005, u64{1000000000000000}, u64{9999999999999999}},
                       {0.055, u64{10000000000000000}, u64{999999999999999999}},
                       {0.34, u64{1000000000000000000}, u64{9999999999999999999U}},
                       {0.1, u64{10000000000000000000U}, ~u64{0}}}},
    };
    return list;
}

std::vector<u64> counts(const Mix& mix)
{
    std::mt19937_64 random{7};
    std::vector<double> weights;
    for (const Mix::Part& part : mix.parts)
        weights.push_back(part.weight);
    std::discrete_distribution<std::size_t> which{weights.begin(), weights.end()};
    std::vector<u64> result(kCounts);
    for (u64& c : result) {
        const Mix::Part& part = mix.parts[which(random)];
        c = std::uniform_int_distribution<u64>{part.low, part.high}(random);
    }
    return result;
}

// Takes the blocks and counts their bytes, as a file would take them.
class NullSink final : public zelk::Sink {
public:
    NullSink() : Sink{"null"} {}
    void write(std::string_view bytes) override { written += bytes.size(); }
    std::size_t written = 0;
};

void WriterLines(benchmark::State& state, const zelk::format::Path* path, const Mix* mix)
{
    const std::vector<u64> values = counts(*mix);
    NullSink sink;
    const zelk::format::Path& fastest = zelk::format::chosen();
    zelk::format::choose_for_tests(*path);
    zelk::LineWriter out{sink};
    zelk::format::choose_for_tests(fastest);
    constexpr std::size_t group = 32; // as the run hands them over
    for (auto _ : state) {
        for (std::size_t i = 0; i < values.size(); i += group)
            out.put(zelk::span{values}.subspan(i, group));
    }
    out.close();
    state.SetBytesProcessed(static_cast<std::int64_t>(sink.written));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCounts));
}

// The same lines by std::to_chars into a 64 KiB block, for comparison.
void WriterToChars(benchmark::State& state, const Mix* mix)
{
    const std::vector<u64> values = counts(*mix);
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

// WriterLines/PATH/MIX for every formatter this processor has, and WriterToChars/MIX.
const bool registered = [] {
    for (const Mix& mix : mixes()) {
        for (const zelk::format::Path* path : zelk::format::available())
            benchmark::RegisterBenchmark(("WriterLines/" + std::string{path->name} + "/" + mix.name).c_str(), WriterLines,
                                         path, &mix);
        benchmark::RegisterBenchmark((std::string{"WriterToChars/"} + mix.name).c_str(), WriterToChars, &mix);
    }
    return true;
}();

} // namespace
