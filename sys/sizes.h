// SPDX-License-Identifier: MIT
// The system's figures that the layers above size their memory by: part of
// the seam (sys.h), kept apart so that the stream layer can hand them on
// without handing on the seam's calls.
#pragma once

#include <climits>
#include <cstddef>

// The longest answer kept, in bytes: one more than the longest name the
// system opens, so that a longer answer fails to open as "File name too
// long". An answer's buffer holds this many bytes and the ending NUL.
#if defined(_WIN32)
// A name written with the \\?\ prefix may hold 32,767 UTF-16 units, and one
// typed on the console is kept in UTF-8, up to three bytes a unit.
constexpr size_t sys_name_max = 3 * 32767 + 1;
#else
constexpr size_t sys_name_max = PATH_MAX + 1;
#endif

// The streams' buffer size, and the alignment their memory gets. A DOS
// program's code, data, heap and stack share one 64 KiB segment; elsewhere
// large page-aligned buffers keep the number of system calls low.
#if defined(PEREKOD_DOS)
constexpr size_t sys_bufsize = 4096;
constexpr size_t sys_page = 16;
#else
constexpr size_t sys_bufsize = 1 << 17;
constexpr size_t sys_page = 4096;
#endif

// A stream's buffer of up to this many bytes (a small file's, and the new
// file's made from it) is had from the program's own memory, with no call
// to the system; none on DOS, whose heap is the program's own already.
#if defined(PEREKOD_DOS)
constexpr size_t sys_small = 0;
#else
constexpr size_t sys_small = 16384;
#endif
