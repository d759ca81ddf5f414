// SPDX-License-Identifier: MIT
// Text streams with the DOS rules, over the system's file descriptors.
//
// Reading drops every CR (0x0D) and ends at the first Ctrl-Z (0x1A); once the
// end is seen, every later read finds it again. Writing turns every LF into
// CR LF. No other byte is changed either way. Standard input, output and
// error follow the same rules, so the console receives exactly the bytes a
// DOS console would.
//
// Errors are kept, not thrown: the first failure's errno stays in `err`, a
// failed read reads as the end, and a stream that failed to write drops what
// it is given from then on.
#pragma once

#include <cstddef>
#include <cstdio>

#include "sys/file.h"
#include "sys/sizes.h"

struct sys_writer;  // sys/sys.h

enum : unsigned char { dos_cr = 0x0d, dos_lf = 0x0a, dos_eof = 0x1a };

// The DOS rule for a byte read: kept, dropped (a CR), or the end of the text
// (a Ctrl-Z). dgetc and the answer reader apply it here; the block scanners
// apply it sixteen or thirty-two bytes at a time, as masks of the CRs and
// Ctrl-Zs (transcode/block.h), and are held to this form by the tests.
enum drule { d_keep, d_drop, d_end };
constexpr drule dosrule(unsigned char b)
{
	return b == dos_cr ? d_drop : b == dos_eof ? d_end : d_keep;
}

// The longest answer the answer reader is asked to keep (see sys_name_max).
constexpr size_t dname_max = sys_name_max;

// How a terminal's bytes go out, and how typed text goes back to it: handed
// down by the layer that talks to a person. As sys_write: a count, or -1.
using dshowfn = long (*)(int fd, const void *buf, size_t n);

// Reads an answer from an interactive console in the system's own way, as
// term_ask: 1, 0, -1, or -2 when fd is no such console.
using daskfn = int (*)(int fd, char *buf, size_t cap, size_t *len);

struct dfile {
	sys_fd f;          // the open file, and what its open learned of it
	bool rd;           // opened for reading
	bool eof;          // reading: the end has been seen (sticky)
	bool tty;          // writing: a terminal, written through `show` (see
	                   // dfill for when standard output goes out)
	dshowfn show;      // writing to a terminal: how its bytes go out (see
	                   // dshow); null: as to a file
	int err;           // errno of the first failure, 0 while there is none
	unsigned char *buf;
	size_t cap;
	size_t pos, len;   // reading: unread bytes are buf[pos, len)
	                   // writing: bytes waiting are buf[0, len)
	dfile *tie;        // reading: a stream written out before each read
	                   // when it is a terminal (see dfill), or null
	bool back;         // reading: standard input, read in blocks from a
	                   // file; what was read past the bytes taken goes back
	                   // to it (see dgiveback)
	const char *name;  // writing: the name opened, kept with the record
	unsigned long long left;  // reading a regular file: the bytes its open
	                          // told of not read yet (see sys_fd::size)
	unsigned char code = 0;   // standard input: how its answers are read
	                          // (see dreadanswer); 0 until the first
	// Writing a regular file: full buffers go out behind the caller (see
	// dspill) while the next is filled, in turn, from a ring of buffers:
	// `buf` itself (at `home`) and those in `spare`.
	bool ahead = false;              // may be written so
	unsigned char ring = 0;          // which of the ring buf is
	sys_writer *behind = nullptr;    // the writer, once a buffer went so
	unsigned char *spare = nullptr;
	unsigned char *home = nullptr;   // the block the stream's record is in
};

extern dfile *din, *dout, *derr;

// Sets up the standard streams; call once before any other use. Returns
// null, or the name of the null device that could not hold a closed
// standard descriptor, with errno set: then nothing may be opened.
const char *dstart();

// How f's bytes go out when it is a terminal: through show, which writes
// code page 866 as the DOS console shows it. Until it is set, a terminal
// gets the bytes as a file does.
void dshow(dfile *f, dshowfn show);

// Whether the writing stream f is a terminal (for standard error, asked
// the first time).
bool dterminal(dfile *f);

