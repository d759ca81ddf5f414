# SPDX-License-Identifier: MIT
# Cross-builds perekod for ARM64 Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu), its libraries in /usr/aarch64-linux-gnu. Built
# programs run here under qemu-user (package qemu-user), which ctest and
# the test discovery put before each of them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L: the ARM64 loader and libraries, where the cross compiler's own live.
set(emulator qemu-aarch64 -L /usr/aarch64-linux-gnu)
# What an ARM64 Debian machine has and this one lacks (libedit, the C
# library's converters, Google Benchmark), where cmake/arm64-libs.sh took
# the packages apart under PEREKOD_ARM64_LIBS: the programs under qemu-user
# load them from there, and find_package finds Google Benchmark there.
# Without them the tests that need them are skipped, each with the reason.
if(PEREKOD_ARM64_LIBS AND EXISTS "${PEREKOD_ARM64_LIBS}/root/.packages")
  set(r ${PEREKOD_ARM64_LIBS}/root)
  list(APPEND CMAKE_FIND_ROOT_PATH ${r})
  list(APPEND emulator -E LD_LIBRARY_PATH=${r}/usr/lib/aarch64-linux-gnu:${r}/lib/aarch64-linux-gnu
       -E GCONV_PATH=${r}/usr/lib/aarch64-linux-gnu/gconv)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator})

# The line editor is loaded at run time, by its name (libedit.so.2), so
# the build needs only its header, which is the same on every machine:
# pkg-config finds this machine's libedit-dev, and the cross compiler
# searches /usr/include last, after its own headers. No ARM64 libedit is
# needed to build; the one on the ARM64 machine is loaded there.
