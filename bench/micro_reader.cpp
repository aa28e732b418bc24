// micro_reader.cpp - microbenchmarks of the integer reader on each of its
// paths, against std::from_chars.
//
// Run: build/bench/micro --benchmark_filter='Reader|FromChars' (or the "bench" target for all).
// Throughput is bytes of input per second, read from memory. Reader/best is
// one read after another on the fastest path, ReaderBounds how the run reads its
// queries (tokens per second too), on short and on long tokens, ReaderFile the
// same on a generated zelk.in; a path this processor lacks is skipped. The
// goals for ReaderBounds/avx2: 300 million tokens a second on 1-6 digits,
// 2 GB/s on 19.
#include "read/reader.hpp"
#include "read/paths.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

// The text in blocks of the reader's size, as a file's reads would hand it out (a
// MemorySource would first copy the whole text, page faults and all, on every run).
class TextSource final : public zelk::Source {
public:
    explicit TextSource(std::string_view text) : Source{"zelk.in"}, text_{text} {}

    std::size_t read(char* into, std::size_t capacity) override
    {
        const std::size_t n = std::min(capacity, text_.size());
        std::memcpy(into, text_.data(), n);
        text_.remove_prefix(n);
        return n;
    }

private:
    std::string_view text_;
};

// Digit-heavy text: random signed 64-bit integers, one blank between them.
std::string digit_text()
{
    std::mt19937_64 random{3};
    std::string text;
    while (text.size() < (std::size_t{32} << 20))
        text += std::to_string(static_cast<i64>(random())) + (random() % 2 ? " " : "\n");
    return text;
}

void Reader(benchmark::State& state, std::string_view name)
{
    const zelk::scan::Path& best = zelk::scan::chosen();
    const zelk::scan::Path* path = &best;
    for (const zelk::scan::Path* p : zelk::scan::available())
        path = p->name == name ? p : path;
    if (name != "best" && path->name != name) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    zelk::scan::choose_for_tests(*path);
    const std::string text = digit_text();
    for (auto _ : state) {
        TextSource source{text};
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
    zelk::scan::choose_for_tests(best);
}
BENCHMARK_CAPTURE(Reader, best, "best")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reader, avx512, "avx512")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reader, avx2, "avx2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reader, sse2, "sse2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reader, portable, "portable")->Unit(benchmark::kMillisecond);

// Text of tokens of `min` to `max` digits (led by 1-8, so that 19 digits stay in range), a sign on a third of
// them, one blank or line end between them: 1-6 digits are the bounds of most files, 19 the longest
// that the paths decide.
std::string token_text(int min, int max)
{
    std::mt19937_64 random{5};
    std::string text;
    while (text.size() < (std::size_t{32} << 20)) {
        if (random() % 3 == 0)
            text += '-';
        const int digits = min + static_cast<int>(random() % static_cast<u64>(max - min + 1));
        text += static_cast<char>('1' + random() % 8);
        for (int d = 1; d < digits; ++d)
            text += static_cast<char>('0' + random() % 10);
        text += random() % 2 ? ' ' : '\n';
    }
    return text;
}

// Reader::read_bounds, 64 integers a call, as the run reads its queries, on the given path and
// text (none where the path is missing). Throughput is bytes and tokens per second.
void read_bounds_of(benchmark::State& state, std::string_view name, const std::string& text)
{
    const zelk::scan::Path& best = zelk::scan::chosen();
    const zelk::scan::Path* path = nullptr;
    for (const zelk::scan::Path* p : zelk::scan::available())
        path = p->name == name ? p : path;
    if (path == nullptr) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    zelk::scan::choose_for_tests(*path);
    std::int64_t values[64];
    i64 tokens = 0;
    for (auto _ : state) {
        TextSource source{text};
        zelk::Reader reader{source};
        i64 sum = 0;
        tokens = 0;
        try {
            for (std::int32_t query = 1;; query += 32) {
                reader.read_bounds(query, values, zelk::AfterLast::separator);
                tokens += 64;
                for (const i64 v : values)
                    sum += v;
            }
        } catch (const zelk::Fault&) {
        }
        tokens += static_cast<i64>(reader.bounds_read());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<i64>(text.size()));
    state.SetItemsProcessed(state.iterations() * tokens);
    zelk::scan::choose_for_tests(best);
}

void ReaderBounds(benchmark::State& state, std::string_view name, int min, int max)
{
    read_bounds_of(state, name, token_text(min, max));
}
BENCHMARK_CAPTURE(ReaderBounds, avx512/1-6, "avx512", 1, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, avx512/8-13, "avx512", 8, 13)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, avx512/17-19, "avx512", 17, 19)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, avx512/19, "avx512", 19, 19)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, avx512/1-19, "avx512", 1, 19)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, avx2/1-6, "avx2", 1, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, avx2/8-13, "avx2", 8, 13)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, avx2/17-19, "avx2", 17, 19)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, avx2/19, "avx2", 19, 19)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, avx2/1-19, "avx2", 1, 19)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, sse2/1-6, "sse2", 1, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, sse2/19, "sse2", 19, 19)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, portable/1-6, "portable", 1, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderBounds, portable/19, "portable", 19, 19)->Unit(benchmark::kMillisecond);

// The same on a zelk.in of bench/gen.py's, named by the environment variable ZELK_BENCH_ZELK_IN (a,
// b and k read as bounds too): the reading of one shape of bench/e2e.sh alone, without the
// counting and writing that the end-to-end times include.
void ReaderFile(benchmark::State& state, std::string_view name)
{
    const char* file = std::getenv("ZELK_BENCH_ZELK_IN");
    if (file == nullptr) {
        state.SkipWithError("ZELK_BENCH_ZELK_IN names no zelk.in");
        return;
    }
    std::ifstream in{file, std::ios::binary};
    read_bounds_of(state, name, std::string{std::istreambuf_iterator<char>{in}, {}});
}
BENCHMARK_CAPTURE(ReaderFile, avx512, "avx512")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderFile, avx2, "avx2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderFile, sse2, "sse2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderFile, portable, "portable")->Unit(benchmark::kMillisecond);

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
