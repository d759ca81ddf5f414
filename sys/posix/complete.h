// SPDX-License-Identifier: MIT
// Tab at the line editor: which names in a folder the typed name may go on
// to, what Tab adds to it, and their list in columns. Apart from the editor
// and the terminal; names are read as strict UTF-8, as the editor reads
// keys, whatever the locale.
#pragma once

#include <cstddef>
#include <cstdio>

// The names in a folder that begin with a prefix, sorted by their bytes.
struct matches {
	char **v = nullptr;
	size_t n = 0;
	matches() = default;
	matches(const matches &) = delete;
	matches &operator=(const matches &) = delete;
	~matches();
};

// What Tab does with the name typed before the cursor.
enum tab_kind : unsigned char {
	tab_beep,  // nothing to add, and no list: the terminal beeps
	tab_add,   // add: the bytes to insert at the cursor
	tab_list,  // the names go on differently: list them
};

struct tab {
	tab_kind kind = tab_beep;
	char *add = nullptr;
	char *typed = nullptr;  // the typed name, cut at its last slash
	const char *dir = ".";  // the folder the names are in
	matches m;
	tab() = default;
	tab(const tab &) = delete;
	tab &operator=(const tab &) = delete;
	~tab();
};

// Completes the n bytes typed before the cursor, as a shell does: as far as
// the names agree, in whole characters; a folder gets its slash; a name
// that is not UTF-8 is never added. Returns false where memory ran out.
bool complete(const char *line, size_t n, tab *t);

// How the names of a tab_list take a screen of width columns.
struct listshape {
	size_t per;    // names on a row
	size_t rows;   // rows
	size_t width;  // columns each name takes, with its slash
};
listshape shape(const tab &t, size_t width);

// Writes the names of a tab_list in columns, down each column first, each
// row ending in a line feed; a folder's name ends in a slash. A name's
// control bytes go out as the gate shows them (term_typed): as glyphs.
void listnames(FILE *out, const tab &t, const listshape &s);
