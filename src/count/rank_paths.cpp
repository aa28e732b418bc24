// rank_paths.cpp - which of the sorted ranks' paths this processor runs.
//
// Cost: a few cpuid queries, once. Tested: tests/count_test.cpp (every path
// listed here against a brute-force count).
#include "count/rank_paths.hpp"
#include "compat.hpp"

#include <vector>

namespace zelk::rank {

span<const Path* const> available()
{
    static const std::vector<const Path*> paths = [] {
        std::vector<const Path*> list;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("popcnt"))
            list.push_back(&avx512);
#endif
        list.push_back(&portable);
        return list;
    }();
    return paths;
}

namespace rank_choosing {
namespace {

const Path*& rank_choice()
{
    static const Path* path = available().front();
    return path;
}

} // namespace
} // namespace rank_choosing

const Path& chosen() { return *rank_choosing::rank_choice(); }

void choose(const Path& path) { rank_choosing::rank_choice() = &path; }

} // namespace zelk::rank
