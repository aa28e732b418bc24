// read_sse2.cpp - the SSE2 reader path (src/read/path_sse2.cpp) with its intrinsics emulated:
// zelk::emulated::scan::sse2 (see copy.hpp).
#include "emulated/copy.hpp"

#include "read/path_sse2.cpp"
