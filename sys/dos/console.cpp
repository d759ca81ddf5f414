// SPDX-License-Identifier: MIT
// The terminal's side on DOS (term.h): the console shows code page 866 as
// it is, and reads the keyboard a line at a time with its own editing.
#include "sys/term.h"

#include <cerrno>
#include <cstring>

#include "dos.h"
#include "int21.h"
#include "sys/copyname.h"

namespace {

// The console's line. DOS reads the keyboard a line at a time, with its own
// editing; MS-DOS keeps what a read leaves of the line for the next one,
// but DOSBox drops it, and the LF after the CR too, when asked for fewer
// bytes than the line. So standard input, when it is the console, is read a
// whole line at a time and handed out from here.
struct {
	unsigned char buf[256];
	unsigned pos, len;
} conline;

} // namespace

long conread(void *buf, size_t n)
{
	if (conline.pos == conline.len) {
		dosregs r{0x3f00, 0, sizeof conline.buf, dosptr(conline.buf)};
		if (int21(r)) {
			errno = (int)r.ax;
			return -1;
		}
		conline.pos = 0;
		conline.len = r.ax;
		// DOS's line input answers Ctrl-C by ending the program (INT 23h);
		// DOSBox hands the 03h over as a key, and calling its INT 23h from
		// here never comes back. So the ^C is shown, as DOS shows it (the
		// console's handle is its output as well), and the read is broken
		// off: the program ends there, having opened nothing.
		if (memchr(conline.buf, 0x03, conline.len)) {
			dosregs c{0x4000, 0, 4, dosptr("^C\r\n")};
			int21(c);
			conline.len = 0;
			errno = EINTR;
			return -1;
		}
	}
	size_t k = conline.len - conline.pos;
	if (k > n)
		k = n;
	memcpy(buf, conline.buf + conline.pos, k);
	conline.pos += (unsigned)k;
	return (long)k;
}

void term_start(const term_texts &)
{
	// Nothing to prepare: the console already shows code page 866, and
	// DOS's own line input lists no names.
}

long term_show(int fd, const void *buf, size_t n)
{
	// The DOS console shows code page 866 as it is.
	return doswrite(fd, buf, n);
}

long term_typed(int fd, const void *buf, size_t n)
{
	// What was typed is code page 866 too, and shown as it is.
	return doswrite(fd, buf, n);
}

size_t term_nameout(const char *in, size_t n, char *out, size_t cap, size_t *used)
{
	return copyname(in, n, out, cap, used);
}

size_t term_own(const char *in, size_t n, char *out, size_t cap, size_t *used)
{
	// Code page 866 is what a reader here expects.
	return copyname(in, n, out, cap, used);
}

int term_ask(int, char *, size_t, size_t *len)
{
	// DOS reads the console a line at a time itself: the stream reads it.
	*len = 0;
	return -2;
}
