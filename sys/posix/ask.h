// SPDX-License-Identifier: MIT
// What the POSIX terminal's files share: the texts handed down at the
// start, the gate's form of a name's byte, and the answer read without the
// line editor.
#pragma once

#include <cstddef>

#include "sys/term.h"

// The texts term_start was given.
extern term_texts texts;

// The form in which byte b of a name reaches the screen, as term_typed
// sends it (display.cpp): out gets 4 bytes, of which the length returned
// counts.
size_t nameform(unsigned char b, char out[4]);

// Whether an answer on fd is typed at a terminal: standard input, a
// terminal. Answers from a pipe or a file are read exactly as they come,
// by the stream.
bool typed(int fd);

// Whether the terminal on fd has hung up: the other side is gone (the
// master of a pty closed, the line dropped), and nothing more can be
// typed. A read there fails with EIO or, at VMIN 0, returns nothing at
// once, again and again; either is the end of the input.
bool hungup(int fd);

// Whether the n bytes of a typed line, its line end taken off, are one
// answer as the screen shows it: a line end quoted into it (Ctrl-V Ctrl-J,
// Ctrl-V Ctrl-M) is drawn as ^J or ^M, or breaks the screen's line, and
// what follows a Ctrl-Z the DOS rules would drop unseen. Such an answer is
// refused (EINVAL); a Ctrl-Z at the end of the line ends the input there.
bool oneline(const char *s, size_t n);

// guard.cpp, for the line editor: signals that end the program, armed
// once, set the terminal back to its modes as guardfrom found them, until
// guardoff.
void guardsignals();
void guardfrom();
void guardoff();

// An answer read from a terminal on standard input without the line editor
// (standard output redirected, a locale that is not UTF-8, or no editor to
// be had), as term_ask. A terminal that edits lines itself is read a line
// at a time, whole, so that nothing typed is left for the next program; a
// raw one, a byte at a time, to the CR that Enter sends.
int askraw(char *buf, size_t cap, size_t *len);
