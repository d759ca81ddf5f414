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
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

# The line editor is loaded at run time, by its name (libedit.so.2), so
# the build needs only its header, which is the same on every machine:
# pkg-config finds this machine's libedit-dev, and the cross compiler
# searches /usr/include last, after its own headers. No ARM64 libedit is
# needed to build; the one on the ARM64 machine is loaded there.
