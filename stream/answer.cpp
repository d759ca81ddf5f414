// SPDX-License-Identifier: MIT
// The answer reader: one line of standard input under the DOS rules.
#include "stream.h"

#include <cerrno>

#include "sys/sys.h"
#include "sys/utf8.h"

namespace {

// How standard input's answers are read (dfile::code).
enum : unsigned char { d_unasked, d_bytes, d_utf8, d_utf16 };

// The byte order marks that Windows' own tools begin a text with: Notepad's
// UTF-8, and the UTF-16 (little-endian) of PowerShell's redirection.
const unsigned char utf8mark[] = {0xef, 0xbb, 0xbf}, utf16mark[] = {0xff, 0xfe};

// At the start of the answers, ch their first byte: how they are read.
// The bytes read that are no mark, or a mark where the system takes names
// as bytes, are the answer's first: kept in buf, *ch then the byte after
// them, as dgetc gave it. No more than cap bytes are kept: where buf is
// full, *ch is the byte that would not go in, and the answer is too long.
unsigned char readmark(dfile *f, int *ch, char *buf, size_t cap, size_t *len)
{
	const unsigned char *m = *ch == 0xef ? utf8mark : *ch == 0xff ? utf16mark : nullptr;
	if (!m)
		return d_bytes;
	size_t n = m == utf8mark ? sizeof utf8mark : sizeof utf16mark, k = 0;
	while (k < n && *ch == m[k]) {
		if (*len == cap)
			return d_bytes;
		buf[(*len)++] = (char)*ch;
		if (++k < n)
			*ch = dgetc(f);
	}
	if (k < n)
		return d_bytes;  // *ch is the byte that differs
	if (!sys_utf8names()) {
		*ch = dgetc(f);
		return d_bytes;
	}
	*len = 0;
	// UTF-16 is read on in pairs, from the byte after the mark.
	if (m == utf16mark)
		return d_utf16;
	*ch = dgetc(f);
	return d_utf8;
}

// The next byte of f as it is, with no DOS rule applied; EOF at the end.
int rawbyte(dfile *f)
{
	const unsigned char *p;
	if (dpeek(f, &p) == 0)
		return EOF;
	ddiscard(f, 1);
	return *p;
}

// The next UTF-16 unit of f; EOF at the end, a lone last byte too.
long unit(dfile *f)
{
	int lo = rawbyte(f);
	int hi = lo == EOF ? EOF : rawbyte(f);
	return hi == EOF ? EOF : lo | hi << 8;
}

// One answer in UTF-16, kept in buf in UTF-8, under the DOS rules for its
// units: CR dropped, Ctrl-Z the end. Returns as dreadanswer.
int wideline(dfile *f, char *buf, size_t cap, size_t *len)
{
	bool begun = false;
	for (;;) {
		long u = unit(f);
		if (u >= 0xd800 && u < 0xdc00) {
			// A pair's first half: the second makes one letter with it; a
			// half alone is a letter that no name can hold (U+FFFD).
			long low = unit(f);
			if (low >= 0xdc00 && low < 0xe000)
				u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
			else
				u = 0xfffd;
		}
		if (u == EOF || u == dos_eof) {
			if (u == dos_eof)
				dend(f);
			if (derror(f))
				return -1;
			return begun ? 1 : 0;
		}
		if (u == dos_cr)
			continue;
		begun = true;
		if (u == dos_lf)
			return 1;
		char c[4];
		size_t k = utf8_encode((char32_t)u, c);
		if (*len + k > cap)
			return 2;
		for (size_t i = 0; i < k; i++)
			buf[(*len)++] = c[i];
	}
}

// A line that the system's console reader gave, under the DOS rules as if
// read through the stream: every CR dropped, and a Ctrl-Z is the end of the
// input, there and for every later answer.
int dosline(dfile *f, char *buf, size_t *len)
{
	size_t k = 0;
	for (size_t i = 0; i < *len; i++) {
		unsigned char b = (unsigned char)buf[i];
		drule r = dosrule(b);
		if (r == d_drop)
			continue;
		if (r == d_end) {
			dend(f);
			if (i == 0)
				return 0;
			break;
		}
		buf[k++] = (char)b;
	}
	*len = k;
	return 1;
}

} // namespace

int dreadanswer(dfile *f, char *buf, size_t cap, size_t *len, daskfn ask)
{
	*len = 0;
	if (!f->back && f->tie)
		dflush(f->tie);
	// A file is no console: it is read in blocks, with no question to the
	// system whether it is one.
	if (ask && !f->eof && !f->back && f->pos == f->len) {
		int r = ask(f->f.fd, buf, cap, len);
		if (r == 1)
			return dosline(f, buf, len);
		if (r != -2) {
			f->eof = true;
			if (r < 0 && !f->err)
				f->err = errno;
			*len = 0;
			return r;
		}
	}
	if (f->code == d_utf16)
		return wideline(f, buf, cap, len);
	int ch = dgetc(f);
	if (ch == EOF)
		return derror(f) ? -1 : 0;
	if (f->code == d_unasked) {
		f->code = readmark(f, &ch, buf, cap, len);
		if (f->code == d_utf16)
			return wideline(f, buf, cap, len);
		if (f->code == d_utf8 && ch == EOF)
			return derror(f) ? -1 : 0;
	}
	for (; ch != EOF && ch != '\n'; ch = dgetc(f)) {
		// Longer than any name: reading on would take an endless line (a
		// device, a runaway pipe) to its end, a byte at a time, for nothing.
		if (*len == cap)
			return 2;
		buf[(*len)++] = (char)ch;
	}
	return derror(f) ? -1 : 1;
}
