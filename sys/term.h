// SPDX-License-Identifier: MIT
// The terminal's seam: the screen, the keys and the line editor, for the
// layer that talks to a person (console/). Each system implements it in its
// own folder beside its file seam (sys.h). The texts it shows of its own are
// handed down to it, in code page 866, with the program's other messages.
#pragma once

#include <cstddef>

// The texts the terminal side shows, in code page 866.
struct term_texts {
	const char *askall;  // before a list of names longer than the screen:
	                     // a printf format with one %zu, the number of names
	const char *anykey;  // before a console window of the program's own
	                     // closes (Windows)
};

// Prepares the terminal: call once, after sys_start and before anything is
// shown. On Windows the console's output is switched to code page 866
// while the program runs.
void term_start(const term_texts &t);

// Writes n bytes of code page 866 to the terminal on fd, shown as the DOS
// console shows them (in the locale's code set, the control bytes that a DOS
// console draws as its glyphs). Returns how many of the n bytes it took, or
// -1 with errno set.
long term_show(int fd, const void *buf, size_t n);

// On POSIX, the most term_show converts at once: the size of its buffer, on
// whose edges the tests put characters of every length.
constexpr size_t term_piece = 1 << 16;

// Writes n bytes of a name the user typed at the terminal on fd back to it,
// as typed (in the terminal's own encoding, not converted for display).
// Returns how many it took, or -1 with errno set.
long term_typed(int fd, const void *buf, size_t n);

// A name as the user gave it (an answer), written to a file or a pipe: the
// bytes of in[0, n) in code page 866, as everything else there is, at most
// cap of them into out, with '?' for a letter that code page lacks. On
// Windows a name typed on the console is kept in UTF-8; on POSIX a name is
// in the locale's code set (UTF-8 for C and POSIX); one from a pipe or a
// file on Windows, and every name on DOS, is code page 866 already, and
// copied. Sets *used to how many bytes of in were taken (whole letters
// only, at least one while cap is 4 or more) and returns how many it wrote.
size_t term_nameout(const char *in, size_t n, char *out, size_t cap, size_t *used);

// The program's own texts that are no part of the DOS dialogue (--help,
// --version), written to a file or a pipe: the code page 866 bytes of
// in[0, n) as a reader on this system expects them, at most cap of them
// into out, as term_nameout counts. On POSIX in the locale's code set
// (UTF-8 for C and POSIX, as the screen), with '?' for a letter it lacks;
// on Windows and DOS in code page 866, copied.
size_t term_own(const char *in, size_t n, char *out, size_t cap, size_t *used);

// Reads one answer from fd when fd is an interactive console that the
// system reads in its own way (a line editor at a terminal, the console's
// wide input on Windows). Keeps at most cap bytes of the line, without its
// line end, in buf and sets *len; the rest of a longer line is read and
// dropped. Returns 1 for an answer, 0 when the input ends before the answer
// begins, -1 with errno set when the read fails, and -2 when fd is no such
// console: the answer is then read from the stream. The question has
// already been written and flushed when it is called.
int term_ask(int fd, char *buf, size_t cap, size_t *len);
