// SPDX-License-Identifier: MIT
// The terminal's seam on Windows: the console. Its output shows code page
// 866 while the program runs; what is typed there is read as UTF-16.
#include "sys/term.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sys/copyname.h"
#include "sys/glyphs.h"
#include "sys/utf8.h"
#include "win.h"

namespace {

// The console's output code page belongs to the console, not to this
// process: it is given back as it was when the program ends, however it
// ends. The console's own input is read as UTF-16, so its input code page is
// never changed.
volatile LONG oldout;

void restorecp()
{
	if (UINT cp = (UINT)InterlockedExchange(&oldout, 0))
		SetConsoleOutputCP(cp);
}

volatile LONG broken;  // Ctrl-C, Ctrl-Break or the window closed
volatile LONG waiting;  // at the key prompt, after the run

// Ctrl-C, Ctrl-Break and closing the window do not run atexit. The code
// page is given back, and the process ends as Windows' own handler ends it
// (wine's ends it with status 0, as though it had done its work).
BOOL WINAPI onbreak(DWORD ev)
{
	// At the key prompt the run is over: Ctrl-C is the key that ends the
	// wait, and the status is the run's. A console that signals it all the
	// same (wine's does) has it put into the input as the key it is.
	if (waiting && (ev == CTRL_C_EVENT || ev == CTRL_BREAK_EVENT)) {
		INPUT_RECORD r = {};
		r.EventType = KEY_EVENT;
		r.Event.KeyEvent.bKeyDown = TRUE;
		r.Event.KeyEvent.wRepeatCount = 1;
		r.Event.KeyEvent.wVirtualKeyCode = 'C';
		r.Event.KeyEvent.uChar.UnicodeChar = 3;
		DWORD n;
		WriteConsoleInputW(handle(0), &r, 1, &n);
		return TRUE;
	}
	InterlockedExchange(&broken, 1);
	restorecp();
	ExitProcess(STATUS_CONTROL_C_EXIT);
}

// What the key is asked for with (term_texts.anykey).
const char *anykey = "";

// Started from Explorer, the program is alone on a console of its own,
// which closes the moment it ends: the user is given time to read it.
void waitkey()
{
	if (broken)
		return;
	HANDLE out = handle(1), in = handle(0);
	DWORD n;
	// Ctrl-C is a key like any other here, read as one, and the run's
	// status stands; Ctrl-Break, which the console signals all the same, is
	// let pass too (see onbreak). So it is from the moment the prompt can
	// be seen: the console is told so, and the handler knows it, before
	// the prompt goes out, and the keys typed before it are dropped first,
	// not a Ctrl-C that the handler puts in after it.
	DWORD mode = 0;
	GetConsoleMode(in, &mode);
	SetConsoleMode(in, mode & ~(DWORD)ENABLE_PROCESSED_INPUT);
	FlushConsoleInputBuffer(in);
	InterlockedExchange(&waiting, 1);
	WriteFile(out, anykey, (DWORD)strlen(anykey), &n, nullptr);
	INPUT_RECORD r;
	while (ReadConsoleInputW(in, &r, 1, &n) && n == 1) {
		if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown)
			continue;
		WORD k = r.Event.KeyEvent.wVirtualKeyCode;
		if (k != VK_SHIFT && k != VK_CONTROL && k != VK_MENU && k != VK_CAPITAL)
			break;
	}
	// Where the console outlives the program, what follows starts on a
	// line of its own.
	WriteFile(out, "\r\n", 2, &n, nullptr);
}

// Whether the console is one that the system made for this program alone
// and that closes with it, as Explorer's is: nothing else attached to it,
// and its window shown on the screen. Wine, started from a terminal, makes
// a console for the program too, with no other process on it, but one
// whose window is never shown: the terminal is its screen, and stays when
// the program ends. (So is a console made with no window, where no one
// could press a key.) The window's state is asked of user32, loaded only
// here.
bool alone()
{
	DWORD ids[2];
	if (GetConsoleProcessList(ids, 2) != 1)
		return false;
	HWND w = GetConsoleWindow();
	HMODULE user = w ? LoadLibraryW(L"user32.dll") : nullptr;
	auto shown = user ? (BOOL(WINAPI *)(HWND))(void *)GetProcAddress(user, "IsWindowVisible") : nullptr;
	return shown && shown(w);
}

