// SPDX-License-Identifier: MIT
#include "console.h"

void report(const char *name, size_t n, const char *text)
{
	dwriteraw(name, n, derr);
	dputs(": ", derr);
	dputs(text, derr);
	dputc('\n', derr);
	dflush(derr);
}
