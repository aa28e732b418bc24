// bench_values.hpp - values shared by the microbenchmarks.
#pragma once

#include <cstdint>

namespace zelk::bench {

// The value below 2^63 with the most divisors: 161280.
constexpr std::uint64_t kHcn = 9200527969062830400U;

} // namespace zelk::bench
