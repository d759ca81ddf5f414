// SPDX-License-Identifier: MIT
// The text-stream layer's system calls on Windows, over the C runtime's
// descriptors. Everything is opened in binary mode: the runtime's own text
// mode is not the DOS one (it keeps a lone CR), and the layer above applies
// the DOS rules itself.
#include "sys/sys.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <malloc.h>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>

namespace {

// Answers typed on the console are read as UTF-16 and kept in UTF-8, so
// that every letter the console can type reaches the file system. Answers
// from a pipe or a file are code page 866 bytes, as typed on a DOS console.
// Both answers come from standard input, so once one was typed on the
// console every name is in UTF-8.
bool typed;

std::wstring wide(const char *s, size_t n)
{
	UINT cp = typed ? CP_UTF8 : 866;
	if (n == 0)
		return std::wstring();
	int k = MultiByteToWideChar(cp, 0, s, (int)n, nullptr, 0);
	if (k <= 0)
		return std::wstring();
	std::wstring w((size_t)k, L'\0');
	MultiByteToWideChar(cp, 0, s, (int)n, w.data(), k);
	return w;
}

std::wstring wide(const char *name)
{
	return wide(name, strlen(name));
}

bool isdir(const std::wstring &w)
{
	DWORD a = GetFileAttributesW(w.c_str());
	return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool console(int fd)
{
	DWORD mode;
	HANDLE h = (HANDLE)_get_osfhandle(fd);
	return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

bool starts(const std::wstring &w, const wchar_t *p)
{
	return w.compare(0, wcslen(p), p) == 0;
}

// The longest name the system opens, in UTF-16 units with the ending zero:
// its own limit for a name with the \\?\ prefix, MAX_PATH for any other.
size_t namemax(const std::wstring &w)
{
	return starts(w, L"\\\\?\\") ? 32767 : MAX_PATH;
}

// Whether the name is a device's own, as NUL or /dev/null is meant: a bare
// DOS device name, or one in the \\.\ space. "nul.txt" or "c:\con.out"
// reach a device too, but no one who types them means one. Windows drops
// the blanks, dots and colon at a name's end ("NUL ", as cmd's
// "echo NUL>>answers" writes it, "NUL:", "COM1."), and so does this.
bool devname(const std::wstring &name)
{
	if (starts(name, L"\\\\.\\"))
		return true;
	std::wstring w = name;
	while (!w.empty() && (w.back() == L' ' || w.back() == L'.' || w.back() == L':'))
		w.pop_back();
	static const wchar_t *const names[] = {L"NUL", L"CON", L"AUX", L"PRN", L"CONIN$", L"CONOUT$"};
	for (const wchar_t *n : names)
		if (_wcsicmp(w.c_str(), n) == 0)
			return true;
	return w.size() == 4 && (_wcsnicmp(w.c_str(), L"COM", 3) == 0 || _wcsnicmp(w.c_str(), L"LPT", 3) == 0) &&
	       w[3] >= L'1' && w[3] <= L'9';
}

// The console's output code page belongs to the console, not to this
// process: it is given back as it was when the program ends, however it
// ends. The console's own input is read as UTF-16, so its input code page is
// never changed.
volatile LONG oldout;

void restore()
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
		WriteConsoleInputW((HANDLE)_get_osfhandle(0), &r, 1, &n);
		return TRUE;
	}
	InterlockedExchange(&broken, 1);
	restore();
	ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Нажмите любую клавишу, чтобы закрыть окно
const char msg_anykey[] =
	"\x8d\xa0\xa6\xac\xa8\xe2\xa5 \xab\xee\xa1\xe3\xee \xaa\xab\xa0\xa2\xa8\xe8\xe3, "
	"\xe7\xe2\xae\xa1\xeb \xa7\xa0\xaa\xe0\xeb\xe2\xec \xae\xaa\xad\xae";

// Started from Explorer, the program is alone on a console of its own,
// which closes the moment it ends: the user is given time to read it.
void waitkey()
{
	if (broken)
		return;
	HANDLE out = (HANDLE)_get_osfhandle(1), in = (HANDLE)_get_osfhandle(0);
	DWORD n;
	WriteFile(out, msg_anykey, sizeof msg_anykey - 1, &n, nullptr);
	FlushConsoleInputBuffer(in);
	// Ctrl-C is a key like any other here, read as one, and the run's
	// status stands; Ctrl-Break, which the console signals all the same, is
	// let pass too (see onbreak).
	DWORD mode = 0;
	GetConsoleMode(in, &mode);
	SetConsoleMode(in, mode & ~(DWORD)ENABLE_PROCESSED_INPUT);
	InterlockedExchange(&waiting, 1);
	INPUT_RECORD r;
	while (ReadConsoleInputW(in, &r, 1, &n) && n == 1) {
		if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown)
			continue;
		WORD k = r.Event.KeyEvent.wVirtualKeyCode;
		if (k != VK_SHIFT && k != VK_CONTROL && k != VK_MENU && k != VK_CAPITAL)
			break;
	}
	// Where the console outlives the program (wine in a terminal), what
	// follows starts on a line of its own.
	WriteFile(out, "\r\n", 2, &n, nullptr);
}

bool alone()
{
	DWORD ids[2];
	return GetConsoleProcessList(ids, 2) == 1;
}

// What the console typed, kept for the next answer: the console may hand
// over more than one line at a time.
wchar_t keys[1024];
DWORD keypos, keylen;
bool inputended;  // Ctrl-Z was typed: the input ends there, as in a file

void put(char *buf, size_t cap, size_t *len, unsigned char b)
{
	if (*len < cap)
		buf[(*len)++] = (char)b;
}

// One letter in UTF-8; a lone half of a surrogate pair as U+FFFD.
void put8(char *buf, size_t cap, size_t *len, unsigned c)
{
	if (c >= 0xd800 && c < 0xe000)
		c = 0xfffd;
	if (c < 0x80) {
		put(buf, cap, len, c);
	} else if (c < 0x800) {
		put(buf, cap, len, 0xc0 | c >> 6);
		put(buf, cap, len, 0x80 | (c & 0x3f));
	} else if (c < 0x10000) {
		put(buf, cap, len, 0xe0 | c >> 12);
		put(buf, cap, len, 0x80 | (c >> 6 & 0x3f));
		put(buf, cap, len, 0x80 | (c & 0x3f));
	} else {
		put(buf, cap, len, 0xf0 | c >> 18);
		put(buf, cap, len, 0x80 | (c >> 12 & 0x3f));
		put(buf, cap, len, 0x80 | (c >> 6 & 0x3f));
		put(buf, cap, len, 0x80 | (c & 0x3f));
	}
}

// An answer typed on the console, written back to it in an error report:
// the UTF-8 shown as the letters typed, whatever the code page. A letter cut
// between two writes waits for its rest.
long showtyped(HANDLE h, const void *buf, size_t n)
{
	static char part[4];
	static size_t partn;
	std::string s(part, partn);
	s.append((const char *)buf, n);
	size_t end = s.size(), k = end;
	while (k > 0 && end - k < 3 && ((unsigned char)s[k - 1] & 0xc0) == 0x80)
		k--;
	if (k > 0) {
		unsigned char lead = (unsigned char)s[k - 1];
		size_t need = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
		if (end - (k - 1) < need)
			end = k - 1;
	}
	partn = s.size() - end;
	memcpy(part, s.data() + end, partn);
	std::wstring w = wide(s.data(), end);
	for (size_t done = 0; done < w.size();) {
		DWORD m;
		if (!WriteConsoleW(h, w.data() + done, (DWORD)(w.size() - done), &m, nullptr) || m == 0) {
			errno = EIO;
			return -1;
		}
		done += m;
	}
	return (long)n;
}

// The input when it is the console (CON, CONIN$): read as UTF-16, as the
// answers are, and handed on as code page 866 bytes, '?' for what that
// code page lacks, whatever the console's own input code page; -1 when
// the input is no console.
int confd = -1;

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

long readcon(int fd, void *buf, size_t n)
{
	static wchar_t w[4096];
	long got = readwide((HANDLE)_get_osfhandle(fd), w, (DWORD)(n < 4096 ? n : 4096));
	if (got < 0)
		return -1;
	DWORD k = (DWORD)got;
	// One byte for each unit: code page 866 has a byte for every letter it
	// has, and '?' stands for the rest, half of a surrogate pair too.
	BOOL lost;
	int m = WideCharToMultiByte(866, WC_NO_BEST_FIT_CHARS, w, (int)k, (char *)buf, (int)k, "?", &lost);
	return m < 0 ? 0 : m;
}

bool fileid(HANDLE h, BY_HANDLE_FILE_INFORMATION &i)
{
	return h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &i);
}

} // namespace

