// SPDX-License-Identifier: MIT
// The two options every command answers: --help and --version.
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
		if (is(argv[i], "--help"))
			return show(msg_help);
		if (is(argv[i], "--version"))
			return show(msg_version);
	}
	return -1;
}
