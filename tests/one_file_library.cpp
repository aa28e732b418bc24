// one_file_library.cpp - the one source file (the top-level zelk-80.cpp) as a
// library for tests: its main renamed, so that a test's own main can call the
// code it holds, under the same names as the CMake build's.
//
// Tested: it is what tests/reader_path_test.cpp is linked with for its
// one-file build (tests/CMakeLists.txt).
#define main zelk_80_one_file_main
#include "zelk-80.cpp"
#undef main