const char *sys_errtext(int e)
{
	// The runtime's table, and the texts for what only this layer finds.
	static const struct {
		int e;
		const char *text;
	} own[] = {
		{ENODEV, "Is a device, not a file"},
	};
	for (const auto &o : own)
		if (o.e == e)
			return o.text;
	return strerror(e);
}

int sys_open(const char *name, bool rd)
{
	std::wstring w = wide(name);
	// The runtime finds "no such file" for a name past the path limit; the
	// reason the user needs is that the name is too long, as elsewhere.
	if (w.size() >= namemax(w)) {
		errno = ENAMETOOLONG;
		return -1;
	}
	int fd = rd ? _wopen(w.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT)
	            : _wopen(w.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT,
	                     _S_IREAD | _S_IWRITE);
	// Windows refuses to open a directory as a file with "access denied";
	// the reason the user needs is that it is a directory, as elsewhere.
	if (fd < 0 && errno == EACCES && isdir(w))
		errno = EISDIR;
	// "nul.txt" or "con.out" open the device, not a file: as the new file,
	// the text would vanish or go to the screen while the program reports
	// success; as the input, an empty text or the keyboard would be
	// converted in place of the file meant. Nothing has been written yet.
	if (fd >= 0 && GetFileType((HANDLE)_get_osfhandle(fd)) != FILE_TYPE_DISK && !devname(w)) {
		_close(fd);
		errno = ENODEV;
		return -1;
	}
	if (fd >= 0 && rd && console(fd))
		confd = fd;
	return fd;
}

