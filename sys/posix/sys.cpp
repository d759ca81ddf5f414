// SPDX-License-Identifier: MIT
// The seam on a POSIX system: files, memory, error texts and the process.
#include "sys/sys.h"
#include "sys/posix/ask.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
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

namespace {

// What fstat said of a descriptor, kept so that a run asks it once: of
// standard input (whose file does not change while the program runs), of
// the file last opened for reading, and of the new file just opened.
struct known {
	int fd = -1;
	struct stat st;
};
known stdin_, reading, writing;

const struct stat *look(known &k, int fd)
{
	if (k.fd != fd) {
		if (fstat(fd, &k.st) != 0)
			return nullptr;
		k.fd = fd;
	}
	return &k.st;
}

} // namespace

int sys_open(const char *name, bool rd)
{
	// A terminal named as a file must not become the controlling terminal
	// of a process that has none.
	int fd = rd ? open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY)
	            : open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
	if (fd < 0 || !rd)
		return fd;
	// Linux opens a directory for reading and fails only at the read.
	reading.fd = -1;
	const struct stat *st = look(reading, fd);
	if (st && S_ISDIR(st->st_mode)) {
		sys_close(fd);
		errno = EISDIR;
		return -1;
	}
	// Standard input named as the file (/dev/stdin, /proc/self/fd/0): Linux
	// opens a regular file again at its start, before the answers that were
	// read from it. The text is what follows them.
	const struct stat *in = st && S_ISREG(st->st_mode) ? look(stdin_, 0) : nullptr;
	if (in && in->st_dev == st->st_dev && in->st_ino == st->st_ino) {
		off_t at = lseek(0, 0, SEEK_CUR);
		if (at > 0 && lseek(fd, at, SEEK_SET) < 0) {
			int e = errno;
			sys_close(fd);
			errno = e;
			return -1;
		}
	}
	return fd;
}

bool sys_same_open(int in, int out)
{
	writing.fd = -1;
	const struct stat *a = look(reading, in), *b = look(writing, out);
	return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

int sys_empty(int fd)
{
	const struct stat *st = look(writing, fd);
	if (!st)
		return -1;
	// A file just created, or found empty, has nothing to empty.
	return S_ISREG(st->st_mode) && st->st_size > 0 ? ftruncate(fd, 0) : 0;
}

size_t sys_size(int fd)
{
	return reading.fd == fd && S_ISREG(reading.st.st_mode) ? (size_t)reading.st.st_size : 0;
}

bool sys_file(int fd)
{
	known once;
	const struct stat *st = look(fd == 0 ? stdin_ : once, fd);
	return st && S_ISREG(st->st_mode);
}

int sys_back(int fd, size_t n)
{
	return lseek(fd, -(off_t)n, SEEK_CUR) < 0 ? -1 : 0;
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
	// The number may be given to another file next.
	if (reading.fd == fd)
		reading.fd = -1;
	if (writing.fd == fd)
		writing.fd = -1;
	return close(fd);
}

bool sys_same(const char *name, int fd)
{
	struct stat a;
	const struct stat *b;
	if (stat(name, &a) != 0 || !(b = look(reading, fd)))
		return false;
	return a.st_dev == b->st_dev && a.st_ino == b->st_ino;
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
	// descriptor, which is this one. One poll asks after all three.
	static const char null[] = "/dev/null";
	struct pollfd p[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
	if (poll(p, 3, 0) > 0)
		for (int fd = 0; fd <= 2; fd++)
			if ((p[fd].revents & POLLNVAL) && open(null, O_RDWR | O_NOCTTY) != fd)
				return null;
	// A closed pipe on standard output must not kill the conversion: the
	// write then fails with EPIPE, which the echo ignores. A file-size
	// limit must not kill it either: the write past it fails with EFBIG,
	// which is reported. Blocked, the two signals are never delivered; one
	// call blocks both.
	sigset_t s;
	sigemptyset(&s);
	sigaddset(&s, SIGPIPE);
	sigaddset(&s, SIGXFSZ);
	sigprocmask(SIG_BLOCK, &s, nullptr);
	return nullptr;
}

namespace {

// Whether the line before ended in a CR: an LF right after it is the same
// line end, as a terminal may send CR LF.
bool aftercr;

// One byte typed at a terminal in raw mode: a read that returns nothing
// (VMIN 0) is waited on, and only a hung-up terminal ends the input.
long rawbyte(unsigned char *b)
{
	for (;;) {
		long n = sys_read(0, b, 1);
		if (n != 0)
			return n;
		struct pollfd p = {0, POLLIN, 0};
		if (poll(&p, 1, -1) < 0 && errno != EINTR)
			return -1;
		if (p.revents & (POLLHUP | POLLERR | POLLNVAL) && !(p.revents & POLLIN))
			return 0;
	}
}

} // namespace

int sys_ask_raw(char *buf, size_t cap, size_t *len)
{
	*len = 0;
	struct termios t;
	if (tcgetattr(0, &t) != 0 || (t.c_lflag & ICANON))
		return -2;
	// Enter sends a CR where the terminal does not turn it into an LF: at
	// a terminal a CR ends the answer, where the DOS rules would drop it.
	bool begun = false;
	for (;;) {
		unsigned char b;
		long n = rawbyte(&b);
		if (n < 0)
			return -1;
		if (n == 0)
			return begun ? 1 : 0;
		if (b == '\n' && aftercr && !begun) {
			aftercr = false;
			continue;
		}
		aftercr = b == '\r';
		if (b == '\r' || b == '\n')
			return 1;
		begun = true;
		// The rest of a line longer than any name is read and dropped.
		if (*len < cap)
			buf[(*len)++] = (char)b;
	}
}

#ifndef PEREKOD_LINE_EDITING
// Without a line editor the terminal's own line discipline edits the line,
// and the answer is read from the stream like any other; a raw terminal is
// read here.
int sys_ask(int fd, char *buf, size_t cap, size_t *len)
{
	*len = 0;
	if (fd != 0 || !isatty(0))
		return -2;
	return sys_ask_raw(buf, cap, len);
}
#endif
