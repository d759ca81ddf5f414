// SPDX-License-Identifier: MIT
// The dialogue's helpers: reporting a failure, and the options.
#pragma once

#include <cstddef>

#include "stream/stream.h"

// Writes "name: text" and a line end to derr, the n bytes of name as the
// user gave them: at a terminal as typed, in the terminal's own encoding;
// to a file or a pipe as such a reader expects a name (see term_nameout).
void report(const char *name, size_t n, const char *text);

// --help or --version among the arguments: shows the usage or the version on
// standard output and returns the exit status (0, or 3 when the write
// failed). Returns -1 when there is neither; other arguments mean nothing.
int options(int argc, char **argv);
