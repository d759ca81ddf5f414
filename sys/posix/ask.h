// SPDX-License-Identifier: MIT
// Between the POSIX seam and its line editor.
#pragma once

#include <cstddef>

// An answer read from a terminal on standard input that is in raw mode
// (no line editor: standard output redirected, or none to be had), as
// sys_ask; -2 when the terminal edits lines itself, for the stream to read.
int sys_ask_raw(char *buf, size_t cap, size_t *len);
