// micro_input.cpp - microbenchmarks of zelk.in as the program reads it: the
// real InputFile under the reader, and the two ways of bringing a large file's
// bytes in (read(2) into a reused buffer, as InputFile does, against mmap in
// windows that are released as they are used, which peak memory requires),
// from a 32 MiB file in the page cache.
//
// Run: build/bench/micro --benchmark_filter='ReaderFromFile|Bytes' (or the "bench" target for all).
// Throughput is bytes of input per second; compare ReaderFromFile with Reader (the same text from memory).
#include "io/files.hpp"
#include "read/reader.hpp"
#include "compat.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The benchmarks' input file, written once: random 64-bit integers, one blank or line end between them.
const std::filesystem::path& input_file(std::int64_t& bytes)
{
    static const auto path = std::filesystem::temp_directory_path() / "zelk-bench-input";
    static std::int64_t size = 0;
    if (size == 0) {
        std::mt19937_64 random{3};
        std::ofstream out{path, std::ios::binary};
        std::string text;
        while (text.size() < (std::size_t{32} << 20))
            text += std::to_string(static_cast<std::int64_t>(random())) + (random() % 2 ? " " : "\n");
        out << text;
        size = static_cast<std::int64_t>(text.size());
    }
    bytes = size;
    return path;
}

void ReaderFromFile(benchmark::State& state)
{
    std::int64_t bytes = 0;
    const auto& path = input_file(bytes);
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
}
BENCHMARK(ReaderFromFile)->Unit(benchmark::kMillisecond);

// Every byte brought in and looked at once (one load per 64 bytes would let the mapping skip work).
std::uint64_t touch(const unsigned char* p, std::size_t n)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += p[i];
    return sum;
}

void BytesByRead(benchmark::State& state)
{
    std::int64_t bytes = 0;
    const auto& path = input_file(bytes);
    const auto block = static_cast<std::size_t>(state.range(0));
    const auto buffer = zelk::make_unique_for_overwrite<unsigned char[]>(block);
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        std::uint64_t sum = 0;
        for (ssize_t n; (n = read(fd, buffer.get(), block)) > 0;)
            sum += touch(buffer.get(), static_cast<std::size_t>(n));
        close(fd);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BytesByRead)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BytesByMmapWindows(benchmark::State& state)
{
    std::int64_t bytes = 0;
    const auto& path = input_file(bytes);
    const auto window = static_cast<std::size_t>(state.range(0));
    const auto size = static_cast<std::size_t>(bytes);
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        std::uint64_t sum = 0;
        for (std::size_t at = 0; at < size; at += window) {
            const std::size_t n = std::min(window, size - at);
            void* map = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, static_cast<off_t>(at));
            sum += touch(static_cast<const unsigned char*>(map), n);
            munmap(map, n);
        }
        close(fd);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BytesByMmapWindows)->Arg(1 << 20)->Arg(1 << 22)->Unit(benchmark::kMillisecond);

} // namespace
