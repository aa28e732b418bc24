// emulated_paths.hpp - the tests' copies of the x86 paths, their intrinsics emulated by SIMDe:
// the same sources as the program's paths, compiled a second time for no instruction set of
// their own (tests/emulated/*.cpp), so that every path's logic runs on every x86 processor.
// In zelk::emulated, beside the program's own; built where configuring found SIMDe
// (ZELK_EMULATED_PATHS), never into zelk-80 or the one file.
//
// Cost: each emulated intrinsic is a loop over its lanes: the copies are 1 to 6 times slower than
// the paths (the SSE2 one least, as the compiler makes SSE2 of SIMDe's loops again). Tested: tests/fast_path_test.cpp (that each copy is its own code, and what it
// decides by itself), and every table that runs every path (tests/tested_paths.hpp).
#pragma once

#include "compat.hpp"
#include "count/rank_paths.hpp"
#include "io/decimal.hpp"
#include "io/format_paths.hpp"
#include "read/paths.hpp"

namespace zelk::emulated {

namespace scan {
extern const zelk::scan::Path sse2;
extern const zelk::scan::Path avx2;
extern const zelk::scan::Path avx512;
} // namespace scan

namespace rank {
extern const zelk::rank::Path avx512;
} // namespace rank

namespace format {
extern const zelk::format::Path sse41;
} // namespace format

// Each family's copies, in the order of its table.
span<const zelk::scan::Path* const> reader_paths();
span<const zelk::rank::Path* const> rank_paths();
span<const zelk::format::Path* const> format_paths();

} // namespace zelk::emulated
