// SPDX-License-Identifier: MIT
// What the POSIX terminal's files share: the texts handed down at the
// start, and the answer read without the line editor.
#pragma once

#include <cstddef>

#include "sys/term.h"

// The texts term_start was given.
extern term_texts texts;

// Whether an answer on fd is typed at a terminal: standard input, a
// terminal. Answers from a pipe or a file are read exactly as they come,
// by the stream.
bool typed(int fd);

// An answer read from a terminal on standard input that is in raw mode
// (no line editor: standard output redirected, or none to be had), as
// term_ask; -2 when the terminal edits lines itself, for the stream to read.
int askraw(char *buf, size_t cap, size_t *len);
