// KEYS WORD..., a DOS program for the DOS tests: puts each word, followed
// by Enter, into the BIOS keyboard buffer (INT 16h 05h), as if typed, for
// the program run next to read from the console. The buffer holds 15 keys.
#include "dos/int21.h"

namespace {

bool key(unsigned scan, unsigned ascii)
{
	unsigned ax = 0x0500;
	asm volatile("int $0x16" : "+a"(ax) : "c"((scan << 8) | ascii) : "memory", "cc");
	return (ax & 0xff) == 0;
}

} // namespace

int main()
{
	const char *p = (const char *)0x81;
	const char *end = p + *(const unsigned char *)0x80;
	bool word = false;
	for (; p < end; p++) {
		if (*p == ' ') {
			if (word && !key(0x1c, '\r'))
				return 1;
			word = false;
			continue;
		}
		if (!key(0, (unsigned char)*p))
			return 1;
		word = true;
	}
	if (word && !key(0x1c, '\r'))
		return 1;
	return 0;
}
