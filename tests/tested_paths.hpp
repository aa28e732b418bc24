// tested_paths.hpp - the fast paths of a family as the tests run them: each one natively where
// this processor has what it needs, and each emulated copy (tests/emulated/, where configuring
// found SIMDe), named <path>_emulated. A path that runs neither way is listed natively all the
// same, for its tests to skip by name. Used by the tables that run every path
// (tests/fast_path_test.cpp, tests/reader_test.cpp, tests/count_test.cpp, tests/decimal_test.cpp,
// tests/sweep_test.cpp).
#pragma once

#include "compat.hpp"
#include "count/rank_paths.hpp"
#include "io/format_paths.hpp"
#include "read/paths.hpp"
#if defined(ZELK_EMULATED_PATHS)
#include "emulated/emulated_paths.hpp"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace zelk::testing {

// Why a build has no emulated copies.
inline constexpr const char* kNoCopies =
    "this build has no emulated copies (they are built natively on x86, where configuring finds SIMDe)";

template <class Path>
struct TestedPath {
    const Path* path;
    bool emulated;
    // Emulated, or native on a processor that has what the path needs.
    bool runs;

    std::string name() const { return std::string{path->name} + (emulated ? "_emulated" : ""); }

    // Why it does not run here.
    std::string lacking() const
    {
        return "this processor lacks the " + std::string{path->name} + " path, and " + kNoCopies;
    }

    friend void PrintTo(const TestedPath& tested, std::ostream* out) { *out << tested.name(); }
};

// A family's paths in the order of its table (`every`, of which `available` are native here),
// each followed by its emulated copy, if it has one among `emulated`.
template <class Path>
std::vector<TestedPath<Path>> tested_paths(span<const Path* const> every, span<const Path* const> available,
                                           span<const Path* const> emulated)
{
    std::vector<TestedPath<Path>> list;
    for (const Path* path : every) {
        const bool native = std::find(available.begin(), available.end(), path) != available.end();
        const auto copy =
            std::find_if(emulated.begin(), emulated.end(), [&](const Path* other) { return other->name == path->name; });
        if (native || copy == emulated.end())
            list.push_back({path, false, native});
        if (copy != emulated.end())
            list.push_back({*copy, true, true});
    }
    return list;
}

// Those of them that run here.
template <class Path>
std::vector<TestedPath<Path>> running(std::vector<TestedPath<Path>> list)
{
    list.erase(std::remove_if(list.begin(), list.end(), [](const TestedPath<Path>& tested) { return !tested.runs; }),
               list.end());
    return list;
}

inline std::vector<TestedPath<scan::Path>> tested_reader_paths()
{
#if defined(ZELK_EMULATED_PATHS)
    const span<const scan::Path* const> emulated = zelk::emulated::reader_paths();
#else
    const span<const scan::Path* const> emulated;
#endif
    return tested_paths(scan::every(), scan::available(), emulated);
}

inline std::vector<TestedPath<rank::Path>> tested_rank_paths()
{
#if defined(ZELK_EMULATED_PATHS)
    const span<const rank::Path* const> emulated = zelk::emulated::rank_paths();
#else
    const span<const rank::Path* const> emulated;
#endif
    return tested_paths(rank::every(), rank::available(), emulated);
}

inline std::vector<TestedPath<format::Path>> tested_format_paths()
{
#if defined(ZELK_EMULATED_PATHS)
    const span<const format::Path* const> emulated = zelk::emulated::format_paths();
#else
    const span<const format::Path* const> emulated;
#endif
    return tested_paths(format::every(), format::available(), emulated);
}

template <class Path>
std::string tested_path_name(const ::testing::TestParamInfo<TestedPath<Path>>& info)
{
    return info.param.name();
}

} // namespace zelk::testing
