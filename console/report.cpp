// SPDX-License-Identifier: MIT
#include "console.h"

#include "sys/term.h"

namespace {

// A name as the user gave it: back to a terminal as typed; to a file or a
// pipe as such a reader expects a name (on Windows, code page 866).
void writename(const char *s, size_t n)
{
	if (dterminal(derr)) {
		dwritetyped(s, n, derr, term_typed);
		return;
	}
	char piece[256];
	while (n > 0) {
		size_t used;
		size_t k = term_nameout(s, n, piece, sizeof piece, &used);
		if (dwrite(piece, k, derr) == EOF)
			return;
		s += used;
		n -= used;
	}
}

} // namespace

void report(const char *name, size_t n, const char *text)
{
	writename(name, n);
	dputs(": ", derr);
	dputs(text, derr);
	dputc('\n', derr);
	dflush(derr);
}
