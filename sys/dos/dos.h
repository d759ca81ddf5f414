// SPDX-License-Identifier: MIT
// What the DOS seam's two sides call of each other: the files (sys.cpp)
// and the console (console.cpp).
#pragma once

#include <cstddef>

// Writes up to n bytes to the handle fd: as sys_write, a count, or -1 with
// errno set (ENOSPC where DOS wrote less, as it tells a full disk).
long doswrite(int fd, const void *buf, size_t n);

// Reads up to n bytes of the console's line into buf, a whole line being
// read from DOS when the last one is used up: as sys_read, a count, or -1
// with errno set (EINTR where the line held a Ctrl-C).
long conread(void *buf, size_t n);
