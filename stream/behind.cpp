// SPDX-License-Identifier: MIT
// Writing behind: a new file's full buffers go out on the system's writer
// while the pass fills the next, so that the pass and the copy into the
// system's cache take their time side by side, not one after the other. A
// file of one buffer or less never starts one: a small run costs nothing.
#include "behind.h"

#include "sys/sys.h"

namespace {

// The stream's own buffer and the spare ones, each in turn: as many as the
// writer holds at most, so that one is always free to fill.
constexpr unsigned char ring_size = sys_writer_depth;

unsigned char *ringbuf(const dfile *f, unsigned k)
{
	return k == 0 ? f->home : f->spare + (k - 1) * f->cap;
}

// The writer and the spare buffers, had at the first full buffer; where
// either cannot be had, the stream writes as ever, and nothing fails.
bool start(dfile *f)
{
	f->ahead = false;
	f->spare = (unsigned char *)sys_alloc((ring_size - 1) * f->cap);
	if (!f->spare)
		return false;
	f->behind = sys_writer_start();
	if (!f->behind) {
		sys_free(f->spare);
		f->spare = nullptr;
		return false;
	}
	return true;
}

void keep(dfile *f, int e)
{
	if (e && !f->err)
		f->err = e;
}

} // namespace

void dsettle(dfile *f)
{
	if (f->behind)
		keep(f, sys_writer_wait(f->behind, 0));
}

void dunbehind(dfile *f)
{
	if (!f->behind)
		return;
	sys_writer_stop(f->behind);
	sys_free(f->spare);
	f->buf = f->home;
	f->ring = 0;
	f->behind = nullptr;
	f->spare = nullptr;
}

int dspill(dfile *f)
{
	// A stream told to be a terminal goes out through its display, never
	// behind.
	if (!f->behind && !(f->ahead && !f->tty && !f->err && start(f)))
		return dflush(f);
	if (!f->err)
		sys_writer_send(f->behind, f->f, f->buf, f->len);
	f->len = 0;
	f->ring = (unsigned char)((f->ring + 1) % ring_size);
	f->buf = ringbuf(f, f->ring);
	// The buffer to fill next went out ring_size - 1 spills ago, the
	// oldest of those still out: once it is written, it is free.
	keep(f, sys_writer_wait(f->behind, ring_size - 1));
	return f->err ? EOF : 0;
}
