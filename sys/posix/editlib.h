// SPDX-License-Identifier: MIT
// libedit as the line editor (edit.cpp) uses it: the library loaded at run
// time, and the keys bound as terminals send them.
#pragma once

#include <histedit.h>

// libedit is loaded when the first answer is typed at a terminal, not at
// start-up: a run from a pipe or a file starts as fast as without it, and
// a machine without the library still has the program.
struct editlib {
	decltype(&::el_init) init;
	decltype(&::el_set) set;
	decltype(&::el_gets) gets;
	decltype(&::el_wgetc) wgetc;
	decltype(&::el_get) get;
	decltype(&::el_line) line;
	decltype(&::el_wline) wline;
	decltype(&::el_insertstr) insertstr;
	decltype(&::el_cursor) cursor;
	decltype(&::el_deletestr) deletestr;
	decltype(&::history_init) hinit;
	decltype(&::history) hist;
};
extern editlib lib;

// Loads the library; false where it cannot be had.
bool load();

// Binds on e the keys that terminals send beyond what the terminal's
// entry names: Home and End as tmux sends them, the page keys,
// the marks around a paste.
void bindkeys(EditLine *e);
