// SPDX-License-Identifier: MIT
// The two options every command answers: --help and --version; and /?
// on Windows and DOS.
#include <cstdio>
#include <cstring>

#include "console.h"
#include "messages.h"
#include "sys/term.h"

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
// reported, never passed off as done. These texts are the program's own,
// not the DOS dialogue: a file or a pipe gets them as its reader there
// expects them (term_own), a terminal through its gate.
int show(const char *text)
{
	bool tty = dterminal(dout);
	for (size_t n = strlen(text), used; n > 0; text += used, n -= used) {
		char piece[256];
		size_t k = tty ? (used = n) : term_own(text, n, piece, sizeof piece, &used);
		if (dwrite(tty ? text : piece, k, dout) == EOF)
			break;
	}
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
	// The program takes no arguments: the dialogue goes on, but not before
	// it says so, lest a name given there seem to be taken.
	if (argc > 1)
		report("perekod", 7, msg_noargs);
	return -1;
}
