// SPDX-License-Identifier: MIT
// One character in UTF-8, for the systems whose terminal side writes it
// (posix/, win/), and its strict reading: what a terminal's line editor and
// Tab take as text.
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

// Reads UTF-8 a byte at a time, strictly: no over-long form, no surrogate,
// nothing past U+10FFFF, no byte that cannot begin or go on a character.
struct utf8_reader {
	char32_t c = 0;
	unsigned need = 0;      // continuation bytes still to come
	unsigned char lo = 0x80, hi = 0xbf;  // the next one's range
};

enum utf8_step {
	utf8_more,   // the character goes on
	utf8_char,   // *c is the character the byte ended
	utf8_bad,    // the byte is no part of any character
	utf8_cut,    // the character begun was cut off: the byte begins anew
};

inline utf8_step utf8_take(utf8_reader &r, unsigned char b, char32_t *c)
{
	if (r.need == 0) {
		r.lo = 0x80;
		r.hi = 0xbf;
		if (b < 0x80) {
			*c = b;
			return utf8_char;
		}
		if (b >= 0xc2 && b <= 0xdf) {
			r.need = 1;
			r.c = b & 0x1f;
		} else if (b >= 0xe0 && b <= 0xef) {
			r.need = 2;
			r.c = b & 0x0f;
			r.lo = b == 0xe0 ? 0xa0 : 0x80;  // over-long below
			r.hi = b == 0xed ? 0x9f : 0xbf;  // the surrogates
		} else if (b >= 0xf0 && b <= 0xf4) {
			r.need = 3;
			r.c = b & 0x07;
			r.lo = b == 0xf0 ? 0x90 : 0x80;  // over-long below
			r.hi = b == 0xf4 ? 0x8f : 0xbf;  // past U+10FFFF
		} else {
			return utf8_bad;
		}
		return utf8_more;
	}
	if (b < r.lo || b > r.hi) {
		r = utf8_reader{};
		return utf8_cut;
	}
	r.c = r.c << 6 | (b & 0x3f);
	r.lo = 0x80;
	r.hi = 0xbf;
	if (--r.need)
		return utf8_more;
	*c = r.c;
	return utf8_char;
}

// The longest prefix of the n bytes at s that is whole characters of
// strict UTF-8.
inline size_t utf8_whole(const char *s, size_t n)
{
	utf8_reader r;
	size_t end = 0;
	for (size_t i = 0; i < n; i++) {
		char32_t c;
		utf8_step t = utf8_take(r, (unsigned char)s[i], &c);
		if (t == utf8_char)
			end = i + 1;
		else if (t != utf8_more)
			break;
	}
	return end;
}

// Whether the n bytes at s are strict UTF-8, whole.
inline bool utf8_valid(const char *s, size_t n)
{
	return utf8_whole(s, n) == n;
}

// How many characters the n bytes at s hold, when they are strict UTF-8.
inline size_t utf8_count(const char *s, size_t n)
{
	size_t k = 0;
	for (size_t i = 0; i < n; i++)
		k += ((unsigned char)s[i] & 0xc0) != 0x80;
	return k;
}
