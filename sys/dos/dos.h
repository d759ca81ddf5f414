// SPDX-License-Identifier: MIT
// What the DOS seam's parts call of each other: the files (sys.cpp), the
// same-file probe (probe.cpp) and the console (console.cpp).
#pragma once

#include <cstddef>

#include "sys/sys.h"

// Writes up to n bytes to the handle fd: as sys_write, a count, or -1 with
// errno set (ENOSPC where DOS wrote less, as it tells a full disk).
long doswrite(int fd, const void *buf, size_t n);

// Reads up to n bytes of the console's line into buf, a whole line being
// read from DOS when the last one is used up: as sys_read, a count, or -1
// with errno set (EINTR where the line held a Ctrl-C).
long conread(void *buf, size_t n);

// Whether f is a device, which holds no text to lose.
inline bool device(const sys_fd &f)
{
	return f.kind == sys_console || f.kind == sys_chardev;
}

// Whether out, just opened for writing and not created, is the file in
// reads (see probe.cpp): 1 if so, 0 if not, -1 with errno set where a step
// failed. Either way both files are as they were, their first bytes too.
int probe(const sys_fd &in, const sys_fd &out);