// Opens `name` as "r" (reading; a directory is refused with EISDIR) or "w"
// (writing; an existing file is replaced, a missing one created, with no
// file of the program's compared with it: see dcreate). Returns
// null with errno set when the open fails; ENOMEM when the stream's memory
// cannot be had, and then no file has been created or emptied (one to read
// may have been opened, to be sized, and closed again).
dfile *dopen(const char *name, const char *mode);

// What dcreate found the new file to be, where it refused it.
enum dclash : unsigned char {
	d_apart,   // no file the program reads or writes already
	d_input,   // the file open in `in`
	d_output,  // the file that standard output or standard error goes into
};

// Opens `name` for writing as "w" does, unless it turns out to be the very
// file open in `in`, or a file that standard output or error goes into:
// then it is closed as it was (where a first look by name showed it to be
// `in`, it is not opened at all), nothing emptied, and null is returned
// with *clash telling which. The open files decide, since a name may come
// to mean another file between a look and an open. Devices, which are no
// such file, may be either.
// Otherwise null with errno set when the open fails, as dopen.
dfile *dcreate(const char *name, const dfile *in, dclash *clash);

// Whether the file f reads is the file that standard output goes into, so
// that its own output would be read back as the text.
bool dreadsout(const dfile *f);

// Flushes a writing stream, closes it and frees it. Returns 0, or the errno
// of the first failure the stream met, including one at the flush or close.
// A new file written aside (see sys_create) is put in place of its name
// here, and only where no write to it failed: else it is dropped, and the
// name left as it was.
int dclose(dfile *f);

// Frees the reading stream f as the run ends, its descriptor left for the
// exit to close: a file only read has nothing to tell at its close.
void dleave(dfile *f);

// Closes and frees a writing stream whose text is not to be kept: a new
// file written aside is dropped, and its name left as it was.
void ddrop(dfile *f);

// Buffer size for streams opened from now on; 0 restores the default.
// Tests use small sizes to put special bytes on buffer edges.
void dbufsize(size_t n);

// The system's text for errno e, for reports; "Unknown error" outside its
// table.
const char *derrtext(int e);

// Ties the reading stream f to the writing stream t (null: to none): when t
// is a terminal, whatever waits in it goes out before each read of f, so
// that all the echo of what was read is on the screen whenever the program
// waits to read more. A stream opened for reading, and standard input, are
// tied to dout.
void dtie(dfile *f, dfile *t);

// Reads more bytes into the buffer, the tied stream written out first (see
// dtie). Returns false at the end or on failure.
bool dfill(dfile *f);

// Writes out what is waiting, and waits for what went out behind (see
// dspill): once it returns, every byte given is in the file or has failed.
// Returns 0, or EOF on failure.
int dflush(dfile *f);

// Sends out a full buffer. A regular file opened for writing takes it
// behind the caller, where the system gives a writer (sys_writer): the
// buffer goes out while the next is filled, and a failure of it is the
// stream's at the next spill, flush or close. Elsewhere as dflush.
// Returns 0, or EOF on failure.
int dspill(dfile *f);

// Whether f writes to the null device: what it is given goes nowhere, and
// need not be made at all. Its bytes are dropped, never written.
inline bool dnull(const dfile *f) { return !f->rd && f->f.kind == sys_null; }

// The errno of the stream's first failure, or 0.
inline int derror(const dfile *f) { return f->err; }

// Standard input read in blocks from a file: the bytes it read past those
// taken are given back, the file's offset set just past the last byte taken,
// where reading a byte at a time would have left it; the buffer is emptied.
// Called before any file is opened (standard input may be one of them) and
// before the program ends; does nothing to any other stream.
void dgiveback(dfile *f);

// The end of the text is here (a Ctrl-Z): every later read finds it.
inline void dend(dfile *f)
{
	if (f->back)
		dgiveback(f);
	f->eof = true;
	f->pos = f->len;
}

// Next byte under the DOS rules, or EOF at the end (or after a failed read).
inline int dgetc(dfile *f)
{
	for (;;) {
		while (f->pos < f->len) {
			unsigned char b = f->buf[f->pos++];
			drule k = dosrule(b);
			if (k == d_keep)
				return b;
			if (k == d_end) {
				dend(f);
				return EOF;
			}
		}
		if (!dfill(f))
			return EOF;
	}
}

