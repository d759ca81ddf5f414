// SPDX-License-Identifier: MIT
// libedit loaded, and its keys bound.
#include "sys/posix/editlib.h"

#include <dlfcn.h>
#include <type_traits>

editlib lib;

bool load()
{
	void *h = dlopen(PEREKOD_LIBEDIT, RTLD_NOW | RTLD_LOCAL);
	if (!h)
		return false;
	bool ok = true;
	auto sym = [&](auto &f, const char *name) {
		f = (std::remove_reference_t<decltype(f)>)dlsym(h, name);
		ok = ok && f;
	};
	sym(lib.init, "el_init");
	sym(lib.set, "el_set");
	sym(lib.gets, "el_gets");
	sym(lib.wgetc, "el_wgetc");
	sym(lib.get, "el_get");
	sym(lib.line, "el_line");
	sym(lib.wline, "el_wline");
	sym(lib.insertstr, "el_insertstr");
	sym(lib.cursor, "el_cursor");
	sym(lib.deletestr, "el_deletestr");
	sym(lib.hinit, "history_init");
	sym(lib.hist, "history");
	return ok;
}

namespace {

// A key with no use in a name (Page Up, Page Down) and the marks
// around a paste, which a terminal sends where the shell left bracketed
// paste on: nothing, where libedit would put the sequence's tail in the
// line. The pasted text is then typed, as where the marks are off.
unsigned char ignore(EditLine *, int)
{
	return CC_NORM;
}

} // namespace

void bindkeys(EditLine *e)
{
	// Whatever the terminal's entry says: inside tmux Home is ESC [ 1 ~
	// also with TERM=xterm-256color, whose entry has ESC O H.
	static const char *const keys[][2] = {
		{"\033[1~", "ed-move-to-beg"}, {"\033[4~", "ed-move-to-end"}, {"\033[5~", "perekod-ignore"},
		{"\033[6~", "perekod-ignore"}, {"\033[200~", "perekod-ignore"}, {"\033[201~", "perekod-ignore"},
	};
	lib.set(e, EL_ADDFN, "perekod-ignore", "a key of no use here", ignore);
	for (auto &k : keys)
		lib.set(e, EL_BIND, k[0], k[1], nullptr);
}

