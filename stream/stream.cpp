// SPDX-License-Identifier: MIT
// The DOS text-stream layer: buffering and errors, the same on every system.
#include "stream.h"

#include <cerrno>
#include <cstring>

#include "behind.h"
#include "sys/sys.h"

namespace {

// A stream's buffer size unless a test sets another: the system's.
constexpr size_t default_cap = sys_bufsize;
size_t next_cap = default_cap;

// Aligned as sys_alloc's memory is, so that every stream's buffer starts on
// the same boundary.
alignas(sys_page) unsigned char outbuf[default_cap];
unsigned char errbuf[1024];
// Standard input holds only the answers, and is read a byte at a time: what
// follows the second answer's line end is never taken from it. It may be
// the text itself (/dev/stdin), or the answers of the next run of a batch.
// From a file it is read a block at a time, and what lay past the answers
// is given back (dgiveback): one read, not one a byte.
unsigned char inbuf[1];
unsigned char inblock[4096];
dfile sout_{sys_std(1), false, false, false, nullptr, 0, outbuf, sizeof outbuf, 0, 0, nullptr, false, nullptr, 0};
dfile serr_{sys_std(2), false, false, false, nullptr, 0, errbuf, sizeof errbuf, 0, 0, nullptr, false, nullptr, 0};
dfile sin_{sys_std(0), true, false, false, nullptr, 0, inbuf, sizeof inbuf, 0, 0, &sout_, false, nullptr, 0};
// The standard descriptors' records, looked at once, at the start: what
// they go into, where that is a file.
sys_fd looked[3];

// Whether standard error is a terminal is asked when it is first written
// (see asktty): a run that reports nothing never asks.
bool errtty_asked;

// Standard error's tty, asked once, before its first bytes go out or are
// told apart by it (dterminal).
void asktty(dfile *f)
{
	if (f == &serr_ && !errtty_asked) {
		serr_.tty = sys_tty(2);
		errtty_asked = true;
	}
}

} // namespace

dfile *din = &sin_, *dout = &sout_, *derr = &serr_;

const char *dstart()
{
	if (const char *dev = sys_start(looked))
		return dev;
	// A file, a pipe or the null device on standard output is no
	// terminal, and need not be asked. The null device is given nothing
	// (see dnull).
	sys_kind k = looked[1].kind;
	sout_.tty = k != sys_regular && k != sys_fifo && k != sys_dir && k != sys_null && sys_tty(1);
	if (k == sys_null)
		sout_.f.kind = sys_null;
	// Standard input's record tells whether it is a file, and which: a file
	// opened later may be the same one (see sys_open).
	sin_.f = looked[0];
	if (sin_.f.kind == sys_regular) {
		sin_.buf = inblock;
		sin_.cap = sizeof inblock;
		sin_.back = true;
	}
	return nullptr;
}

void dgiveback(dfile *f)
{
	if (!f->back || f->pos == f->len)
		return;
	if (sys_unread(f->f, f->len - f->pos) != 0 && !f->err)
		f->err = errno;
	f->pos = f->len = 0;
}

void dbufsize(size_t n)
{
	next_cap = n ? (n < 2 ? 2 : n) : default_cap;
}

namespace {

// The streams of a small file and of the new file made from it fit in two
// blocks of the program's own: a run on such a file asks the system for no
// memory at all. Larger ones come from sys_alloc.
constexpr size_t slot_size = sys_small ? sys_small + sys_page : 1;
alignas(sys_page) unsigned char slots[2][slot_size];
bool slot_used[2];

// Memory for a stream's buffer of cap bytes, its record and extra bytes
// after it: one block, the buffer first, where the alignment is. Sets *at
// to where the record goes.
unsigned char *room(size_t cap, size_t extra, size_t *at)
{
	*at = (cap + alignof(dfile) - 1) / alignof(dfile) * alignof(dfile);
	for (int k = 0; k < 2; k++)
		if (!slot_used[k] && *at + sizeof(dfile) + extra <= slot_size) {
			slot_used[k] = true;
			return slots[k];
		}
	return (unsigned char *)sys_alloc(*at + sizeof(dfile) + extra);
}

void unroom(unsigned char *m)
{
	for (int k = 0; k < 2; k++)
		if (m == slots[k]) {
			slot_used[k] = false;
			return;
		}
	sys_free(m);
}

// Whether the regular file f is the file that standard descriptor fd goes
// into. Devices are never the same file: each role may have one.
bool sameas(int fd, const sys_fd &f)
{
	// A new file where no file was has no identity, and is no file of
	// theirs: nothing need be asked.
	if (f.kind != sys_regular || !f.id.known)
		return false;
	return looked[fd].kind == sys_regular && sys_sameid(looked[fd].id, f.id);
}

dfile *open_as(const char *name, bool rd, const dfile *in, dclash *clash)
{
	// Standard input may be the file opened: it starts where the answers
	// end.
	dgiveback(din);
	// A small file needs no buffer of the full size, nor the new file made
	// from it more than twice the input's (each LF becomes two bytes); a
	// small one is had with no call to the system. Sizes the tests set
	// stay as set.
	size_t cap = next_cap;
	if (!rd && in && cap == default_cap && in->cap < cap / 2)
		cap = 2 * in->cap;
	// The memory comes before the file: once a file is created or emptied,
	// nothing may fail for want of memory. A file opened for reading may
	// be opened first, to be sized, and closed again.
	// A new file's name is kept after its record, to be put in place at
	// the close.
	size_t at = 0, keep = rd ? 0 : strlen(name) + 1;
	unsigned char *m = rd ? nullptr : room(cap, keep, &at);
	if (!rd && !m)
		return nullptr;
	sys_fd sf;
	if ((rd ? sys_open(name, sin_.f, &sf) : sys_create(name, in ? &in->f : nullptr, &sf)) != 0) {
		int e = errno;
		unroom(m);
		if (e == sys_einput && clash)
			*clash = d_input;
		errno = e;
		return nullptr;
	}
	if (rd) {
		unsigned long long n = sf.kind == sys_regular ? sf.size : 0;
		if (cap == default_cap && n > 0 && n < cap)
			cap = (size_t)(n + sys_page) / sys_page * sys_page;  // room to see the end
		if (!(m = room(cap, 0, &at))) {
			sys_close(sf);
			errno = ENOMEM;
			return nullptr;
		}
	}
	// The new file is emptied only once it is known not to be the input:
	// decided on the two open files, not on their names, which may come to
	// mean another file between a look and an open.
	if (!rd) {
		dclash c = !clash                          ? d_apart
		         : in && sys_sameid(in->f.id, sf.id) ? d_input
		         : sameas(1, sf) || sameas(2, sf)    ? d_output
		                                             : d_apart;
		if (clash)
			*clash = c;
		if (c != d_apart || sys_empty(sf) != 0) {
			int e = errno;
			sys_drop(sf, name);
			unroom(m);
			errno = e;
			return nullptr;
		}
	}
	dfile *f = (dfile *)(m + at);
	*f = dfile{sf, rd, false, false, nullptr, 0, m, cap, 0, 0, rd ? dout : nullptr, false, nullptr,
	           rd && sf.kind == sys_regular ? sf.size : 0};
	f->home = m;
	if (!rd) {
		f->name = (const char *)memcpy(m + at + sizeof(dfile), name, keep);
		f->ahead = sf.kind == sys_regular;
	}
	return f;
}

} // namespace

