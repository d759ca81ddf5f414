// SPDX-License-Identifier: MIT
// What the POSIX seam's files share: a record filled from fstat.
#pragma once

#include <sys/stat.h>

#include "sys/file.h"

// The kind of file st tells of fd, and the identity it gives. A character
// device is asked whether it is a terminal only where fd is given (not -1).
sys_kind kindof(int fd, const struct stat &st);
sys_id idof(const struct stat &st);

// Fills f's kind, size and identity from what fstat tells of f->fd; a
// character device is asked whether it is a terminal only where asktty.
// Returns 0, or -1 with errno set.
int fill(sys_fd *f, bool asktty = true);

// Closes fd, keeping the errno of the failure that closes it; returns -1.
int drop(int fd);
