// io/format_paths.cpp - the count lines' formatters, fastest first, and which of them this
// processor runs.
//
// Cost: a few cpuid queries, once. Tested: tests/decimal_test.cpp (every path
// listed here against std::to_chars, and the choice).
#include "io/format_paths.hpp"
#include "compat.hpp"
#include "cpu/path_registry.hpp"

#include <array>

namespace zelk::format {
namespace format_table {
namespace {

auto& registry()
{
    static cpu::PathRegistry paths{std::array{
#if defined(__x86_64__)
        &sse41,
#endif
        &portable}};
    return paths;
}

} // namespace
} // namespace format_table

span<const Path* const> every() { return format_table::registry().every(); }

span<const Path* const> available() { return format_table::registry().available(); }

const Path& chosen() { return format_table::registry().chosen(); }

void choose_for_tests(const Path& path) { format_table::registry().choose(path); }

} // namespace zelk::format
