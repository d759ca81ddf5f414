// SPDX-License-Identifier: MIT
// The gate to a terminal on a POSIX system: every byte the program sends a
// terminal passes here (the dialogue, the echo, the reports, Tab's list,
// its question). A UTF-8 terminal displays code page 866 bytes as the same
// characters a DOS console would show. A DOS console without ANSI.SYS shows
// the control bytes as glyphs and acts only on BEL, BS, TAB, LF and CR: so
// here too, and a text cannot drive the terminal (clear it, retitle it) with
// escape sequences. A name (typed, or found by Tab) goes out as typed, in
// the terminal's own encoding, with every control byte a glyph, those five
// too: a name is one line. A terminal in another code set (the locale's, as
// LC_ALL, LC_CTYPE or LANG name it) gets the same characters in that code
// set; C and POSIX name none, and are taken for UTF-8, as most terminals
// are. Files and pipes never pass the gate: they get every byte, but for
// the two texts turned here for them (term_nameout, term_own).
#include "sys/posix/ask.h"
#include "sys/copyname.h"
#include "sys/glyphs.h"
#include "sys/sys.h"
#include "sys/term.h"
#include "sys/utf8.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace {

// Each byte's UTF-8 form; a byte table cannot split a character, so any
// buffer edge is a character edge.
struct shown {
	unsigned char len[256];
	char seq[256][4];
};

// The locale's code set, read in passing: the locale of the moment (the
// program's C, or the editor's) is set back after. Empty for C, POSIX or a
// locale the system lacks.
const char *codeset()
{
	static char set[64], was[256];
	snprintf(was, sizeof was, "%s", setlocale(LC_CTYPE, nullptr));
	const char *l = setlocale(LC_CTYPE, "");
	if (l && strcmp(l, "C") != 0 && strcmp(l, "POSIX") != 0)
		snprintf(set, sizeof set, "%s", nl_langinfo(CODESET));
	setlocale(LC_CTYPE, was);
	return set;
}

// The locale's code set as iconv names it: UTF-8 for C and POSIX, as the
// screen takes them.
const char *localset()
{
	static const char *set;
	if (!set) {
		set = codeset();
		if (!*set)
			set = "UTF-8";
	}
	return set;
}

// The nearest plain form of a character a code set lacks, so that a table
// still reads as one: its lines as - and |, its corners and joints as +,
// the shades and blocks as #. Anything else is '?'.
char plain(const char *seq, size_t len)
{
	utf8_reader r;
	char32_t c = 0;
	for (size_t k = 0; k < len; k++)
		utf8_take(r, (unsigned char)seq[k], &c);
	if (c == 0x2500 || c == 0x2550)
		return '-';
	if (c == 0x2502 || c == 0x2551)
		return '|';
	if (c >= 0x2500 && c < 0x2580)
		return '+';
	if (c >= 0x2580 && c < 0x25a0)
		return '#';
	return '?';
}

// The UTF-8 forms turned into the locale's code set; a character it lacks
// is shown as its plain form (plain). The bytes that act (and ASCII) are
// the same in all of them. Only the bytes for which which() holds are
// UTF-8 forms to turn.
shown local(const shown &utf8, bool (*which)(int))
{
	const char *set = codeset();
	if (!*set || strcmp(set, "UTF-8") == 0)
		return utf8;
	iconv_t cd = iconv_open(set, "UTF-8");
	if (cd == (iconv_t)-1)
		return utf8;
	shown t = utf8;
	for (int i = 0; i < 256; i++) {
		if (!which(i) || (utf8.len[i] == 1 && (unsigned char)utf8.seq[i][0] < 0x80))
			continue;
		char in[4], out[4];
		memcpy(in, utf8.seq[i], 4);
		char *ip = in, *op = out;
		size_t il = utf8.len[i], ol = sizeof out;
		if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && il == 0 && ol < sizeof out) {
			t.len[i] = (unsigned char)(sizeof out - ol);
			memcpy(t.seq[i], out, t.len[i]);
		} else {
			t.len[i] = 1;
			t.seq[i][0] = plain(utf8.seq[i], utf8.len[i]);
		}
		iconv(cd, nullptr, nullptr, nullptr, nullptr);
	}
	iconv_close(cd);
	return t;
}

bool every(int) { return true; }
bool control(int b) { return dos_control((unsigned char)b); }

// Each byte as itself, and the control bytes that acts() leaves as
// their glyphs.
shown glyphs(bool (*acts)(unsigned char))
{
	shown t{};
	for (int i = 0; i < 256; i++) {
		t.len[i] = 1;
		t.seq[i][0] = (char)i;
		if (dos_control((unsigned char)i) && !acts((unsigned char)i))
			t.len[i] = (unsigned char)utf8_encode(dos_glyphof((unsigned char)i), t.seq[i]);
	}
	return t;
}

bool never(unsigned char) { return false; }

// A name's bytes: as typed, but for the control bytes, every one a glyph.
shown names()
{
	return local(glyphs(never), control);
}

