// rank_avx512.cpp - the AVX-512 rank path (src/count/rank_avx512.cpp) with its intrinsics emulated:
// zelk::emulated::rank::avx512 (see copy.hpp).
#include "emulated/copy.hpp"

#include "count/rank_avx512.cpp"