dfile *dopen(const char *name, const char *mode)
{
	return open_as(name, mode[0] == 'r', nullptr, nullptr);
}

dfile *dcreate(const char *name, const dfile *in, dclash *clash)
{
	*clash = d_apart;
	return open_as(name, false, in, clash);
}

const char *derrtext(int e)
{
	return sys_errtext(e);
}

bool dreadsout(const dfile *f)
{
	return sameas(1, f->f);
}

void dshow(dfile *f, dshowfn show)
{
	f->show = show;
}

bool dterminal(dfile *f)
{
	asktty(f);
	return f->tty;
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
	long n = sys_read(f->f, f->buf, f->cap);
	f->pos = 0;
	f->len = n > 0 ? (size_t)n : 0;
	if (n <= 0) {
		f->eof = true;
		// A file that ends before the length its open told was cut short
		// meanwhile: what was read is no whole text.
		if (!f->err && (n < 0 || f->left > 0))
			f->err = n < 0 ? errno : sys_echanged;
		return false;
	}
	f->left -= (unsigned long long)n < f->left ? (unsigned long long)n : f->left;
	return true;
}

int dflush(dfile *f)
{
	// What went out behind comes first, in the file and in the order.
	dsettle(f);
	// Standard output comes before an error report, as the user saw it.
	if (f == derr) {
		dflush(dout);
		if (f->len)
			asktty(f);
	}
	size_t done = 0;
	if (dnull(f))
		done = f->len;
	while (!f->err && done < f->len) {
		long n = f->tty && f->show ? f->show(f->f.fd, f->buf + done, f->len - done)
		                           : sys_write(f->f, f->buf + done, f->len - done);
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
	dunbehind(f);
	if (!f->rd && f->err)
		sys_drop(f->f, f->name);
	else if ((f->rd ? sys_close(f->f) : sys_place(f->f, f->name)) != 0 && !f->err)
		f->err = errno;
	int e = f->err;
	unroom(f->home);  // the record goes with it
	return e;
}

void dleave(dfile *f)
{
	unroom(f->home);
}

void ddrop(dfile *f)
{
	dsettle(f);
	dunbehind(f);
	sys_drop(f->f, f->name);
	unroom(f->home);
}

int dwrite(const void *p, size_t n, dfile *f)
{
	// The bytes between LFs a stretch at a time, each LF as dputc writes it.
	const unsigned char *s = (const unsigned char *)p, *end = s + n;
	while (s < end) {
		if (f->err)
			return EOF;
		const unsigned char *lf = (const unsigned char *)memchr(s, dos_lf, (size_t)(end - s));
		const unsigned char *stop = lf ? lf : end;
		while (s < stop) {
			if (f->len == f->cap && dflush(f) == EOF)
				return EOF;
			size_t k = (size_t)(stop - s) < f->cap - f->len ? (size_t)(stop - s) : f->cap - f->len;
			memcpy(f->buf + f->len, s, k);
			f->len += k;
			s += k;
		}
		if (lf && dputc(*s++, f) == EOF)
			return EOF;
	}
	return 0;
}

int dputs(const char *s, dfile *f)
{
	return dwrite(s, strlen(s), f);
}

int dwritetyped(const void *p, size_t n, dfile *f, dshowfn typed)
{
	if (!dterminal(f))
		return dwrite(p, n, f);
	// What is waiting is shown converted; these bytes then go out as typed.
	if (dflush(f) == EOF)
		return EOF;
	const char *s = (const char *)p;
	while (n > 0) {
		long k = typed(f->f.fd, s, n);
		if (k <= 0) {
			f->err = k == 0 ? EIO : errno;
			return EOF;
		}
		s += k;
		n -= (size_t)k;
	}
	return 0;
}
