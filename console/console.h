// The dialogue's helpers: reading an answer and reporting a failure.
#pragma once

#include <cstddef>
#include <string>

#include "dos/stream.h"

// Reads one answer line from f into s, without its line end. Returns false
// when f ends before the answer's first character. Keeps at most `limit`
// bytes of a longer line and skips the rest, so memory stays bounded.
bool readanswer(dfile *f, std::string &s, size_t limit);

// The platform's text for errno e; "Unknown error" outside its table.
const char *errtext(int e);

// Writes "name: text" and a line end to derr; the name as typed, never
// converted for the terminal (a name typed there is in its own encoding).
void report(const std::string &name, const char *text);

// --help or --version among the arguments: shows the usage or the version on
// standard output and returns the exit status (0, or 3 when the write
// failed). Returns -1 when there is neither; other arguments mean nothing.
int options(int argc, char **argv);
