// SPDX-License-Identifier: MIT
// What the text-stream layer needs of the system: the seam. Each system
// implements it in a folder of its own (posix/, win/, dos/); the layers
// above are the same everywhere.
#pragma once

#include <cstddef>

#include "sizes.h"

// The system's text for errno e, in English whatever the locale; "Unknown
// error" outside its table.
const char *sys_errtext(int e);

// Memory for the streams: n bytes, page-aligned, or null with errno set to
// ENOMEM. Never throws.
void *sys_alloc(size_t n);
void sys_free(void *p);

// Opens name for reading (refusing a directory with EISDIR) or for writing
// (creating it where it is missing, never emptying it: see sys_empty).
// Neither open makes a terminal the process's controlling terminal. Returns
// a descriptor, or -1 with errno set.
int sys_open(const char *name, bool rd);

// Whether the file open for reading on in and the one just opened for
// writing on out, not yet written to, are one file, however each was named.
bool sys_same_open(int in, int out);

// Empties the file just opened for writing on fd, where it is a file that
// can be emptied (a device, a pipe or a terminal is written as it is).
// Returns 0, or -1 with errno set.
int sys_empty(int fd);

// As read(2) and write(2), retried on EINTR: a count, or -1 with errno set.
long sys_read(int fd, void *buf, size_t n);
long sys_write(int fd, const void *buf, size_t n);

// Returns 0, or -1 with errno set.
int sys_close(int fd);

// Whether name designates the file open on fd: a first look, by name, which
// sys_same_open confirms on the open files.
bool sys_same(const char *name, int fd);

// Whether fd is a terminal.
bool sys_tty(int fd);

// Whether fd is a regular file (on Windows a disk file), whose offset
// sys_back can move back: standard input is then read in blocks, and what
// was read past the answers given back.
bool sys_file(int fd);

// Moves the offset of the file open on fd back by n bytes. Returns 0, or
// -1 with errno set.
int sys_back(int fd, size_t n);

// The length of the regular file just opened for reading on fd, to size its
// buffer by; 0 where it is no such file or its length is not known. Asks
// the system nothing that sys_open did not.
size_t sys_size(int fd);

// Writes n bytes of code page 866 to the terminal on fd, shown as the DOS
// console shows them (on a UTF-8 terminal, converted to UTF-8). Returns how
// many of the n bytes it took, as sys_write, or -1 with errno set.
long sys_show(int fd, const void *buf, size_t n);

// A name as the user gave it (an answer), for a file or a pipe, not a
// terminal: the bytes of in[0, n) as such a reader expects them, at most
// cap of them into out. On Windows a name typed on the console is kept in
// UTF-8, and goes out in code page 866, as everything else there does,
// with '?' for a letter that code page lacks; elsewhere the bytes are
// copied. Sets *used to how many bytes of in were taken (whole letters
// only, at least one while cap is 4 or more) and returns how many it wrote.
size_t sys_nameout(const char *in, size_t n, char *out, size_t cap, size_t *used);

// On POSIX, the most sys_show writes at once: the size of its conversion
// buffer, on whose edges the tests put characters of every length.
constexpr size_t sys_show_piece = 1 << 16;

// Prepares the standard descriptors and the process for the layer. Returns
// null, or, where a closed standard descriptor could not be held by the
// null device, that device's name with errno set: the program must then
// open nothing, for the descriptor would be taken by the next file opened.
const char *sys_start();

// Reads one answer from fd when fd is an interactive console that the
// system reads in its own way (a line editor at a terminal, the console's
// wide input on Windows). Keeps at most cap bytes of the line, without its
// line end, in buf and sets *len; the rest of a longer line is read and
// dropped. Returns 1 for an answer, 0 when the input ends before the answer
// begins, -1 with errno set when the read fails, and -2 when fd is no such
// console: the caller then reads the answer byte by byte. The question has
// already been written and flushed when it is called.
int sys_ask(int fd, char *buf, size_t cap, size_t *len);
