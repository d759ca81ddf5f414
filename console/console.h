// SPDX-License-Identifier: MIT
// The dialogue's helpers: reading an answer and reporting a failure.
#pragma once

#include <cstddef>

#include "dos/stream.h"

// Reads one answer line from f into buf, without its line end, and sets
// *len: through the system's own reader where f is an interactive console
// that has one (sys_ask), otherwise from the stream. Keeps at most cap bytes of a longer line and skips the rest, so
// memory stays bounded; buf is not NUL-ended. Returns 1 for an answer, 0
// when f ends before the answer's first character, and -1 when reading
// fails (the reason in derror(f)).
int readanswer(dfile *f, char *buf, size_t cap, size_t *len);

// The platform's text for errno e; "Unknown error" outside its table.
const char *errtext(int e);

// Writes "name: text" and a line end to derr, the n bytes of name as typed,
// never converted for the terminal (a name typed there is in its own
// encoding).
void report(const char *name, size_t n, const char *text);

// --help or --version among the arguments: shows the usage or the version on
// standard output and returns the exit status (0, or 3 when the write
// failed). Returns -1 when there is neither; other arguments mean nothing.
int options(int argc, char **argv);
