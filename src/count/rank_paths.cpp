// rank_paths.cpp - the sorted ranks' paths, fastest first, and which of them this processor runs.
//
// Cost: a few cpuid queries, once. Tested: tests/count_test.cpp (every path
// listed here against a brute-force count), tests/fast_path_test.cpp (the choice).
#include "count/rank_paths.hpp"
#include "compat.hpp"
#include "cpu/path_registry.hpp"

#include <array>

namespace zelk::rank {
namespace rank_table {
namespace {

auto& registry()
{
    static cpu::PathRegistry paths{std::array{
#if defined(__x86_64__) || defined(__i386__)
        &avx512,
#endif
        &portable}};
    return paths;
}

} // namespace
} // namespace rank_table

span<const Path* const> every() { return rank_table::registry().every(); }

span<const Path* const> available() { return rank_table::registry().available(); }

const Path& chosen() { return rank_table::registry().chosen(); }

void choose_for_tests(const Path& path) { rank_table::registry().choose(path); }

} // namespace zelk::rank