// The read window: the bytes not yet read, as they are in the file, with no
// DOS rule applied (the caller drops CRs and stops at a Ctrl-Z itself, with
// dend). Refills an empty buffer first. Sets *p and returns how many there
// are: 0 at the end or after a failed read.
inline size_t dpeek(dfile *f, const unsigned char **p)
{
	if (f->pos == f->len && !dfill(f))
		return 0;
	*p = f->buf + f->pos;
	return f->len - f->pos;
}

// Takes the first n bytes of the read window as read.
inline void ddiscard(dfile *f, size_t n) { f->pos += n; }

// The write window: the free room in a writing stream's buffer, for bytes
// that go out as they are (the caller writes an LF as CR LF itself). Sets *n
// to its size, which may be 0; never writes anything out. A stream that
// failed to write drops what waits in it, which would never go out: its
// window stays whole, so that a pass writing to it is not cut down to a byte
// at a time.
inline unsigned char *davail(dfile *f, size_t *n)
{
	if (f->err)
		f->len = 0;
	*n = f->cap - f->len;
	return f->buf + f->len;
}

// The first n bytes of the write window now hold bytes to write.
inline void dcommit(dfile *f, size_t n) { f->len += n; }

// Reads one answer line from f (standard input) into buf, without its line
// end, and sets *len: through ask, where it is given and f is an
// interactive console that the system reads in its own way (a line editor
// at a terminal, the wide console input of Windows), otherwise from the
// stream itself, which reads
// standard input a byte at a time, so that nothing past the line end is
// taken, or, from a file, a block at a time, what lies past the answers
// given back by dgiveback. Either way the DOS rules hold: CRs dropped, and a
// Ctrl-Z is the end of the input, there and for every later answer. First
// the stream f is tied to goes out (the question), for whoever answers; not
// before a file, which holds its answers already. buf is not NUL-ended.
// Returns 1 for an answer, 0 when f ends before the answer's first
// character, -1 when reading fails (the reason in derror(f)), and 2 when
// the line goes on past cap bytes: buf then holds the first cap, and f is
// left inside the line, just past the first byte that did not fit. (A line
// typed into the system's reader is finite; that reader keeps cap bytes of
// it and drops the rest.) Where the system takes names in UTF-8
// (sys_utf8names), answers from a file or a pipe that begin with a byte
// order mark, as Windows' own tools write them, are read by it: after
// EF BB BF as UTF-8, after FF FE as UTF-16 (little-endian) kept in UTF-8,
// its CR dropped and its Ctrl-Z the end as above; cap counts the bytes
// kept, and a letter that does not fit whole makes the line too long. What
// lies past the answers is left as it is.
int dreadanswer(dfile *f, char *buf, size_t cap, size_t *len, daskfn ask);

// Writes one byte under the DOS rules. Returns the byte, or EOF on failure.
// The buffer goes out only when full, so that the file receives whole
// buffers at offsets that are multiples of its size.
inline int dputc(int c, dfile *f)
{
	// A stream that failed takes nothing more, and says so every time.
	if (f->err)
		return EOF;
	unsigned char b = (unsigned char)c;
	if (b == dos_lf) {
		if (f->len == f->cap && dspill(f) == EOF)
			return EOF;
		f->buf[f->len++] = dos_cr;
	}
	if (f->len == f->cap && dspill(f) == EOF)
		return EOF;
	f->buf[f->len++] = b;
	return b;
}

// Writes n bytes under the DOS rules. Returns 0, or EOF on failure.
int dwrite(const void *p, size_t n, dfile *f);

// Writes a zero-ended string under the DOS rules. Returns 0, or EOF.
int dputs(const char *s, dfile *f);

// Text the user typed, shown back as typed: on a terminal, what waits goes
// out first, and the n bytes then through `typed`, not converted for
// display and with no DOS rule applied. Elsewhere as dwrite.
int dwritetyped(const void *p, size_t n, dfile *f, dshowfn typed);
