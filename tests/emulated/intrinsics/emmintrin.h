// emmintrin.h - stands in for the compiler's own header in the tests' copies of the paths, whose
// intrinsics are SIMDe's (simde_x86.hpp); found first by the include path that
// tests/CMakeLists.txt gives those copies alone.
#pragma once

#include "simde_x86.hpp"
