// SPDX-License-Identifier: MIT
// ERRTO FILE PROGRAM [ARGUMENTS], a DOS program for the DOS tests: runs
// PROGRAM with its standard error sent to FILE (created, or emptied), since
// the DOS shell can redirect only standard input and output, and ends with
// PROGRAM's exit status as its own, so that the shell's ERRORLEVEL is
// PROGRAM's.
#include <cstring>

#include "exec.h"
#include "sys/dos/int21.h"

extern "C" {
unsigned exec_sp;  // see exec.h
}

namespace {

char errname[128], prog[128], tail[128];
execblock block;

void say(int fd, const char *s)
{
	dosregs r{0x4000, (unsigned)fd, (unsigned)strlen(s), dosptr(s)};
	int21(r);
}

// The next word of the command line at p, into w; returns where it ends.
const char *word(const char *p, const char *end, char *w)
{
	while (p < end && *p == ' ')
		p++;
	size_t n = 0;
	while (p < end && *p != ' ' && n < 127)
		w[n++] = *p++;
	w[n] = 0;
	return p;
}

} // namespace

int main()
{
	unsigned short cs;
	asm("movw %%cs, %0" : "=r"(cs));
	// A .COM owns all memory; the child needs some of it back.
	dosregs r{0x4a00, 0x1000, 0, 0};
	int21(r);

	// The command line, after the name, at offset 80h of the PSP: its
	// length, then the text.
	const char *line = (const char *)0x81;
	const char *end = line + *(const unsigned char *)0x80;
	const char *rest = word(word(line, end, errname), end, prog);
	if (!errname[0] || !prog[0]) {
		say(2, "usage: ERRTO FILE PROGRAM [ARGUMENTS]\r\n");
		return 255;
	}
	size_t n = (size_t)(end - rest);
	tail[0] = (char)n;
	memcpy(tail + 1, rest, n);
	tail[n + 1] = '\r';

	r = dosregs{0x3c00, 0, 0, dosptr(errname)};
	if (int21(r)) {
		say(2, "ERRTO: cannot create the file for standard error\r\n");
		return 255;
	}
	unsigned file = r.ax;
	r = dosregs{0x4500, 2, 0, 0};
	int21(r);
	unsigned saved = r.ax;
	r = dosregs{0x4600, file, 2, 0};
	int21(r);
	r = dosregs{0x3e00, file, 0, 0};
	int21(r);

	block = execblock{0, (unsigned short)dosptr(tail), cs, 0x5c, cs, 0x6c, cs};
	unsigned e = exec(prog, &block);

	r = dosregs{0x4600, saved, 2, 0};
	int21(r);
	r = dosregs{0x3e00, saved, 0, 0};
	int21(r);
	if (e) {
		say(2, "ERRTO: cannot run the program\r\n");
		return 255;
	}
	// The child's exit status is in AL.
	r = dosregs{0x4d00, 0, 0, 0};
	int21(r);
	return (int)(r.ax & 0xff);
}
