# Shared by the Linux cross toolchain files; ZELK_CROSS_ARCH names the target (aarch64 or s390x),
# whose Debian cross compiler is ${ZELK_CROSS_ARCH}-linux-gnu-g++.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${ZELK_CROSS_ARCH})

set(CMAKE_C_COMPILER ${ZELK_CROSS_ARCH}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${ZELK_CROSS_ARCH}-linux-gnu-g++)

# Only the target's own headers and libraries; the host's GoogleTest must not be found, so the
# tests build it from Debian's sources (/usr/src/googletest), as the Windows builds do.
set(CMAKE_FIND_ROOT_PATH /usr/${ZELK_CROSS_ARCH}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static, so that the programs and the tests need no target libraries at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Where qemu-user is installed, ctest runs the tests through it, and the tests run the
# program through it too (tests/CMakeLists.txt). -DCMAKE_CROSSCOMPILING_EMULATOR=... names
# another emulator, or qemu with arguments ("qemu-aarch64-static;-cpu;max").
find_program(ZELK_QEMU NAMES qemu-${ZELK_CROSS_ARCH}-static qemu-${ZELK_CROSS_ARCH})
if(ZELK_QEMU AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELK_QEMU})
endif()
