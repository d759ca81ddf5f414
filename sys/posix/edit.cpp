// SPDX-License-Identifier: MIT
// Answers typed at a terminal on a POSIX system, read through libedit: the
// line is edited as in a shell (arrows, Home, End, Delete, Backspace,
// Ctrl-U), Tab completes file and folder names, and Up recalls the earlier
// answer. The answer is the bytes of the line as typed, as without the
// editor.
#include "sys/posix/ask.h"
#include "sys/posix/complete.h"
#include "sys/posix/editlib.h"
#include "sys/sys.h"
#include "sys/term.h"
#include "sys/utf8.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <histedit.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

EditLine *el;
History *hist;

// The question is already on the screen, as the dialogue wrote it.
const char *noprompt(EditLine *) { return ""; }

// libedit edits a character at a time only in a locale that knows the
// terminal's characters; the program itself runs in the C locale, and
// takes the environment's only around the editor. The editor is used only
// where that locale is UTF-8: elsewhere (C, POSIX, a single-byte code set)
// the terminal's characters are unknown, and the terminal's own line
// editing keeps every byte as typed.
bool editlocale()
{
	const char *l = setlocale(LC_CTYPE, "");
	return l && strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

void ownlocale()
{
	setlocale(LC_CTYPE, "C");
}

// A key read through the editor, as the line reads its keys; an escape
// sequence (an arrow, Home, Alt and a letter) is read whole and comes back
// as the escape alone. Returns 1, or 0 at the end of the input.
int key(EditLine *e, wchar_t *c)
{
	if (lib.wgetc(e, c) != 1)
		return 0;
	if (*c != 0x1b)
		return 1;
	wchar_t k;
	if (lib.wgetc(e, &k) != 1)
		return 0;
	// CSI and SS3 go on to their final byte; anything else after the
	// escape is a key held with Alt.
	if (k == '[') {
		while (lib.wgetc(e, &k) == 1)
			if (k >= 0x40 && k <= 0x7e)
				break;
	} else if (k == 'O') {
		lib.wgetc(e, &k);
	}
	return 1;
}

// Whether the user, asked, wants a list longer than the screen: y or д
// lists, n or н does not, in either case; other keys are not answers.
bool wantall(EditLine *e, size_t n)
{
	char q[256];
	int k = snprintf(q, sizeof q, texts.askall, n);
	fputc('\n', stdout);
	fflush(stdout);
	term_show(1, q, k > 0 && (size_t)k < sizeof q ? (size_t)k : 0);
	bool yes = false;
	for (wchar_t c; key(e, &c);) {
		if (c == 'y' || c == 'Y' || c == 0x0434 || c == 0x0414) {  // д Д
			yes = true;
			break;
		}
		if (c == 'n' || c == 'N' || c == 0x043d || c == 0x041d)  // н Н
			break;
	}
	if (!yes)
		fputc('\n', stdout);
	return yes;
}

// Shows the names below the line in columns, as a shell does; the line is
// drawn again under them. A list longer than the screen is asked for first.
void list(EditLine *e, const tab &t)
{
	struct winsize ws;
	bool known = ioctl(1, TIOCGWINSZ, &ws) == 0;
	size_t width = known && ws.ws_col ? ws.ws_col : 80;
	size_t height = known && ws.ws_row ? ws.ws_row : 24;
	listshape s = shape(t, width);
	if (s.rows + 1 >= height && !wantall(e, t.m.n)) {
		fflush(stdout);
		return;
	}
	fputc('\n', stdout);
	listnames(stdout, t, s);
	fflush(stdout);
}

// Tab: the name before the cursor is completed as far as the names it may
// be agree. Where several names go on differently from there, they are
// listed.
unsigned char ontab(EditLine *e, int)
{
	const LineInfo *li = lib.line(e);
	tab t;
	if (!complete(li->buffer, (size_t)(li->cursor - li->buffer), &t))
		return CC_ERROR;
	switch (t.kind) {
	case tab_add:
		lib.insertstr(e, t.add);
		return CC_REFRESH;
	case tab_list:
		list(e, t);
		return CC_REDISPLAY;
	default:
		return CC_REFRESH_BEEP;
	}
}

// Ctrl-D: on an empty line the end of the input, with nothing written on
// the screen, as the terminal's own line discipline has it; elsewhere it
// deletes the character under the cursor.
unsigned char endordelete(EditLine *e, int)
{
	const LineInfo *li = lib.line(e);
	if (li->buffer == li->lastchar)
		return CC_EOF;
	if (li->cursor == li->lastchar)
		return CC_ERROR;
	lib.cursor(e, 1);
	lib.deletestr(e, 1);
	return CC_REFRESH;
}

// What the editor reads: keys to replay first (the line as it was when a
// signal broke the read off), then the terminal's bytes, decoded here so
// that a sequence the locale cannot read is seen, not dropped as libedit
// would drop it.
struct {
	wchar_t *v = nullptr;
	size_t n = 0, at = 0;
} replay;
bool unreadable;
// Whether the terminal's input has ended (a hang-up): libedit tells it
// only as a failure, with errno as the last call left it.
bool ended;

int getch(EditLine *, wchar_t *wc)
{
	if (replay.at < replay.n) {
		*wc = replay.v[replay.at++];
		return 1;
	}
	// Strict UTF-8, read here before libedit sees a character: glibc's
	// reading takes forms past U+10FFFF, on which libedit aborts. A
	// character split by a signal goes on where it stopped; a byte that
	// cut a character short begins the next.
	static utf8_reader rd;
	static int again = -1;
	for (;;) {
		unsigned char b;
		if (again >= 0) {
			b = (unsigned char)again;
			again = -1;
		} else {
			// Not sys_read: a signal must break the read off (keep).
			ssize_t r = read(0, &b, 1);
			if (r < 0 && errno == EAGAIN) {
				// A terminal left non-blocking: the key is waited for.
				struct pollfd p = {0, POLLIN, 0};
				if (poll(&p, 1, -1) < 0)
					return -1;
				continue;
			}
			if (r < 0 && errno == EIO && hungup(0))
				r = 0;
			if (r < 0)
				return -1;
			if (r == 0) {
				ended = rd.need == 0;
				if (ended)
					return 0;
				rd = utf8_reader{};
				unreadable = true;
				*wc = 0xFFFD;
				return 1;
			}
		}
		char32_t c;
		switch (utf8_take(rd, b, &c)) {
		case utf8_more:
			continue;
		case utf8_char:
			*wc = (wchar_t)c;
			return 1;
		case utf8_cut:
			again = b;
			break;
		case utf8_bad:
			break;
		}
		// Shown as the replacement character; the answer is refused.
		unreadable = true;
		*wc = 0xFFFD;
		return 1;
	}
}

// After a signal that did not stop the program (Ctrl-Z without job
// control, Ctrl-C ignored, a resize) libedit gives up the line and starts
// the next one empty, while the screen still shows it: the line is typed
// into the new one again, control characters quoted with Ctrl-V, and the
// cursor taken back with Ctrl-B, so that the answer is the one shown.
void keep(EditLine *e)
{
	const LineInfoW *li = lib.wline(e);
	size_t n = (size_t)(li->lastchar - li->buffer), back = (size_t)(li->lastchar - li->cursor);
	size_t q = 0;
	for (size_t i = 0; i < n; i++)
		q += li->buffer[i] < 0x20 || li->buffer[i] == 0x7f;
	free(replay.v);
	replay = {};
	replay.v = (wchar_t *)malloc((n + q + back + 1) * sizeof(wchar_t));
	if (!replay.v)
		return;
	for (size_t i = 0; i < n; i++) {
		wchar_t c = li->buffer[i];
		if (c < 0x20 || c == 0x7f)
			replay.v[replay.n++] = 0x16;
		replay.v[replay.n++] = c;
	}
	for (size_t i = 0; i < back; i++)
		replay.v[replay.n++] = 0x02;
	// The line is drawn again from its start, which may be rows above the
	// cursor: as many as the screen's width now puts before it, since a
	// terminal rewraps its lines when it is resized (tmux and most do).
	// The old drawing there is cleared where the terminal can clear to the
	// end of the row; the new one covers the rest of it.
	struct winsize ws;
	size_t cols = ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col ? ws.ws_col : 80, col = 0;
	for (const wchar_t *c = li->buffer; c < li->cursor; c++) {
		int w = *c < 0x20 || *c == 0x7f ? 2 : wcwidth(*c);  // ^X for a control character
		col += w > 0 ? (size_t)w : 0;
	}
	fputc('\r', stdout);
	const char *up = nullptr, *ce = nullptr;
	if (lib.get(e, EL_GETTC, "up", &up, nullptr) == 0 && up)
		for (size_t i = 0; i < col / cols; i++)
			fputs(up, stdout);
	if (lib.get(e, EL_GETTC, "ce", &ce, nullptr) == 0 && ce)
		fputs(ce, stdout);
	fflush(stdout);
}

bool start()
{
	if (!load())
		return false;
	el = lib.init("perekod", stdin, stdout, stderr);
	if (!el)
		return false;
	hist = lib.hinit();
	HistEvent ev;
	if (hist) {
		lib.hist(hist, &ev, H_SETSIZE, 2);
		lib.set(el, EL_HIST, lib.hist, hist);
	}
	lib.set(el, EL_EDITOR, "emacs");
	lib.set(el, EL_GETCFN, getch);
	guardsignals();
	lib.set(el, EL_PROMPT, noprompt);
	// The terminal is set back before a signal stops or ends the program:
	// Ctrl-Z and Ctrl-C stay the shell's.
	lib.set(el, EL_SIGNAL, 1);
	lib.set(el, EL_ADDFN, "perekod-complete", "complete a file name", ontab);
	lib.set(el, EL_BIND, "^I", "perekod-complete", nullptr);
	lib.set(el, EL_ADDFN, "perekod-eof", "end of input, or delete a character", endordelete);
	lib.set(el, EL_BIND, "^D", "perekod-eof", nullptr);
	bindkeys(el);
	return true;
}

} // namespace

