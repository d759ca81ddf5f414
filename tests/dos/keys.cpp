// SPDX-License-Identifier: MIT
// KEYS WORD..., a DOS program for the DOS tests: puts each word, followed
// by Enter, into the BIOS keyboard buffer (INT 16h 05h), as if typed, for
// the program run next to read from the console. The buffer holds 15 keys.
// "^C" in a word is Ctrl-C, as the keyboard gives it: 03h.
namespace {

bool key(unsigned scan, unsigned ascii)
{
	unsigned ax = 0x0500;
	asm volatile("int $0x16" : "+a"(ax) : "c"((scan << 8) | ascii) : "memory", "cc");
	return (ax & 0xff) == 0;
}

} // namespace

int main(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		for (const char *p = argv[i]; *p; p++) {
			bool ctrlc = p[0] == '^' && p[1] == 'C';
			if (ctrlc)
				p++;
			if (!(ctrlc ? key(0x2e, 0x03) : key(0, (unsigned char)*p)))
				return 1;
		}
		if (!key(0x1c, '\r'))
			return 1;
	}
	return 0;
}
