// SPDX-License-Identifier: MIT
// The start of a .COM program, and the runtime's heap. DOS loads the file at
// offset 0x100 of one segment, sets every segment register to it and jumps
// to the first byte, with the stack at the segment's top.
#include <cstring>

#include "int21.h"
#include "sys/sys.h"

// A freestanding main is an ordinary C++ function, named by its type like
// any other: the program defines one of these, and the start calls it.
[[gnu::weak]] int main();
[[gnu::weak]] int main(int argc, char **argv);

extern "C" {
extern char __bss_start[], __bss_end[];
extern void (*__init_array_start[])(), (*__init_array_end[])();
// No destructor of a static object ever needs to run: the program's end
// is the process's end, and DOS closes the files.
void *__dso_handle;
int __cxa_atexit(void (*)(void *), void *, void *) { return 0; }
void dos_main();
}

// The code is 32-bit code run in real mode: every address must fit in 16
// bits, the stack pointer's upper half included, and string instructions
// go forward.
asm(".section .text.start,\"ax\",@progbits\n"
    ".globl _start\n"
    "_start:\n"
    "	cld\n"
    "	movzwl %sp, %esp\n"
    "	xorl %ebp, %ebp\n"
    "	calll dos_main\n");

namespace {

// The command line, after the program's name, is at offset 80h of the PSP:
// its length, then the text. It becomes blank-separated words; DOS keeps
// the program's own name outside this segment, so argv[0] is a fixed one.
char line[128];
char *args[65];

int split()
{
	unsigned n = *(const unsigned char *)0x80;
	memcpy(line, (const char *)0x81, n < 127 ? n : 127);
	int argc = 0;
	args[argc++] = (char *)"PEREKOD";
	for (char *p = line; *p && argc < 64;) {
		while (*p == ' ' || *p == '\t')
			*p++ = 0;
		if (!*p)
			break;
		args[argc++] = p;
		while (*p && *p != ' ' && *p != '\t')
			p++;
	}
	args[argc] = nullptr;
	return argc;
}

void say(const char *s)
{
	dosregs r{0x4000, 2, (unsigned)strlen(s), dosptr(s)};
	int21(r);
}

} // namespace

extern "C" void dos_main()
{
	// DOS gives a .COM all the memory there is; with less than a whole
	// segment the stack would sit on the data. The segment just past the
	// program's memory is at offset 2 of its PSP.
	unsigned short cs, top = *(volatile unsigned short *)2;
	asm("movw %%cs, %0" : "=r"(cs));
	if ((unsigned short)(top - cs) < 0x1000) {
		say("Not enough memory\r\n");
		dos_exit(8);
	}
	memset(__bss_start, 0, (size_t)(__bss_end - __bss_start));
	for (void (**f)() = __init_array_start; f != __init_array_end; f++)
		(*f)();
	int argc = split();
	int (*withargs)(int, char **) = main;
	int (*plain)() = main;
	dos_exit(withargs ? withargs(argc, args) : plain());
}
