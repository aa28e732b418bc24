// io/format_paths.cpp - which of the count lines' formatters this processor runs.
//
// Cost: a few cpuid queries, once. Tested: tests/decimal_test.cpp (every path
// listed here against std::to_chars).
#include "io/format_paths.hpp"
#include "compat.hpp"

#include <vector>

namespace zelk::format {

span<const Path* const> available()
{
    static const std::vector<const Path*> paths = [] {
        std::vector<const Path*> list;
#if defined(__x86_64__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3"))
            list.push_back(&sse41);
#endif
        list.push_back(&portable);
        return list;
    }();
    return paths;
}

namespace format_choosing {
namespace {

const Path*& format_choice()
{
    static const Path* path = available().front();
    return path;
}

} // namespace
} // namespace format_choosing

const Path& chosen() { return *format_choosing::format_choice(); }

void choose(const Path& path) { format_choosing::format_choice() = &path; }

} // namespace zelk::format
