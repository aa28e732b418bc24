// read/paths.cpp - which of the reader's paths this processor runs.
//
// Cost: a few cpuid queries, once. Tested: tests/reader_test.cpp (every path
// listed here against the portable one).
#include "read/paths.hpp"
#include "compat.hpp"

#include <vector>

namespace zelk::scan {

span<const Path* const> available()
{
    static const std::vector<const Path*> paths = [] {
        std::vector<const Path*> list;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
            __builtin_cpu_supports("bmi"))
            list.push_back(&avx512);
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi"))
            list.push_back(&avx2);
        // Every x86-64 processor has SSE2; a 32-bit one need not.
        if (__builtin_cpu_supports("sse2"))
            list.push_back(&sse2);
#endif
        list.push_back(&portable);
        return list;
    }();
    return paths;
}

namespace path_choosing {
namespace {

const Path*& choice()
{
    static const Path* path = available().front();
    return path;
}

} // namespace
} // namespace path_choosing

const Path& chosen() { return *path_choosing::choice(); }

void choose(const Path& path) { path_choosing::choice() = &path; }

} // namespace zelk::scan
