// SPDX-License-Identifier: MIT
// SCREEN FILE, a DOS program for the DOS tests: writes the characters of
// the text-mode screen (80 by 25, at B800:0000) to FILE, a line each,
// without the blanks at their ends: what a person at the console sees.
#include <cstring>

#include "sys/dos/int21.h"

namespace {

unsigned char cells[80 * 25 * 2];
char text[25 * 82];

} // namespace

int main(int argc, char **argv)
{
	if (argc != 2)
		return 1;
	// The screen is outside the program's segment: DS points at it while
	// its cells are copied into ours.
	asm volatile("pushw %%ds\n\t"
	             "movw $0xb800, %%ax\n\t"
	             "movw %%ax, %%ds\n\t"
	             "xorl %%esi, %%esi\n\t"
	             "rep movsb\n\t"
	             "popw %%ds"
	             :
	             : "D"(dosptr(cells)), "c"(sizeof cells)
	             : "eax", "esi", "memory");
	size_t n = 0;
	for (int row = 0; row < 25; row++) {
		int end = 80;
		while (end > 0 && cells[(row * 80 + end - 1) * 2] == ' ')
			end--;
		for (int col = 0; col < end; col++)
			text[n++] = (char)cells[(row * 80 + col) * 2];
		text[n++] = '\r';
		text[n++] = '\n';
	}

	dosregs r{0x3c00, 0, 0, dosptr(argv[1])};
	if (int21(r))
		return 1;
	unsigned fd = r.ax;
	r = dosregs{0x4000, fd, (unsigned)n, dosptr(text)};
	bool bad = int21(r) || r.ax != n;
	r = dosregs{0x3e00, fd, 0, 0};
	return int21(r) || bad;
}
