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

// Turns the new file f, an existing file of name's that sys_create opened
// in place and probed, into one written aside (see aside.cpp): a new file
// of its own in name's folder, PEREKnnn.TMP (INT 21h 5Bh, which makes only
// a name that is free), its number in f->tag, put in place by sys_place.
// Where no file can be made there (a full root folder, say), f stays in
// place, emptied. Returns 0, or -1 with errno set where f could not be had
// again.
int dosaside(const char *name, sys_fd *f);
