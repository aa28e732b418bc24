// cpu/path_registry.hpp - a family of fast paths: the ones this build has, the ones this
// processor runs, and the one in use.
//
// A family (the reader's paths, the sorted ranks' look-ups, ...) lists its paths once, fastest
// first and the portable one, which needs nothing, last; each path carries its needs
// (cpu/features.hpp). The registry keeps those the processor supports, in the same order, and
// uses the first of them until a test or benchmark chooses another. A family holds one registry
// in a function-local static and forwards every(), available(), chosen() and choose_for_tests()
// to it (see read/paths.cpp).
//
// Cost: one pass over the family's few paths, at its first use; no allocation. Tested: each
// family's tests (read/paths.hpp, count/rank_paths.hpp).
#pragma once

#include "compat.hpp"
#include "cpu/features.hpp"

#include <array>
#include <cstddef>

namespace zelk::cpu {

template <class Path, std::size_t N>
class PathRegistry {
public:
    explicit PathRegistry(const std::array<const Path*, N>& every) : every_{every}
    {
        for (const Path* path : every_) {
            if (supported().covers(path->needs))
                available_[count_++] = path;
        }
        chosen_ = available_[0];
    }

    // Every path of the family in this build, fastest first.
    span<const Path* const> every() const { return every_; }
    // Those this processor supports, fastest first; the portable one is last.
    span<const Path* const> available() const { return {available_.data(), count_}; }
    const Path& chosen() const { return *chosen_; }
    void choose(const Path& path) { chosen_ = &path; }

private:
    std::array<const Path*, N> every_;
    std::array<const Path*, N> available_{};
    std::size_t count_ = 0;
    const Path* chosen_ = nullptr;
};

} // namespace zelk::cpu
