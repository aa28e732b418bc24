// format_sse41.cpp - the SSE4.1 count lines' formatter (src/io/format_sse41.cpp) with its
// intrinsics emulated: zelk::emulated::format::sse41 (see copy.hpp).
#include "emulated/copy.hpp"

#include "io/format_sse41.cpp"
