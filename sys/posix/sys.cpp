// SPDX-License-Identifier: MIT
// The seam on a POSIX system: files, memory, error texts and the process.
#include "sys/sys.h"
#include "sys/posix/record.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

const char *sys_errtext(int e)
{
	if (const char *own = sys_owntext(e))
		return own;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
	// The table's own English text, whatever the locale; null outside it.
	const char *s = strerrordesc_np(e);
	return s ? s : "Unknown error";
#else
	return strerror(e);
#endif
}

sys_kind kindof(int fd, const struct stat &st)
{
	if (S_ISREG(st.st_mode))
		return sys_regular;
	if (S_ISDIR(st.st_mode))
		return sys_dir;
	if (S_ISCHR(st.st_mode)) {
#if defined(__linux__)
		// Told by its number, with no question to the terminal driver.
		if (st.st_rdev == makedev(1, 3))
			return sys_null;
#endif
		return fd >= 0 && isatty(fd) ? sys_terminal : sys_chardev;
	}
	if (S_ISBLK(st.st_mode))
		return sys_blockdev;
	if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
		return sys_fifo;
	return sys_other;
}

sys_id idof(const struct stat &st)
{
	sys_id id{};
	id.known = true;
	id.vol = (unsigned long long)st.st_dev;
	id.file[0] = (unsigned long long)st.st_ino;
	return id;
}

int fill(sys_fd *f, bool asktty)
{
	struct stat st;
	if (fstat(f->fd, &st) != 0)
		return -1;
	f->kind = kindof(asktty ? f->fd : -1, st);
	f->size = f->kind == sys_regular ? (unsigned long long)st.st_size : 0;
	f->id = idof(st);
	return 0;
}

int drop(int fd)
{
	int e = errno;
	close(fd);
	errno = e;
	return -1;
}

int sys_open(const char *name, const sys_fd &in0, sys_fd *f)
{
	// A terminal named as a file must not become the controlling terminal
	// of a process that has none.
	*f = sys_std(open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
	if (f->fd < 0)
		return -1;
	if (fill(f) != 0)
		return drop(f->fd);
	// Linux opens a directory for reading and fails only at the read.
	if (f->kind == sys_dir) {
		errno = EISDIR;
		return drop(f->fd);
	}
	// Standard input named as the file (/dev/stdin, /proc/self/fd/0): Linux
	// opens a regular file again at its start, before the answers that were
	// read from it. The text is what follows them.
	if (f->kind == sys_regular && in0.kind == sys_regular && sys_sameid(in0.id, f->id)) {
		off_t at = lseek(in0.fd, 0, SEEK_CUR);
		if (at > 0 && lseek(f->fd, at, SEEK_SET) < 0)
			return drop(f->fd);
		if (at > 0)
			f->size = (unsigned long long)at < f->size ? f->size - (unsigned long long)at : 0;
	}
	return 0;
}

int sys_look(int fd, sys_fd *f)
{
	// One question: whether a character device is a terminal is sys_tty's,
	// asked only where it matters.
	*f = sys_std(fd);
	return fill(f, false);
}

int sys_unread(const sys_fd &f, size_t n)
{
	return lseek(f.fd, -(off_t)n, SEEK_CUR) < 0 ? -1 : 0;
}

namespace {

// A pipe or terminal that another program left non-blocking has nothing
// to read for now, or no room, which is no failure: waits until fd has
// the events asked for. Returns 0, or -1 with errno set.
int waitfor(int fd, short events)
{
	struct pollfd p = {fd, events, 0};
	return poll(&p, 1, -1) < 0 && errno != EINTR ? -1 : 0;
}

} // namespace

long sys_read(const sys_fd &f, void *buf, size_t n)
{
	for (;;) {
		ssize_t r = read(f.fd, buf, n);
		if (r >= 0)
			return r;
		if (errno != EINTR && (errno != EAGAIN || waitfor(f.fd, POLLIN) != 0))
			return -1;
	}
}

long sys_write(const sys_fd &f, const void *buf, size_t n)
{
	for (;;) {
		ssize_t r = write(f.fd, buf, n);
		if (r >= 0)
			return r;
		if (errno != EINTR && (errno != EAGAIN || waitfor(f.fd, POLLOUT) != 0))
			return -1;
	}
}

int sys_close(const sys_fd &f)
{
	return close(f.fd);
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

bool sys_tty(int fd)
{
	return isatty(fd);
}

// A name is the bytes given.
bool sys_utf8names()
{
	return false;
}

const char *sys_start(sys_fd std[3])
{
	// A standard descriptor left closed would be taken by the next file
	// opened, and the dialogue or a report written into the user's file:
	// each closed one is held by the null device instead, so a closed
	// standard input reads as an empty one. open gives the lowest free
	// descriptor, which is this one. The look that finds it closed is the
	// one whose record the streams keep.
	static const char null[] = "/dev/null";
	for (int fd = 0; fd <= 2; fd++) {
		if (sys_look(fd, &std[fd]) == 0)
			continue;
		if (errno == EBADF) {
			if (open(null, O_RDWR | O_NOCTTY) != fd)
				return null;
			if (sys_look(fd, &std[fd]) == 0)
				continue;
		}
		std[fd] = sys_std(fd);
	}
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
