// SPDX-License-Identifier: MIT
// What the text-stream layer needs of the system for files: the seam. Each
// system implements it in a folder of its own (posix/, win/, dos/); the
// layers above are the same everywhere. What a person sees and types goes
// through the terminal's own seam (term.h), not through this one.
//
// Every call is told the file it works on: the record its open returned
// (file.h). The seam keeps nothing of one call for the next.
#pragma once

#include <cstddef>

#include "file.h"
#include "sizes.h"

// The system's text for errno e, in English whatever the locale; "Unknown
// error" outside its table.
const char *sys_errtext(int e);

// Memory for the streams: n bytes, aligned to sys_page, or null with errno
// set to ENOMEM. Never throws.
void *sys_alloc(size_t n);
void sys_free(void *p);

// Opens name for reading and fills *f. A folder is refused (EISDIR), and so,
// on Windows and DOS, is a device reached through a file name ("nul.txt",
// NUL.TXT: ENODEV, on DOS EDEVICE). in0 is standard input's record: where
// the system opens standard input's own regular file anew at its start
// (Linux's /dev/stdin), it is moved to where standard input stands, past
// the answers. Never makes a terminal the process's controlling terminal.
// Returns 0, or -1 with errno set.
int sys_open(const char *name, const sys_fd &in0, sys_fd *f);

// Opens name for writing and fills *f: created where it is missing (f->made),
// never emptied (see sys_empty); a device reached through a file name is
// refused as by sys_open. Where in is given (the file being read), f->id
// tells whether the two are one file: sys_sameid(f->id, in->id). On DOS,
// where a file's identity is its full name, which a second drive on one
// folder (SUBST, a network) escapes, the new file is probed as well: its
// first byte changed for a moment and the input read again. Returns 0, or
// -1 with errno set.
int sys_create(const char *name, const sys_fd *in, sys_fd *f);

// Empties the file that sys_create opened, where it is a file that can be
// emptied (a device, a pipe or a terminal is written as it is). Returns 0,
// or -1 with errno set.
int sys_empty(const sys_fd &f);

// As read(2) and write(2), retried where a signal broke them off: a count,
// or -1 with errno set. DOS has no signals: there a line read from the
// console as standard input that holds a Ctrl-C (DOSBox hands it over as a
// key; MS-DOS ends the program itself) is broken off with EINTR, once ^C
// is shown, and a write that DOS cuts short, as it tells a full disk,
// fails with ENOSPC.
long sys_read(const sys_fd &f, void *buf, size_t n);
long sys_write(const sys_fd &f, const void *buf, size_t n);

// Returns 0, or -1 with errno set.
int sys_close(const sys_fd &f);

// Whether name designates the open file f: a first look, by name, before
// the new file is opened; sys_create's identity then decides.
bool sys_same(const char *name, const sys_fd &f);

// Fills *f for the standard descriptor fd, already open: its kind, and, for
// a regular file, its identity. On DOS a disk file's kind is not asked
// (sys_other), here and by sys_open alike: DOS is asked no file's length or
// place, and standard input is read a byte at a time; nor has a handle a
// name to make an identity of. Returns 0, or -1 with errno set.
int sys_look(int fd, sys_fd *f);

// Whether fd is a terminal (on Windows and DOS, the console), asked of it
// alone: the cheapest question, for standard output and standard error.
bool sys_tty(int fd);

// For standard output: sys_terminal or sys_console as sys_tty tells,
// sys_null for the null device where one question tells it too (Linux),
// or else sys_other.
sys_kind sys_outkind(int fd);

// Gives back to the regular file f the last n bytes read from it: its
// offset moves back by n. Returns 0, or -1 with errno set.
int sys_unread(const sys_fd &f, size_t n);

// Prepares the standard descriptors and the process. Returns null, or,
// where a closed standard descriptor could not be held by the null device,
// that device's name with errno set: the program must then open nothing,
// for the descriptor would be taken by the next file opened.
const char *sys_start();