int term_ask(int fd, char *buf, size_t cap, size_t *len)
{
	*len = 0;
	if (!typed(fd))
		return -2;
	if (!isatty(1) || !editlocale() || (!el && !start())) {
		ownlocale();
		return askraw(buf, cap, len);
	}
	int n = 0;
	const char *line;
	unreadable = ended = false;
	guardfrom();
	for (;;) {
		line = lib.gets(el, &n);
		if (line || n >= 0 || errno != EINTR)
			break;
		keep(el);
	}
	guardoff();
	int e = errno;
	free(replay.v);
	replay = {};
	ownlocale();
	if (!line) {
		if (n < 0 && !ended) {
			errno = e ? e : EIO;
			return -1;
		}
		return 0;
	}
	// Bytes that are not UTF-8 cannot be edited, nor kept as typed: the
	// answer is refused, not taken shorter than typed.
	if (unreadable && strstr(line, "\xef\xbf\xbd")) {
		errno = EILSEQ;
		return -1;
	}
	size_t k = (size_t)n;
	if (k > 0 && line[k - 1] == '\n')
		k--;
	if (!oneline(line, k)) {
		errno = EINVAL;
		return -1;
	}
	// Up at the next question brings this answer back.
	char *kept = hist && k > 0 ? strndup(line, k) : nullptr;
	if (kept) {
		HistEvent ev;
		lib.hist(hist, &ev, H_ENTER, kept);
		free(kept);
	}
	*len = k < cap ? k : cap;
	memcpy(buf, line, *len);
	return 1;
}
