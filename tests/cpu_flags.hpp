// cpu_flags.hpp - the processor's feature flags as Linux tells them (/proc/cpuinfo, also under
// Wine through drive Z:), for the tests that check a fast path is chosen where the processor has
// what it needs: the needs each path declares (cpu/features.hpp), looked up by Linux's names.
// Cost: one read of /proc/cpuinfo. Used by tests/reader_path_test.cpp and
// tests/fast_path_test.cpp.
#pragma once

#include "compat.hpp"
#include "cpu/features.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zelk::testing {

class CpuFlags {
public:
    // None where there is no /proc/cpuinfo to read (another system, or a sandbox without /proc).
    static std::optional<CpuFlags> read()
    {
#if defined(_WIN32)
        std::ifstream cpuinfo{"Z:/proc/cpuinfo"};
#else
        std::ifstream cpuinfo{"/proc/cpuinfo"};
#endif
        std::string line;
        while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
        }
        if (line.empty())
            return std::nullopt;
        std::istringstream words{line};
        return CpuFlags{{std::istream_iterator<std::string>{words}, {}}};
    }

    bool has(const char* flag) const { return std::find(flags_.begin(), flags_.end(), flag) != flags_.end(); }

    // Whether Linux reports every feature of the set.
    bool has_all(cpu::Features needs) const
    {
        for (std::size_t i = 0; i < std::size(cpu::kFeatureNames); ++i) {
            const auto feature = static_cast<cpu::Feature>(i);
            if (needs.has(feature) && !has(linux_name(feature)))
                return false;
        }
        return true;
    }

    // The first of a family's paths, fastest first, whose needs Linux reports: the one that must
    // be chosen.
    template <class Path>
    const Path* fastest(span<const Path* const> every) const
    {
        const auto found = std::find_if(every.begin(), every.end(), [&](const Path* path) { return has_all(path->needs); });
        return found == every.end() ? nullptr : *found;
    }

private:
    explicit CpuFlags(std::vector<std::string> flags) : flags_{std::move(flags)} {}

    // Linux's name of each feature (three of them it spells otherwise than the compilers).
    static const char* linux_name(cpu::Feature feature)
    {
        switch (feature) {
        case cpu::Feature::sse2: return "sse2";
        case cpu::Feature::ssse3: return "ssse3";
        case cpu::Feature::sse41: return "sse4_1";
        case cpu::Feature::popcnt: return "popcnt";
        case cpu::Feature::bmi: return "bmi1";
        case cpu::Feature::bmi2: return "bmi2";
        case cpu::Feature::avx2: return "avx2";
        case cpu::Feature::avx512f: return "avx512f";
        case cpu::Feature::avx512dq: return "avx512dq";
        case cpu::Feature::avx512bw: return "avx512bw";
        case cpu::Feature::avx512vl: return "avx512vl";
        case cpu::Feature::avx512vbmi: return "avx512vbmi";
        case cpu::Feature::avx512vbmi2: return "avx512_vbmi2";
        }
        return "";
    }

    std::vector<std::string> flags_;
};

} // namespace zelk::testing
