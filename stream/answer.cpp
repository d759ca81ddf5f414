// SPDX-License-Identifier: MIT
// The answer reader: one line of standard input under the DOS rules.
#include "stream.h"

#include <cerrno>

namespace {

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
	int ch = dgetc(f);
	if (ch == EOF)
		return derror(f) ? -1 : 0;
	for (; ch != EOF && ch != '\n'; ch = dgetc(f)) {
		// Longer than any name: reading on would take an endless line (a
		// device, a runaway pipe) to its end, a byte at a time, for nothing.
		if (*len == cap)
			return 2;
		buf[(*len)++] = (char)ch;
	}
	return derror(f) ? -1 : 1;
}
