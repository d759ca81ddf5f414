// SPDX-License-Identifier: MIT
// The DOS text-stream layer: buffering and errors, the same on every system.
#include "stream.h"

#include <cerrno>
#include <cstring>

#include "sys/sys.h"

namespace {

// Memory stays constant: the system's buffer size.
constexpr size_t default_cap = sys_bufsize;
size_t next_cap = default_cap;

// Page-aligned buffers let the system copy whole pages to and from them.
alignas(sys_page) unsigned char outbuf[default_cap];
unsigned char errbuf[1024];
// Standard input holds only the answers, and is read a byte at a time: what
// follows the second answer's line end is never taken from it. It may be
// the text itself (/dev/stdin), or the answers of the next run of a batch.
unsigned char inbuf[1];
dfile sout_{1, false, false, false, 0, outbuf, sizeof outbuf, 0, 0, nullptr};
dfile serr_{2, false, false, false, 0, errbuf, sizeof errbuf, 0, 0, nullptr};
dfile sin_{0, true, false, false, 0, inbuf, sizeof inbuf, 0, 0, &sout_};

} // namespace

dfile *din = &sin_, *dout = &sout_, *derr = &serr_;

const char *dstart()
{
	if (const char *dev = sys_start())
		return dev;
	sout_.tty = sys_tty(1);
	serr_.tty = sys_tty(2);
	return nullptr;
}

void dbufsize(size_t n)
{
	next_cap = n ? (n < 2 ? 2 : n) : default_cap;
}

namespace {

dfile *open_as(const char *name, bool rd, const dfile *in, bool *same)
{
	// The memory comes before the file: once a file is created or emptied,
	// nothing may fail for want of memory. The buffer and the record are
	// one block, the buffer first, where the alignment is.
	size_t at = (next_cap + alignof(dfile) - 1) / alignof(dfile) * alignof(dfile);
	unsigned char *m = (unsigned char *)sys_alloc(at + sizeof(dfile));
	if (!m)
		return nullptr;
	int fd = sys_open(name, rd);
	if (fd < 0) {
		int e = errno;
		sys_free(m);
		errno = e;
		return nullptr;
	}
	// The new file is emptied only once it is known not to be the input:
	// decided on the two open files, not on their names, which may come to
	// mean another file between a look and an open.
	if (!rd) {
		bool one = in && sys_same_open(in->fd, fd);
		if (one || sys_empty(fd) != 0) {
			int e = errno;
			sys_close(fd);
			sys_free(m);
			if (one)
				*same = true;
			errno = e;
			return nullptr;
		}
	}
	dfile *f = (dfile *)(m + at);
	*f = dfile{fd, rd, false, false, 0, m, next_cap, 0, 0, rd ? dout : nullptr};
	return f;
}

} // namespace

dfile *dopen(const char *name, const char *mode)
{
	return open_as(name, mode[0] == 'r', nullptr, nullptr);
}

dfile *dcreate(const char *name, const dfile *in, bool *same)
{
	*same = false;
	return open_as(name, false, in, same);
}

const char *derrtext(int e)
{
	return sys_errtext(e);
}

bool dsame(const char *name, dfile *f)
{
	return sys_same(name, f->fd);
}

void dtie(dfile *f, dfile *t)
{
	f->tie = t;
}

bool dfill(dfile *f)
{
	if (f->eof)
		return false;
	// Everything read so far is on a terminal's screen before we wait for
	// more; the dialogue flushes its own questions.
	if (f->tie && f->tie->tty)
		dflush(f->tie);
	long n = sys_read(f->fd, f->buf, f->cap);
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
		long n = f->tty ? sys_show(f->fd, f->buf + done, f->len - done)
		                : sys_write(f->fd, f->buf + done, f->len - done);
		if (n > 0)
			done += (size_t)n;
		else
			f->err = n == 0 ? EIO : errno;
	}
	f->len = 0;
	return f->err ? EOF : 0;
}

int dclose(dfile *f)
{
	if (!f->rd)
		dflush(f);
	if (sys_close(f->fd) != 0 && !f->err)
		f->err = errno;
	int e = f->err;
	sys_free(f->buf);  // the record goes with it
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

int dwriteraw(const void *p, size_t n, dfile *f)
{
	// Elsewhere than at a terminal, the bytes as the system has a file or a
	// pipe read a name (on Windows, code page 866).
	if (!f->tty) {
		const char *s = (const char *)p;
		char piece[256];
		while (n > 0) {
			size_t used;
			size_t k = sys_nameout(s, n, piece, sizeof piece, &used);
			if (dwrite(piece, k, f) == EOF)
				return EOF;
			s += used;
			n -= used;
		}
		return 0;
	}
	// What is waiting is shown converted; these bytes then go out as they are.
	if (dflush(f) == EOF)
		return EOF;
	f->tty = false;
	int r = dwrite(p, n, f);
	if (dflush(f) == EOF)
		r = EOF;
	f->tty = true;
	return r;
}
