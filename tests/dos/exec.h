// SPDX-License-Identifier: MIT
// Running a program from a DOS test program, as a shell does: EXEC.
#pragma once

#include "sys/dos/int21.h"

extern "C" {
// The stack pointer across EXEC, which may leave the registers changed:
// defined by each program that includes this.
extern unsigned exec_sp;
}

struct [[gnu::packed]] execblock {
	unsigned short env;        // 0: a copy of ours
	unsigned short tail, tailseg;
	unsigned short fcb1, fcb1seg, fcb2, fcb2seg;
};

// EXEC (INT 21h 4B00h): name in DS:DX, parameter block in ES:BX. Returns
// DOS's error code, or 0.
inline unsigned exec(const char *name, execblock *b)
{
	unsigned ax = 0x4b00, cf;
	asm volatile("pushl %%ebp\n\t"
	             "movl %%esp, exec_sp\n\t"
	             "int $0x21\n\t"
	             "movw %%cs, %%bx\n\t"
	             "movw %%bx, %%ds\n\t"
	             "movw %%bx, %%es\n\t"
	             "movw %%bx, %%ss\n\t"
	             "movl exec_sp, %%esp\n\t"
	             "popl %%ebp\n\t"
	             "sbbl %%ecx, %%ecx"
	             : "+a"(ax), "=c"(cf)
	             : "d"(dosptr(name)), "b"(dosptr(b))
	             : "esi", "edi", "memory", "cc");
	return cf ? (ax & 0xffff) : 0;
}
