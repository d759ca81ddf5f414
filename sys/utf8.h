// SPDX-License-Identifier: MIT
// One character in UTF-8, for the systems whose terminal side writes it
// (posix/, win/).
#pragma once

#include <cstddef>

// Writes the UTF-8 form of c into out (room for 4 bytes) and returns its
// length. A lone half of a surrogate pair, or a value past U+10FFFF, is
// written as U+FFFD.
inline size_t utf8_encode(char32_t c, char out[4])
{
	if ((c >= 0xd800 && c < 0xe000) || c > 0x10ffff)
		c = 0xfffd;
	if (c < 0x80) {
		out[0] = (char)c;
		return 1;
	}
	if (c < 0x800) {
		out[0] = (char)(0xc0 | c >> 6);
		out[1] = (char)(0x80 | (c & 0x3f));
		return 2;
	}
	if (c < 0x10000) {
		out[0] = (char)(0xe0 | c >> 12);
		out[1] = (char)(0x80 | (c >> 6 & 0x3f));
		out[2] = (char)(0x80 | (c & 0x3f));
		return 3;
	}
	out[0] = (char)(0xf0 | c >> 18);
	out[1] = (char)(0x80 | (c >> 12 & 0x3f));
	out[2] = (char)(0x80 | (c >> 6 & 0x3f));
	out[3] = (char)(0x80 | (c & 0x3f));
	return 4;
}
