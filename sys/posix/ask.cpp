// SPDX-License-Identifier: MIT
// Answers typed at a POSIX terminal without the line editor: a terminal
// that edits lines itself is read here a line at a time, whole; a raw one,
// a byte at a time.
#include "sys/posix/ask.h"
#include "sys/sys.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

term_texts texts;

namespace {

// Whether the line before ended in a CR: an LF right after it is the same
// line end, as a terminal may send CR LF.
bool aftercr;

// One byte typed at a terminal in raw mode: a read that returns nothing
// (VMIN 0) is waited on, and only a hung-up terminal ends the input.
long rawbyte(unsigned char *b)
{
	for (;;) {
		long n = sys_read(sys_std(0), b, 1);
		if (n > 0)
			return n;
		if (hungup(0))
			return 0;
		if (n < 0)
			return -1;
		struct pollfd p = {0, POLLIN, 0};
		if (poll(&p, 1, -1) < 0 && errno != EINTR)
			return -1;
	}
}

// A line from a terminal that edits lines itself: a read there takes at
// most one line, which its buffer holds whole (4096 bytes on Linux), and
// is read on to its line end, so that none of it is left for the program
// that reads the terminal next. Ctrl-D in a line hands over what is typed
// so far, and the line goes on; at its start, the input ends.
int askcooked(const struct termios &t, char *buf, size_t cap, size_t *len)
{
	static char line[8192];
	bool begun = false;
	for (;;) {
		long n = sys_read(sys_std(0), line, sizeof line);
		if (n < 0 && !hungup(0))
			return -1;
		// A hang-up: the line never ended with Enter, even where Ctrl-D
		// handed over part of it, and is no answer.
		if (n < 0) {
			*len = 0;
			return 0;
		}
		// Ctrl-D at the start of the line ends the input, and what it handed
		// over before is the answer; a hang-up may first give the part of
		// the line typed, which is none.
		if (n == 0 && hungup(0)) {
			*len = 0;
			return 0;
		}
		if (n == 0)
			break;
		begun = true;
		unsigned char last = (unsigned char)line[n - 1];
		bool end = last == '\n' || (last != _POSIX_VDISABLE &&
		           (last == t.c_cc[VEOL] || last == t.c_cc[VEOL2]));
		size_t k = (size_t)n - end;
		// A terminal that sends CR LF for Enter: the CR is the line end's.
		// Where the terminal turns a CR into a line end (or drops it)
		// itself, a CR in the line was quoted (Ctrl-V Ctrl-M), and the
		// screen shows it as ^M: it stays, and the answer is refused.
		if (end && k > 0 && line[k - 1] == '\r' && !(t.c_iflag & (ICRNL | IGNCR)))
			k--;
		size_t keep = k < cap - *len ? k : cap - *len;
		memcpy(buf + *len, line, keep);
		*len += keep;
		if (end)
			break;
	}
	if (!oneline(buf, *len)) {
		*len = 0;
		errno = EINVAL;
		return -1;
	}
	return begun;
}

} // namespace

bool hungup(int fd)
{
	int e = errno;
	struct pollfd p = {fd, POLLIN, 0};
	bool gone = poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
	errno = e;
	return gone;
}

bool oneline(const char *s, size_t n)
{
	const char *z = (const char *)memchr(s, 0x1a, n);
	return !memchr(s, '\n', n) && !memchr(s, '\r', n) && (!z || z == s + n - 1);
}

bool typed(int fd)
{
	return fd == 0 && isatty(0);
}

int askraw(char *buf, size_t cap, size_t *len)
{
	*len = 0;
	struct termios t;
	if (tcgetattr(0, &t) != 0)
		return -2;
	if (t.c_lflag & ICANON)
		return askcooked(t, buf, cap, len);
	// Enter sends a CR where the terminal does not turn it into an LF: at
	// a terminal a CR ends the answer, where the DOS rules would drop it.
	bool begun = false;
	for (;;) {
		unsigned char b;
		long n = rawbyte(&b);
		if (n < 0)
			return -1;
		// A hang-up: what was typed without Enter is no answer, as the
		// terminal's own editing and the line editor drop it too. A name
		// never confirmed must not name a file to write.
		if (n == 0) {
			*len = 0;
			return 0;
		}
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
int term_ask(int fd, char *buf, size_t cap, size_t *len)
{
	*len = 0;
	return typed(fd) ? askraw(buf, cap, len) : -2;
}
#endif
