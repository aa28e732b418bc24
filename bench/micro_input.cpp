// micro_input.cpp - microbenchmark of zelk.in as the program reads it: the
// real InputFile under the reader, from a 32 MiB file in the page cache.
//
// Run: build/bench/micro --benchmark_filter=ReaderFromFile (or the "bench" target for all).
// Throughput is bytes of input per second; compare with Reader (the same text from memory).
#include "files.hpp"
#include "reader.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

void ReaderFromFile(benchmark::State& state)
{
    const auto path = std::filesystem::temp_directory_path() / "zelk-bench-input";
    std::mt19937_64 random{3};
    std::int64_t bytes = 0;
    {
        std::ofstream out{path, std::ios::binary};
        std::string text;
        while (text.size() < (std::size_t{32} << 20))
            text += std::to_string(static_cast<std::int64_t>(random())) + (random() % 2 ? " " : "\n");
        out << text;
        bytes = static_cast<std::int64_t>(text.size());
    }
    for (auto _ : state) {
        zelk::InputFile file{path.c_str()};
        zelk::Reader reader{file};
        std::int64_t sum = 0;
        try {
            for (;;)
                sum += reader.read(zelk::Field::l(1));
        } catch (const zelk::Fault&) {
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    std::filesystem::remove(path);
}
BENCHMARK(ReaderFromFile)->Unit(benchmark::kMillisecond);

} // namespace
