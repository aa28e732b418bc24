// read/paths.cpp - the reader's paths, fastest first, and which of them this processor runs.
//
// Cost: a few cpuid queries, once. Tested: tests/reader_test.cpp (every path
// listed here against the portable one), tests/reader_path_test.cpp (the choice).
#include "read/paths.hpp"
#include "compat.hpp"
#include "cpu/path_registry.hpp"

#include <array>

namespace zelk::scan {
namespace path_table {
namespace {

// Fastest first, as every path forced through the whole run measured it on each shape of
// bench/e2e.sh (bench/paths.sh; the figures in docs/performance.md).
auto& registry()
{
    static cpu::PathRegistry paths{std::array{
#if defined(__x86_64__) || defined(__i386__)
        &avx512, &avx2, &sse2,
#endif
        &portable}};
    return paths;
}

} // namespace
} // namespace path_table

span<const Path* const> every() { return path_table::registry().every(); }

span<const Path* const> available() { return path_table::registry().available(); }

const Path& chosen() { return path_table::registry().chosen(); }

void choose_for_tests(const Path& path) { path_table::registry().choose(path); }

} // namespace zelk::scan