// Reads up to n UTF-16 units from the console h into w. A read that Ctrl-C
// broke off is read again: the handler is ending the process, or Ctrl-C is
// ignored and nothing has happened. Returns how many came (0 at the end of
// the console's input), or -1 with errno set.
long readwide(HANDLE h, wchar_t *w, DWORD n)
{
	for (;;) {
		DWORD k = 0;
		SetLastError(0);
		BOOL ok = ReadConsoleW(h, w, n, &k, nullptr);
		if ((!ok || k == 0) && GetLastError() == ERROR_OPERATION_ABORTED) {
			Sleep(10);
			continue;
		}
		if (!ok) {
			errno = EIO;
			return -1;
		}
		return (long)k;
	}
}

// What the console typed, kept for the next answer: the console may hand
// over more than one line at a time.
wchar_t keys[1024];
DWORD keypos, keylen;
bool inputended;  // Ctrl-Z was typed: the input ends there, as in a file

// Keeps the byte b of an answer while there is room for it.
void keepbyte(char *buf, size_t cap, size_t *len, unsigned char b)
{
	if (*len < cap)
		buf[(*len)++] = (char)b;
}

// Keeps the letter c of an answer in UTF-8, as many of its bytes as there
// is room for.
void keepletter(char *buf, size_t cap, size_t *len, char32_t c)
{
	char u[4];
	size_t k = utf8_encode(c, u);
	for (size_t i = 0; i < k; i++)
		keepbyte(buf, cap, len, (unsigned char)u[i]);
}

// How many of the n bytes of UTF-8 at s are whole letters: all but a last
// one cut short.
size_t wholeletters(const char *s, size_t n)
{
	size_t end = n, k = end;
	while (k > 0 && end - k < 3 && ((unsigned char)s[k - 1] & 0xc0) == 0x80)
		k--;
	if (k > 0) {
		unsigned char lead = (unsigned char)s[k - 1];
		size_t need = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
		if (end - (k - 1) < need)
			end = k - 1;
	}
	return end;
}

} // namespace

// The input when it is the console (CON, CONIN$): read as UTF-16, as the
// answers are, and handed on as code page 866 bytes, '?' for what that
// code page lacks, whatever the console's own input code page.
long readconsole(int fd, void *buf, size_t n)
{
	static wchar_t w[4096];
	long got = readwide(handle(fd), w, (DWORD)(n < 4096 ? n : 4096));
	if (got < 0)
		return -1;
	DWORD k = (DWORD)got;
	// One byte for each unit: code page 866 has a byte for every letter it
	// has, and '?' stands for the rest, half of a surrogate pair too.
	BOOL lost;
	int m = WideCharToMultiByte(866, WC_NO_BEST_FIT_CHARS, w, (int)k, (char *)buf, (int)k, "?", &lost);
	// It gives 0 when it fails: that is no end of the text.
	if (k > 0 && m <= 0) {
		errno = EIO;
		return -1;
	}
	return m;
}

void term_start(const term_texts &t)
{
	anykey = t.anykey;
	// The program's texts and the echo are code page 866 bytes: a console
	// shows them as Cyrillic only in that code page, whatever its default.
	if (console(1) || console(2)) {
		oldout = (LONG)GetConsoleOutputCP();
		SetConsoleCtrlHandler(onbreak, TRUE);
		SetConsoleOutputCP(866);
		atexit(restorecp);
	}
	// Runs before restorecp, while the console still shows code page 866.
	if (console(0) && console(1) && console(2) && alone())
		atexit(waitkey);
}

