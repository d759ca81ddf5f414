// SPDX-License-Identifier: MIT
// The file seam on Windows, over the C runtime's descriptors. Everything is
// opened in binary mode: the runtime's own text mode is not the DOS one (it
// keeps a lone CR), and the layer above applies the DOS rules itself.
#include "sys/sys.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>

#include "win.h"

std::wstring wname(const char *name)
{
	return wide(name, strlen(name), typednames() ? CP_UTF8 : 866);
}

bool isdir(const std::wstring &w)
{
	DWORD a = GetFileAttributesW(w.c_str());
	return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// Whether the character device h is the null device (NUL), as its driver
// tells its type; a serial port or a printer is not. Asked of ntdll, where
// the query is, with no import of it: a system without it tells no null
// device.
bool nulldev(HANDLE h)
{
	using query = LONG(WINAPI *)(HANDLE, void *, void *, ULONG, int);
	HMODULE nt = GetModuleHandleW(L"ntdll.dll");
	auto q = nt ? (query)(void *)GetProcAddress(nt, "NtQueryVolumeInformationFile") : nullptr;
	// IO_STATUS_BLOCK, and FILE_FS_DEVICE_INFORMATION: the device's type
	// and its characteristics.
	struct {
		void *status;
		ULONG_PTR got;
	} io{};
	struct {
		ULONG type, chars;
	} dev{};
	const int fs_device_information = 4;
	const ULONG file_device_null = 0x15;
	return q && q(h, &io, &dev, sizeof dev, fs_device_information) == 0 && dev.type == file_device_null;
}

} // namespace

// The identity is the volume's serial number and the file's 128-bit ID, or,
// where the system gives none (Windows 7, or a file system without one),
// its 64-bit index, in the ID's low half, where NTFS's ID holds it. A device
// or a pipe has none: wine gives the null device and pipes an ID, and NUL,
// named as the input and as the new file, would be taken for one file. The
// queries are those a handle open for writing alone may make: wine refuses
// GetFileInformationByHandle on a standard handle sent into a file.
unsigned long look(HANDLE h, sys_fd *f)
{
	f->kind = sys_other;
	f->made = f->empty = false;
	f->size = 0;
	f->id = sys_id{};
	switch (GetFileType(h)) {
	case FILE_TYPE_DISK:
		f->kind = sys_regular;
		break;
	case FILE_TYPE_CHAR: {
		DWORD mode;
		f->kind = GetConsoleMode(h, &mode) ? sys_console : sys_chardev;
		return 0;
	}
	case FILE_TYPE_PIPE:
		f->kind = sys_fifo;
		return 0;
	default:
		return 0;
	}
	FILE_STANDARD_INFO st;
	if (!GetFileInformationByHandleEx(h, FileStandardInfo, &st, sizeof st))
		return 0;
	if (st.Directory)
		f->kind = sys_dir;
	else
		f->size = (unsigned long long)st.EndOfFile.QuadPart;
	FILE_ID_INFO x;
	BY_HANDLE_FILE_INFORMATION i;
	if (GetFileInformationByHandleEx(h, FileIdInfo, &x, sizeof x)) {
		f->id.known = true;
		f->id.vol = x.VolumeSerialNumber;
		memcpy(f->id.file, x.FileId.Identifier, sizeof f->id.file);
	} else if (GetFileInformationByHandle(h, &i)) {
		f->id = sys_id{true, i.dwVolumeSerialNumber, {(unsigned long long)i.nFileIndexHigh << 32 | i.nFileIndexLow, 0}};
	}
	return st.NumberOfLinks;
}

// Whether h is a side of the console that cannot take the role: its
// screen (CONOUT$) opened to be read, which answers no count of keys
// waiting; or a device opened to be written whose handle takes no write at
// all, not even an empty one, as the console's input (CONIN$): each write
// of the text would fail once it is under way. (A device that is full, as
// /dev/full under wine, takes the handle's writes and fails them: that is
// a failed write, told as one.)
bool wrongside(HANDLE h, bool rd)
{
	DWORD mode, n;
	if (rd)
		return GetConsoleMode(h, &mode) && !GetNumberOfConsoleInputEvents(h, &n);
	if (GetFileType(h) != FILE_TYPE_CHAR || WriteFile(h, "", 0, &n, nullptr))
		return false;
	DWORD e = GetLastError();
	return e == ERROR_INVALID_HANDLE || e == ERROR_ACCESS_DENIED;
}

