// SPDX-License-Identifier: MIT
// Calling DOS: INT 21h with the registers it reads and sets. For the DOS
// runtime and the DOS side of the system layer only.
#pragma once

struct dosregs {
	unsigned ax, bx, cx, dx;
};

// Calls INT 21h with r; r gets the registers DOS returns. Returns whether
// DOS failed (the carry flag), in which case r.ax holds its error code.
inline bool int21(dosregs &r)
{
	bool cf;
	asm volatile("int $0x21"
	             : "=@ccc"(cf), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
	             :
	             : "esi", "edi", "memory");
	return cf;
}

// The 16-bit offset of a pointer into the program's one segment.
inline unsigned dosptr(const void *p)
{
	return (unsigned)(unsigned long)p & 0xffff;
}

// Ends the program with the given status (the errorlevel).
[[noreturn]] inline void dos_exit(int status)
{
	asm volatile("int $0x21" : : "a"(0x4c00u | ((unsigned)status & 0xff)));
	__builtin_unreachable();
}
