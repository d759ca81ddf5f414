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

namespace {

// A name as the system takes it: UTF-16, from UTF-8 where it was typed on
// the console, from code page 866 where it came from a pipe or a file.
std::wstring wname(const char *name)
{
	return wide(name, strlen(name), typednames() ? CP_UTF8 : 866);
}

bool isdir(const std::wstring &w)
{
	DWORD a = GetFileAttributesW(w.c_str());
	return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// What the handle h is open on, into *f (all but its descriptor): its kind
// and, for a file on a disk, its length and identity. The identity is the
// volume's serial number and the file's 128-bit ID, or, where the system
// gives none (Windows 7, or a file system without one), its 64-bit index,
// in the ID's low half, where NTFS's ID holds it. A device or a pipe has
// none: wine gives the null device and pipes an ID, and NUL, named as the
// input and as the new file, would be taken for one file.
void look(HANDLE h, sys_fd *f)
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
		return;
	}
	case FILE_TYPE_PIPE:
		f->kind = sys_fifo;
		return;
	default:
		return;
	}
	BY_HANDLE_FILE_INFORMATION i;
	if (!GetFileInformationByHandle(h, &i))
		return;
	if (i.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
		f->kind = sys_dir;
	else
		f->size = (unsigned long long)i.nFileSizeHigh << 32 | i.nFileSizeLow;
	f->id = sys_id{true, i.dwVolumeSerialNumber, {(unsigned long long)i.nFileIndexHigh << 32 | i.nFileIndexLow, 0}};
	FILE_ID_INFO x;
	if (GetFileInformationByHandleEx(h, FileIdInfo, &x, sizeof x)) {
		f->id.vol = x.VolumeSerialNumber;
		memcpy(f->id.file, x.FileId.Identifier, sizeof f->id.file);
	}
}

// Opens name for reading or writing and fills *f. For writing it is opened
// as it is where it exists, created where it does not.
int openname(const char *name, bool rd, sys_fd *f)
{
	std::wstring w = wname(name);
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
	if (devicebyname(f->kind, w)) {
		_close(fd);
		errno = ENODEV;
		return -1;
	}
	return 0;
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
	return openname(name, true, f);
}

// The identity is the file's own, whatever the input: the caller compares.
int sys_create(const char *name, const sys_fd *, sys_fd *f)
{
	return openname(name, false, f);
}

int sys_empty(const sys_fd &f)
{
	// Only a file on a disk is emptied; a device named as one (NUL, CON)
	// is written as it is.
	if (f.kind != sys_regular)
		return 0;
	errno_t e = _chsize_s(f.fd, 0);
	if (e) {
		errno = e;
		return -1;
	}
	return 0;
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

bool sys_same(const char *name, const sys_fd &f)
{
	// No access is asked for, only the file's identity; the share flags let
	// the file be looked at whoever has it open. Backup semantics let a
	// folder be opened too.
	HANDLE h = CreateFileW(wname(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

// NUL is not told from another character device here: its echo is made.
sys_kind sys_outkind(int fd)
{
	return console(fd) ? sys_console : sys_other;
}

int sys_unread(const sys_fd &f, size_t n)
{
	return _lseeki64(f.fd, -(long long)n, SEEK_CUR) < 0 ? -1 : 0;
}

// The console's code page and the key asked for at the end are the
// terminal's (term_start).
const char *sys_start()
{
	_setmode(0, _O_BINARY);
	_setmode(1, _O_BINARY);
	_setmode(2, _O_BINARY);
	return nullptr;
}
