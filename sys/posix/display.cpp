// SPDX-License-Identifier: MIT
// What a terminal shows on a POSIX system: a UTF-8 terminal displays code
// page 866 bytes as the same characters a DOS console would show.
#include "sys/sys.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// Each byte's UTF-8 form; a byte table cannot split a character, so any
// buffer edge is a character edge.
struct shown {
	unsigned char len[256];
	char seq[256][4];
};

// Built at the first show. A guarded static would bring in the C++
// runtime's exception machinery, a third of the program, which every run
// would then load, for a program with one thread.
shown t;
bool built;

void build()
{
	for (int i = 0; i < 256; i++) {
		t.len[i] = 1;
		t.seq[i][0] = (char)i;
	}
	// Without the converter the bytes are shown as they are: unreadable
	// Cyrillic, but the dialogue goes on.
	iconv_t cd = iconv_open("UTF-8", "CP866");
	if (cd == (iconv_t)-1)
		return;
	for (int i = 0x80; i < 256; i++) {
		char in = (char)i, out[4];
		char *ip = &in, *op = out;
		size_t il = 1, ol = sizeof out;
		if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && il == 0) {
			t.len[i] = (unsigned char)(sizeof out - ol);
			for (size_t k = 0; k < t.len[i]; k++)
				t.seq[i][k] = out[k];
		}
		iconv(cd, nullptr, nullptr, nullptr, nullptr);
	}
	iconv_close(cd);
}

bool writeall(int fd, const char *p, size_t n)
{
	while (n) {
		long w = sys_write(fd, p, n);
		if (w <= 0) {
			if (w == 0)
				errno = EIO;
			return false;
		}
		p += w;
		n -= (size_t)w;
	}
	return true;
}

} // namespace

long sys_show(int fd, const void *buf, size_t n)
{
	if (!built) {
		build();
		built = true;
	}
	const unsigned char *s = (const unsigned char *)buf;
	// The screen gets the text in pieces of up to sys_show_piece bytes.
	// Each byte's form is copied as 4 bytes, of which its length counts.
	char out[sys_show_piece];
	size_t k = 0;
	for (size_t i = 0; i < n; i++) {
		if (sizeof out - k < 4) {
			if (!writeall(fd, out, k))
				return -1;
			k = 0;
		}
		memcpy(out + k, t.seq[s[i]], 4);
		k += t.len[s[i]];
	}
	if (k && !writeall(fd, out, k))
		return -1;
	return (long)n;
}
