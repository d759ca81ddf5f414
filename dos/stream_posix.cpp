// The DOS text-stream layer on a POSIX system.
#include "stream.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large buffers keep the number of system calls low; memory stays constant.
constexpr size_t default_cap = 1 << 16;
size_t next_cap = default_cap;

unsigned char inbuf[default_cap], outbuf[default_cap], errbuf[1024];
dfile sin_{0, true, false, false, 0, inbuf, sizeof inbuf, 0, 0};
dfile sout_{1, false, false, false, 0, outbuf, sizeof outbuf, 0, 0};
dfile serr_{2, false, false, false, 0, errbuf, sizeof errbuf, 0, 0};

dfile *make(int fd, bool rd)
{
	return new dfile{fd, rd, false, false, 0, new unsigned char[next_cap], next_cap, 0, 0};
}

} // namespace

dfile *din = &sin_, *dout = &sout_, *derr = &serr_;

void dstart()
{
	// A closed pipe on standard output must not kill the conversion: the
	// write then fails with EPIPE, which the echo ignores.
	signal(SIGPIPE, SIG_IGN);
	sout_.tty = isatty(1);
	serr_.tty = isatty(2);
}

void dbufsize(size_t n)
{
	next_cap = n ? (n < 2 ? 2 : n) : default_cap;
}

dfile *dopen(const char *name, const char *mode)
{
	int fd;
	if (mode[0] == 'r') {
		fd = open(name, O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return nullptr;
		// Linux opens a directory for reading and fails only at the read.
		struct stat st;
		if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
			close(fd);
			errno = EISDIR;
			return nullptr;
		}
	} else {
		fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
		if (fd < 0)
			return nullptr;
	}
	return make(fd, mode[0] == 'r');
}

bool dsame(const char *name, dfile *f)
{
	struct stat a, b;
	if (stat(name, &a) != 0 || fstat(f->fd, &b) != 0)
		return false;
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool dfill(dfile *f)
{
	if (f->eof)
		return false;
	// Whatever was said on the console is on the screen before we wait.
	if (f == din)
		dflush(dout);
	ssize_t n;
	do
		n = read(f->fd, f->buf, f->cap);
	while (n < 0 && errno == EINTR);
	f->pos = 0;
	f->len = n > 0 ? (size_t)n : 0;
	if (n <= 0) {
		f->eof = true;
		if (n < 0 && !f->err)
			f->err = errno;
		return false;
	}
	return true;
}

int dflush(dfile *f)
{
	// Standard output comes before an error report, as the user saw it.
	if (f == derr)
		dflush(dout);
	size_t done = 0;
	while (!f->err && done < f->len) {
		ssize_t n = write(f->fd, f->buf + done, f->len - done);
		if (n > 0)
			done += (size_t)n;
		else if (n == 0)
			f->err = EIO;
		else if (errno != EINTR)
			f->err = errno;
	}
	f->len = 0;
	return f->err ? EOF : 0;
}

int dclose(dfile *f)
{
	if (!f->rd)
		dflush(f);
	if (close(f->fd) != 0 && !f->err)
		f->err = errno;
	int e = f->err;
	delete[] f->buf;
	delete f;
	return e;
}

int dwrite(const void *p, size_t n, dfile *f)
{
	const unsigned char *s = (const unsigned char *)p;
	for (size_t i = 0; i < n; i++)
		if (dputc(s[i], f) == EOF)
			return EOF;
	return 0;
}

int dputs(const char *s, dfile *f)
{
	return dwrite(s, strlen(s), f);
}
