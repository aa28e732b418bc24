# Cross build for big-endian 64-bit IBM Z Linux (Debian: g++-s390x-linux-gnu; tests under qemu-user-static):
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
set(ZELK_CROSS_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
