// What the text-stream layer needs of the system. One file per system
// implements it; the rest of the layer is the same everywhere.
#pragma once

#include <cstddef>

// Opens name for reading (refusing a directory with EISDIR) or for writing
// (emptying or creating it). Returns a descriptor, or -1 with errno set.
int sys_open(const char *name, bool rd);

// As read(2) and write(2), retried on EINTR: a count, or -1 with errno set.
long sys_read(int fd, void *buf, size_t n);
long sys_write(int fd, const void *buf, size_t n);

// Returns 0, or -1 with errno set.
int sys_close(int fd);

// Whether name designates the file open on fd.
bool sys_same(const char *name, int fd);

// Whether fd is a terminal.
bool sys_tty(int fd);

// Writes n bytes of code page 866 to the terminal on fd, shown as the DOS
// console shows them (on a UTF-8 terminal, converted to UTF-8). Returns how
// many of the n bytes it took, as sys_write, or -1 with errno set.
long sys_show(int fd, const void *buf, size_t n);

// On POSIX, the most sys_show writes at once: the size of its conversion
// buffer, on whose edges the tests put characters of every length.
constexpr size_t sys_show_piece = 1 << 16;

// Prepares the standard descriptors and the process for the layer.
void sys_start();
