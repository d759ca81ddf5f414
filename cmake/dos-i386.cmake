# SPDX-License-Identifier: MIT
# Builds perekod as a DOS .COM program with clang: 32-bit code for a 386 or
# later, run in real mode (-m16), freestanding, over the small runtime in
# sys/dos/ (its own headers in sys/dos/include, no C or C++ library), linked
# by GNU ld (binutils) with sys/dos/dos.ld into one 64 KiB segment.
set(CMAKE_SYSTEM_NAME DOS)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_CXX_COMPILER clang++)
# The compiler cannot link a test program without the runtime.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

get_filename_component(PEREKOD_DOS_DIR "${CMAKE_CURRENT_LIST_DIR}/../sys/dos" ABSOLUTE)
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
-fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-stack-protector \
-nostdinc++ -nostdlibinc -isystem ${PEREKOD_DOS_DIR}/include")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-nostdlib -static -Wno-unused-command-line-argument -fuse-ld=bfd -Wl,--build-id=none -Wl,-T,${PEREKOD_DOS_DIR}/dos.ld")
