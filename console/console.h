// SPDX-License-Identifier: MIT
// The dialogue's helpers: reporting a failure, and the options.
#pragma once

#include <cstddef>

#include "stream/stream.h"

// Writes "name: text" and a line end to derr, the n bytes of name as typed,
// never converted for the terminal (a name typed there is in its own
// encoding).
void report(const char *name, size_t n, const char *text);

// --help or --version among the arguments: shows the usage or the version on
// standard output and returns the exit status (0, or 3 when the write
// failed). Returns -1 when there is neither; other arguments mean nothing.
int options(int argc, char **argv);