// Code page 866 as the DOS console shows it.
shown text()
{
	shown t = glyphs(dos_acts);
	// Without the converter the bytes are shown as they are: unreadable
	// Cyrillic, but the dialogue goes on.
	iconv_t cd = iconv_open("UTF-8", "CP866");
	if (cd == (iconv_t)-1)
		return t;
	for (int i = 0x80; i < 256; i++) {
		char in = (char)i, out[4];
		char *ip = &in, *op = out;
		size_t il = 1, ol = sizeof out;
		if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && il == 0) {
			t.len[i] = (unsigned char)(sizeof out - ol);
			for (size_t k = 0; k < t.len[i]; k++)
				t.seq[i][k] = out[k];
		}
		iconv(cd, nullptr, nullptr, nullptr, nullptr);
	}
	iconv_close(cd);
	return local(t, every);
}

bool writeall(int fd, const char *p, size_t n)
{
	while (n) {
		long w = sys_write(sys_std(fd), p, n);
		if (w <= 0) {
			if (w == 0)
				errno = EIO;
			return false;
		}
		p += w;
		n -= (size_t)w;
	}
	return true;
}

// Built at the first show. A guarded static would bring in the C++
// runtime's exception machinery, a third of the program, which every run
// would then load, for a program with one thread.
shown texttable, nametable;
bool built;

void buildall()
{
	if (!built) {
		texttable = text();
		nametable = names();
		built = true;
	}
}

// The n bytes at buf on the terminal fd, each in its form in t.
long gate(int fd, const shown &t, const void *buf, size_t n)
{
	const unsigned char *s = (const unsigned char *)buf;
	// The screen gets the text in pieces of up to term_piece bytes.
	// Each byte's form is copied as 4 bytes, of which its length counts.
	char out[term_piece];
	size_t k = 0;
	for (size_t i = 0; i < n; i++) {
		if (sizeof out - k < 4) {
			if (!writeall(fd, out, k))
				return -1;
			k = 0;
		}
		memcpy(out + k, t.seq[s[i]], 4);
		k += t.len[s[i]];
	}
	if (k && !writeall(fd, out, k))
		return -1;
	return (long)n;
}

} // namespace

long term_show(int fd, const void *buf, size_t n)
{
	buildall();
	return gate(fd, texttable, buf, n);
}

long term_typed(int fd, const void *buf, size_t n)
{
	// A POSIX terminal is given back the bytes it sent, but for the
	// control bytes.
	buildall();
	return gate(fd, nametable, buf, n);
}

size_t nameform(unsigned char b, char out[4])
{
	buildall();
	memcpy(out, nametable.seq[b], 4);
	return nametable.len[b];
}

namespace {

// The length of the first character of the n bytes at s, read as UTF-8;
// where they are not one, the bytes that cannot begin or make one.
size_t charlen(const char *s, size_t n)
{
	utf8_reader r;
	char32_t c;
	for (size_t i = 0; i < n; i++) {
		utf8_step t = utf8_take(r, (unsigned char)s[i], &c);
		if (t == utf8_char || t == utf8_bad)
			return i + 1;
		if (t == utf8_cut)
			return i;
	}
	return n;
}

// Text for a file or a pipe, from one code set to another through cd, at
// most cap bytes of it into out: a character the other lacks, or bytes
// that are no character, as one '?' (a UTF-8 character, or a byte, at a
// time). Whole characters only; *used is how many bytes of in were taken.
// Without the converter the bytes are copied.
size_t recode(iconv_t cd, bool fromutf8, const char *in, size_t n, char *out, size_t cap,
              size_t *used)
{
	if (cd == (iconv_t)-1)
		return copyname(in, n, out, cap, used);
	char *ip = const_cast<char *>(in), *op = out;
	size_t il = n, ol = cap;
	while (il > 0 && ol > 0 && iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 && errno != E2BIG) {
		size_t skip = fromutf8 ? charlen(ip, il) : 1;
		if (ol == 0)
			break;
		*op++ = '?';
		ol--;
		ip += skip;
		il -= skip;
		iconv(cd, nullptr, nullptr, nullptr, nullptr);
	}
	*used = n - il;
	return cap - ol;
}

// Opened at the first use, as the tables are built.
iconv_t namecd, owncd;
bool opened;

void openall()
{
	if (!opened) {
		namecd = iconv_open("CP866", localset());
		owncd = iconv_open(localset(), "CP866");
		opened = true;
	}
}

} // namespace

size_t term_nameout(const char *in, size_t n, char *out, size_t cap, size_t *used)
{
	// A name is in the locale's code set, as the system keeps it; a
	// report in a file is code page 866 throughout, as its reason is.
	openall();
	return recode(namecd, strcmp(localset(), "UTF-8") == 0, in, n, out, cap, used);
}

size_t term_own(const char *in, size_t n, char *out, size_t cap, size_t *used)
{
	openall();
	return recode(owncd, false, in, n, out, cap, used);
}

void term_start(const term_texts &t)
{
	texts = t;
}
