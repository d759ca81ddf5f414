// The text-stream layer's system calls on Windows, over the C runtime's
// descriptors. Everything is opened in binary mode: the runtime's own text
// mode is not the DOS one (it keeps a lone CR), and the layer above applies
// the DOS rules itself.
#include "sys.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <malloc.h>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>

namespace {

// The answers are code page 866 bytes, as typed on a DOS console, so a name
// is read in that code page whatever the system's ANSI code page is.
std::wstring wide(const char *name)
{
	int n = MultiByteToWideChar(866, 0, name, -1, nullptr, 0);
	if (n <= 0)
		return std::wstring();
	std::wstring w((size_t)n, L'\0');
	MultiByteToWideChar(866, 0, name, -1, w.data(), n);
	w.resize((size_t)n - 1);
	return w;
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

// The console's code pages belong to the console, not to this process:
// they are given back as they were when the program ends.
UINT oldout, oldin;

void restore()
{
	if (oldout)
		SetConsoleOutputCP(oldout);
	if (oldin)
		SetConsoleCP(oldin);
}

bool fileid(HANDLE h, BY_HANDLE_FILE_INFORMATION &i)
{
	return h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &i);
}

} // namespace

int sys_open(const char *name, bool rd)
{
	std::wstring w = wide(name);
	// The runtime finds "no such file" for a name past the path limit; the
	// reason the user needs is that the name is too long, as elsewhere.
	if (w.size() >= PATH_MAX) {
		errno = ENAMETOOLONG;
		return -1;
	}
	int fd = rd ? _wopen(w.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT)
	            : _wopen(w.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
	                     _S_IREAD | _S_IWRITE);
	// Windows refuses to open a directory as a file with "access denied";
	// the reason the user needs is that it is a directory, as elsewhere.
	if (fd < 0 && errno == EACCES && isdir(w))
		errno = EISDIR;
	return fd;
}

long sys_read(int fd, void *buf, size_t n)
{
	return _read(fd, buf, n > INT_MAX ? INT_MAX : (unsigned)n);
}

long sys_write(int fd, const void *buf, size_t n)
{
	return _write(fd, buf, n > INT_MAX ? INT_MAX : (unsigned)n);
}

int sys_close(int fd)
{
	return _close(fd);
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

int sys_ask(int, char *, size_t, size_t *len)
{
	*len = 0;
	return -2;
}

bool sys_tty(int fd)
{
	return _isatty(fd);
}

long sys_show(int fd, const void *buf, size_t n)
{
	// The console is set to code page 866 (see sys_start): the bytes show
	// as they are.
	return sys_write(fd, buf, n);
}

void sys_start()
{
	_setmode(0, _O_BINARY);
	_setmode(1, _O_BINARY);
	_setmode(2, _O_BINARY);
	// The program's texts and the echo are code page 866 bytes: a console
	// shows them as Cyrillic only in that code page, whatever its default.
	// Typed answers then arrive in it too.
	if (console(1) || console(2)) {
		oldout = GetConsoleOutputCP();
		SetConsoleOutputCP(866);
	}
	if (console(0)) {
		oldin = GetConsoleCP();
		SetConsoleCP(866);
	}
	if (oldout || oldin)
		atexit(restore);
}
