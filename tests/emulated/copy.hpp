// copy.hpp - included first by each copy of a path (tests/emulated/*.cpp), before the path's
// own source: what makes that source compile into an emulated copy, in zelk::emulated.
//
// - No target: ZELK_TARGET_FOR (cpu/features.hpp) is defined empty before the program's headers
//   are first included, so that the copy's functions are plain x86-64 code that any processor
//   runs; the intrinsics, through the include path that tests/CMakeLists.txt gives the copies,
//   are SIMDe's (intrinsics/).
// - Its own namespace: every `zelk` of the path's source reads `zelk::emulated`, so that its
//   helpers and its Path object (declared in emulated_paths.hpp, of the program's own type) do
//   not meet the program's in the test executables. The program's headers are included before,
//   and the names they declare are found from zelk::emulated through the using-directives below.
// - No asm: the paths keep some constants in vector registers by an empty asm whose operand
//   names the register kind; an emulated vector has none, and the asm means nothing but speed.
//
// The system headers that the paths include come first too, so that neither macro reaches them.
#define ZELK_TARGET_FOR(needs)

#include "emulated/emulated_paths.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace zelk::emulated::scan {
using namespace zelk::scan;
}
namespace zelk::emulated::rank {
using namespace zelk::rank;
}
namespace zelk::emulated::format {
using namespace zelk::format;
}

// The keyword hidden on purpose, which clang warns of.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define asm(...)
#define zelk zelk::emulated
