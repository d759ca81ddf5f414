// SPDX-License-Identifier: MIT
// The DOS runtime's heap: the part of the program's segment between its
// data and its stack, handed out first fit. The program holds a few large
// blocks at a time (stream buffers), so a plain list of blocks is enough.
#include <cerrno>

#include "sys/sys.h"

// Both from the linker script, sys/dos/dos.ld.
extern "C" char __bss_end[], __heap_end[];

namespace {

constexpr unsigned unit = 16;

struct block {
	unsigned size;  // of the whole block, header included
	unsigned used;
	unsigned pad[2];
};
static_assert(sizeof(block) == unit);

block *first, *limit;

block *next(block *b) { return (block *)((char *)b + b->size); }

void init()
{
	unsigned lo = ((unsigned)(unsigned long)__bss_end + unit - 1) & ~(unit - 1);
	unsigned hi = (unsigned)(unsigned long)__heap_end;
	first = (block *)(unsigned long)lo;
	limit = (block *)(unsigned long)hi;
	first->size = hi - lo;
	first->used = 0;
}

} // namespace

void *sys_alloc(size_t n)
{
	if (!first)
		init();
	if (n > 0xffff - unit) {
		errno = ENOMEM;
		return nullptr;
	}
	unsigned need = ((unsigned)n + unit - 1) / unit * unit + unit;
	for (block *b = first; b < limit; b = next(b)) {
		if (b->used)
			continue;
		// Free neighbours become one block before it is measured.
		while (next(b) < limit && !next(b)->used)
			b->size += next(b)->size;
		if (b->size < need)
			continue;
		if (b->size - need >= 2 * unit) {
			block *rest = (block *)((char *)b + need);
			rest->size = b->size - need;
			rest->used = 0;
			b->size = need;
		}
		b->used = 1;
		return b + 1;
	}
	errno = ENOMEM;
	return nullptr;
}

void sys_free(void *p)
{
	if (p)
		((block *)p - 1)->used = 0;
}