long sys_read(int fd, void *buf, size_t n)
{
	if (fd == confd && n > 0)
		return readcon(fd, buf, n);
	return _read(fd, buf, n > INT_MAX ? INT_MAX : (unsigned)n);
}

long sys_write(int fd, const void *buf, size_t n)
{
	// A terminal's bytes go through sys_show; the standard streams write to
	// the console as they are only what the user typed (see dwriteraw).
	if (typed && (fd == 1 || fd == 2) && console(fd))
		return showtyped((HANDLE)_get_osfhandle(fd), buf, n);
	return _write(fd, buf, n > INT_MAX ? INT_MAX : (unsigned)n);
}

int sys_close(int fd)
{
	if (fd == confd)
		confd = -1;
	return _close(fd);
}

size_t sys_nameout(const char *in, size_t n, char *out, size_t cap, size_t *used)
{
	// Names from a pipe or a file are code page 866 already.
	if (!typed) {
		size_t k = n < cap ? n : cap;
		memcpy(out, in, k);
		*used = k;
		return k;
	}
	// A typed name is UTF-8: each letter, whole, becomes one byte.
	size_t i = 0, k = 0;
	while (i < n && k < cap) {
		unsigned char b = (unsigned char)in[i];
		size_t len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
		if (i + len > n)
			len = n - i;
		std::wstring w = wide(in + i, len);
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

bool sys_same_open(int in, int out)
{
	BY_HANDLE_FILE_INFORMATION a, b;
	return fileid((HANDLE)_get_osfhandle(in), a) && fileid((HANDLE)_get_osfhandle(out), b) &&
	       a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
	       a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

int sys_empty(int fd)
{
	// Only a file on a disk is emptied; a device named as one (NUL, CON)
	// is written as it is.
	if (GetFileType((HANDLE)_get_osfhandle(fd)) != FILE_TYPE_DISK)
		return 0;
	errno_t e = _chsize_s(fd, 0);
	if (e) {
		errno = e;
		return -1;
	}
	return 0;
}

bool sys_same(const char *name, int fd)
{
	// No access is asked for, only the file's identity; the share flags let
	// the file be looked at whoever has it open. Backup semantics let a
	// directory be opened too.
	HANDLE h = CreateFileW(wide(name).c_str(), 0,
	                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return false;
	BY_HANDLE_FILE_INFORMATION a, b;
	bool same = fileid(h, a) && fileid((HANDLE)_get_osfhandle(fd), b) &&
	            a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
	            a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
	CloseHandle(h);
	return same;
}

void *sys_alloc(size_t n)
{
	void *p = _aligned_malloc(n ? n : 1, 4096);
	if (!p)
		errno = ENOMEM;
	return p;
}

void sys_free(void *p)
{
	_aligned_free(p);
}

// Only the console is a terminal. The runtime's _isatty holds for every
// character device, NUL among them, which would then be written a line at
// a time.
bool sys_tty(int fd)
{
	return console(fd);
}

bool sys_file(int fd)
{
	return GetFileType((HANDLE)_get_osfhandle(fd)) == FILE_TYPE_DISK;
}

int sys_back(int fd, size_t n)
{
	return _lseeki64(fd, -(long long)n, SEEK_CUR) < 0 ? -1 : 0;
}

// The length is not asked: the default buffer it is.
size_t sys_size(int)
{
	return 0;
}

long sys_show(int fd, const void *buf, size_t n)
{
	// The console is set to code page 866 (see sys_start): the bytes show
	// as they are. Its processed output acts on BEL, BS, TAB, LF and CR and
	// draws the other control bytes as the code page's glyphs, as DOS did,
	// while virtual terminal processing is off, as it is for a program that
	// does not ask for it (not checked here on a Windows console).
	return _write(fd, buf, n > INT_MAX ? INT_MAX : (unsigned)n);
}

int sys_ask(int fd, char *buf, size_t cap, size_t *len)
{
	HANDLE h = (HANDLE)_get_osfhandle(fd);
	if (!console(fd))
		return -2;
	typed = true;
	*len = 0;
	bool begun = false;
	unsigned high = 0;  // the first half of a surrogate pair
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
		unsigned c = keys[keypos++];
		if (high && (c < 0xdc00 || c >= 0xe000)) {
			put8(buf, cap, len, high);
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
			put8(buf, cap, len, 0x10000 + ((high - 0xd800) << 10) + (c - 0xdc00));
			high = 0;
		} else {
			put8(buf, cap, len, c);
		}
	}
}

const char *sys_start()
{
	_setmode(0, _O_BINARY);
	_setmode(1, _O_BINARY);
	_setmode(2, _O_BINARY);
	// The program's texts and the echo are code page 866 bytes: a console
	// shows them as Cyrillic only in that code page, whatever its default.
	if (console(1) || console(2)) {
		oldout = (LONG)GetConsoleOutputCP();
		SetConsoleCtrlHandler(onbreak, TRUE);
		SetConsoleOutputCP(866);
		atexit(restore);
	}
	// Runs before restore, while the console still shows code page 866.
	if (console(0) && console(1) && console(2) && alone())
		atexit(waitkey);
	return nullptr;
}
