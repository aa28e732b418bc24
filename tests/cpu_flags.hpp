// cpu_flags.hpp - the processor's feature flags as Linux tells them (/proc/cpuinfo, also under
// Wine through drive Z:), for the tests that check a fast path is chosen where the processor has
// what it needs. Cost: one read of /proc/cpuinfo. Used by tests/reader_path_test.cpp and
// tests/fast_path_test.cpp.
#pragma once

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

private:
    explicit CpuFlags(std::vector<std::string> flags) : flags_{std::move(flags)} {}

    std::vector<std::string> flags_;
};

} // namespace zelk::testing
