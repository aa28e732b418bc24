// read_avx512.cpp - the AVX-512 reader path (src/read/path_avx512.cpp) with its intrinsics emulated:
// zelk::emulated::scan::avx512 (see copy.hpp).
#include "emulated/copy.hpp"

#include "read/path_avx512.cpp"
