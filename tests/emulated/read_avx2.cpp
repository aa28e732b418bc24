// read_avx2.cpp - the AVX2 reader path (src/read/path_avx2.cpp) with its intrinsics emulated:
// zelk::emulated::scan::avx2 (see copy.hpp).
#include "emulated/copy.hpp"

#include "read/path_avx2.cpp"
