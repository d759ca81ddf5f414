// SPDX-License-Identifier: MIT
// The seam on a POSIX system: files, memory, error texts and the process.
#include "sys/sys.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

const char *sys_errtext(int e)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
	// The table's own English text, whatever the locale; null outside it.
	const char *s = strerrordesc_np(e);
	return s ? s : "Unknown error";
#else
	return strerror(e);
#endif
}

int sys_open(const char *name, bool rd)
{
	// A terminal named as a file must not become the controlling terminal
	// of a process that has none.
	int fd = rd ? open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY)
	            : open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
	if (fd < 0 || !rd)
		return fd;
	// Linux opens a directory for reading and fails only at the read.
	struct stat st, in;
	if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
		close(fd);
		errno = EISDIR;
		return -1;
	}
	// Standard input named as the file (/dev/stdin, /proc/self/fd/0): Linux
	// opens a regular file again at its start, before the answers that were
	// read from it. The text is what follows them.
	if (S_ISREG(st.st_mode) && fstat(0, &in) == 0 && in.st_dev == st.st_dev &&
	    in.st_ino == st.st_ino) {
		off_t at = lseek(0, 0, SEEK_CUR);
		if (at > 0 && lseek(fd, at, SEEK_SET) < 0) {
			int e = errno;
			close(fd);
			errno = e;
			return -1;
		}
	}
	return fd;
}

bool sys_same_open(int in, int out)
{
	struct stat a, b;
	return fstat(in, &a) == 0 && fstat(out, &b) == 0 && a.st_dev == b.st_dev &&
	       a.st_ino == b.st_ino;
}

int sys_empty(int fd)
{
	struct stat st;
	if (fstat(fd, &st) != 0)
		return -1;
	return S_ISREG(st.st_mode) ? ftruncate(fd, 0) : 0;
}

long sys_read(int fd, void *buf, size_t n)
{
	ssize_t r;
	do
		r = read(fd, buf, n);
	while (r < 0 && errno == EINTR);
	return r;
}

long sys_write(int fd, const void *buf, size_t n)
{
	for (;;) {
		ssize_t r = write(fd, buf, n);
		if (r >= 0)
			return r;
		if (errno == EINTR)
			continue;
		if (errno != EAGAIN)
			return -1;
		// A pipe or terminal that another program left non-blocking is
		// full for now, not failed: wait until it has room.
		struct pollfd p = {fd, POLLOUT, 0};
		if (poll(&p, 1, -1) < 0 && errno != EINTR)
			return -1;
	}
}

int sys_close(int fd)
{
	return close(fd);
}

bool sys_same(const char *name, int fd)
{
	struct stat a, b;
	if (stat(name, &a) != 0 || fstat(fd, &b) != 0)
		return false;
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void *sys_alloc(size_t n)
{
	void *p = nullptr;
	if (posix_memalign(&p, 4096, n ? n : 1) != 0) {
		errno = ENOMEM;
		return nullptr;
	}
	return p;
}

void sys_free(void *p)
{
	free(p);
}

size_t sys_nameout(const char *in, size_t n, char *out, size_t cap, size_t *used)
{
	// A name is written as it was given.
	size_t k = n < cap ? n : cap;
	memcpy(out, in, k);
	*used = k;
	return k;
}

bool sys_tty(int fd)
{
	return isatty(fd);
}

const char *sys_start()
{
	// A standard descriptor left closed would be taken by the next file
	// opened, and the dialogue or a report written into the user's file:
	// each closed one is held by the null device instead, so a closed
	// standard input reads as an empty one. open gives the lowest free
	// descriptor, which is this one.
	static const char null[] = "/dev/null";
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open(null, O_RDWR | O_NOCTTY) != fd)
			return null;
	// A closed pipe on standard output must not kill the conversion: the
	// write then fails with EPIPE, which the echo ignores. A file-size
	// limit must not kill it either: the write past it fails with EFBIG,
	// which is reported.
	signal(SIGPIPE, SIG_IGN);
	signal(SIGXFSZ, SIG_IGN);
	return nullptr;
}

#ifndef PEREKOD_LINE_EDITING
// Without a line editor the terminal's own line discipline edits the line,
// and the answer is read from the stream like any other.
int sys_ask(int, char *, size_t, size_t *len)
{
	*len = 0;
	return -2;
}
#endif