long term_show(int fd, const void *buf, size_t n)
{
	// The console is set to code page 866 (see term_start): the bytes show
	// as they are. Its processed output acts on BEL, BS, TAB, LF and CR and
	// draws the other control bytes as the code page's glyphs, as DOS did,
	// while virtual terminal processing is off, as it is for a program that
	// does not ask for it (not checked here on a Windows console).
	return _write(fd, buf, n > INT_MAX ? INT_MAX : (unsigned)n);
}

long term_typed(int fd, const void *buf, size_t n)
{
	if (!console(fd))
		return _write(fd, buf, n > INT_MAX ? INT_MAX : (unsigned)n);
	// A name typed on the console, or from a file of answers with a byte
	// order mark, is UTF-8 (typednames), another from a pipe or a file code
	// page 866: either is shown as its letters, whatever the code page, and
	// its control bytes as the DOS console's glyphs, so that a name cannot
	// drive the console (a console with virtual terminal processing on
	// would act on an escape), nor break its line. An answer cut at its
	// limit may end in part of a letter, whose rest never comes: that part
	// is not shown.
	const char *s = (const char *)buf;
	std::wstring w = typednames() ? wide(s, wholeletters(s, n), CP_UTF8) : wide(s, n, 866);
	for (wchar_t &c : w)
		if (c < 0x80 && dos_control((unsigned char)c))
			c = (wchar_t)dos_glyphof((unsigned char)c);
	for (size_t done = 0; done < w.size();) {
		DWORD m;
		if (!WriteConsoleW(handle(fd), w.data() + done, (DWORD)(w.size() - done), &m, nullptr) || m == 0) {
			errno = EIO;
			return -1;
		}
		done += m;
	}
	return (long)n;
}

size_t term_nameout(const char *in, size_t n, char *out, size_t cap, size_t *used)
{
	// Names from a pipe or a file are code page 866 already.
	if (!typednames())
		return copyname(in, n, out, cap, used);
	// A typed name is UTF-8: each letter, whole, becomes one byte.
	size_t i = 0, k = 0;
	while (i < n && k < cap) {
		unsigned char b = (unsigned char)in[i];
		size_t len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
		if (i + len > n)
			len = n - i;
		std::wstring w = wide(in + i, len, CP_UTF8);
		BOOL lost = FALSE;
		char c = '?';
		if (w.size() == 1)
			WideCharToMultiByte(866, WC_NO_BEST_FIT_CHARS, w.data(), 1, &c, 1, "?", &lost);
		out[k++] = c;
		i += len;
	}
	*used = i;
	return k;
}

size_t term_own(const char *in, size_t n, char *out, size_t cap, size_t *used)
{
	// Code page 866 is what a reader here expects.
	return copyname(in, n, out, cap, used);
}

int term_ask(int fd, char *buf, size_t cap, size_t *len)
{
	if (!console(fd))
		return -2;
	HANDLE h = handle(fd);
	*len = 0;
	bool begun = false;
	char32_t high = 0;  // the first half of a surrogate pair
	for (;;) {
		if (inputended)
			return begun;
		if (keypos == keylen) {
			long n = readwide(h, keys, sizeof keys / sizeof keys[0]);
			if (n < 0)
				return -1;
			if (n == 0) {
				inputended = true;
				continue;
			}
			keypos = 0;
			keylen = (DWORD)n;
		}
		char32_t c = keys[keypos++];
		if (high && (c < 0xdc00 || c >= 0xe000)) {
			keepletter(buf, cap, len, high);
			high = 0;
		}
		if (c == '\r')
			continue;
		if (c == '\n')
			return 1;
		if (c == 0x1a) {
			inputended = true;
			continue;
		}
		begun = true;
		if (c >= 0xd800 && c < 0xdc00) {
			high = c;
		} else if (high) {
			keepletter(buf, cap, len, 0x10000 + ((high - 0xd800) << 10) + (c - 0xdc00));
			high = 0;
		} else {
			keepletter(buf, cap, len, c);
		}
	}
}
