# Cross build for 64-bit ARM Linux (Debian: g++-aarch64-linux-gnu; tests under qemu-user-static):
#   cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake
set(ZELK_CROSS_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
