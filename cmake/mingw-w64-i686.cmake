# Cross build for 32-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-i686-posix):
#   cmake -S . -B build-windows-i686 --toolchain cmake/mingw-w64-i686.cmake
set(ZELK_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