int openname(const std::wstring &w, bool rd, sys_fd *f)
{
	// The runtime finds "no such file" for a name past the path limit; the
	// reason the user needs is that the name is too long, as elsewhere.
	if (toolong(w)) {
		errno = ENAMETOOLONG;
		return -1;
	}
	int fd = rd ? _wopen(w.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT)
	            : _wopen(w.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT,
	                     _S_IREAD | _S_IWRITE);
	if (fd < 0) {
		// Windows refuses to open a folder as a file with "access denied";
		// the reason the user needs is that it is a folder, as elsewhere.
		if (errno == EACCES && isdir(w))
			errno = EISDIR;
		return -1;
	}
	look(handle(fd), f);
	f->fd = fd;
	// Refused before anything is read or written.
	int e = devicebyname(f->kind, w) ? ENODEV : wrongside(handle(fd), rd) ? EACCES : 0;
	if (e) {
		_close(fd);
		errno = e;
		return -1;
	}
	return 0;
}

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
	if (const char *t = sys_owntext(e))
		return t;
	return strerror(e);
}

void *sys_alloc(size_t n)
{
	void *p = _aligned_malloc(n ? n : 1, sys_page);
	if (!p)
		errno = ENOMEM;
	return p;
}

void sys_free(void *p)
{
	_aligned_free(p);
}

// Windows has no name that opens standard input's own file anew (as
// /dev/stdin): in0 is not needed.
int sys_open(const char *name, const sys_fd &, sys_fd *f)
{
	return openname(wname(name), true, f);
}

long sys_read(const sys_fd &f, void *buf, size_t n)
{
	if (f.kind == sys_console && n > 0)
		return readconsole(f.fd, buf, n);
	return _read(f.fd, buf, n > INT_MAX ? INT_MAX : (unsigned)n);
}

// What goes to the console as the program's own text goes through
// term_show, and a name typed there through term_typed: here the bytes are
// written as they are.
long sys_write(const sys_fd &f, const void *buf, size_t n)
{
	return _write(f.fd, buf, n > INT_MAX ? INT_MAX : (unsigned)n);
}

int sys_close(const sys_fd &f)
{
	return _close(f.fd);
}

bool samefile(const char *name, const sys_fd &f)
{
	// A device or a pipe is no file of the input's: a look at it is an
	// open all the same, which connects to a pipe's server (\\.\pipe\...)
	// and takes the connection another program waits for. They are left to
	// the open itself.
	std::wstring w = wname(name);
	if (devorpipe(w))
		return false;
	// No access is asked for, only the file's identity; the share flags let
	// the file be looked at whoever has it open. Backup semantics let a
	// folder be opened too.
	HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return false;
	sys_fd g = sys_std(-1);
	look(h, &g);
	CloseHandle(h);
	return sys_sameid(g.id, f.id);
}

int sys_look(int fd, sys_fd *f)
{
	HANDLE h = handle(fd);
	if (h == INVALID_HANDLE_VALUE) {
		errno = EBADF;
		return -1;
	}
	look(h, f);
	// Only a standard handle is told as the null device, whose bytes then
	// are not made: a file the user names is written whatever device it
	// is, so that no failure of it goes unseen (wine tells each of its
	// Unix memory devices, /dev/full among them, as the null device).
	if (f->kind == sys_chardev && nulldev(h))
		f->kind = sys_null;
	f->fd = fd;
	return 0;
}

// Only the console is a terminal. The runtime's _isatty holds for every
// character device, NUL among them, which would then be written a line at
// a time.
bool sys_tty(int fd)
{
	return console(fd);
}

int sys_unread(const sys_fd &f, size_t n)
{
	return _lseeki64(f.fd, -(long long)n, SEEK_CUR) < 0 ? -1 : 0;
}

bool marked;

bool sys_utf8names()
{
	marked = true;
	return true;
}

// The console's code page and the key asked for at the end are the
// terminal's (term_start).
const char *sys_start(sys_fd std[3])
{
	for (int fd = 0; fd <= 2; fd++) {
		_setmode(fd, _O_BINARY);
		if (sys_look(fd, &std[fd]) != 0)
			std[fd] = sys_std(fd);
	}
	return nullptr;
}
