// SPDX-License-Identifier: MIT
// What a block scanner does, written out plainly, one byte at a time: the
// rules every scanner is held to, by the unit tests and, under wine, by the
// Windows build's own scanner program (tests/windows/scanners.cpp).
#pragma once

#include <cstddef>
#include <string>

#include "transcode/transcode.h"

// How many bytes a scanner takes and what it writes to the echo.
struct taken {
	size_t k;
	std::string echo;
};

// What a scanner takes from in[0, n) and writes to the echo within room
// bytes: a CR is dropped, an LF goes out as CR LF, any other byte as itself;
// it stops after the end mark, before a Ctrl-Z, or before what would not fit.
inline taken plain(const unsigned char *in, size_t n, size_t room)
{
	taken t{0, ""};
	for (; t.k < n; t.k++) {
		unsigned char r = in[t.k];
		if (r == '\r')
			continue;
		if (r == 0x1a)
			break;
		std::string w = r == '\n' ? "\r\n" : std::string(1, (char)r);
		if (t.echo.size() + w.size() > room)
			break;
		t.echo += w;
		if (r == END_MARK) {
			t.k++;
			break;
		}
	}
	return t;
}
