// SPDX-License-Identifier: MIT
// The two options every command answers: --help and --version; and /?
// on Windows and DOS.
#include <cstdio>

#include "console.h"
#include "messages.h"

namespace {

bool is(const char *a, const char *o)
{
	while (*a && *a == *o)
		a++, o++;
	return *a == *o;
}

// On Windows and DOS, /? is how every command is asked for help. Elsewhere
// it is a name like any other.
bool slash(const char *a)
{
#if defined(PEREKOD_DOS) || defined(PEREKOD_WINDOWS)
	return is(a, "/?");
#else
	(void)a;
	return false;
#endif
}

// The text and a line end on standard output; a write that failed is
// reported, never passed off as done.
int show(const char *text)
{
	dputs(text, dout);
	dputc('\n', dout);
	if (dflush(dout) == EOF) {
		report("perekod", 7, derrtext(derror(dout)));
		dflush(derr);
		return 3;
	}
	return 0;
}

} // namespace

int options(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		if (is(argv[i], "--help") || slash(argv[i]))
			return show(msg_help);
		if (is(argv[i], "--version"))
			return show(msg_version);
	}
	return -1;
}
