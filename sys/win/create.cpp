// SPDX-License-Identifier: MIT
// The new file on Windows. Where it is a file on a disk, the text is written
// aside, into a file of its own in the same folder, and put in its place by
// one move once the last byte is written and flushed: a run that fails
// leaves the old file as it was, whatever hides that the new file is the
// input. The file aside is given the old file's attributes when it is
// made, and is marked to be deleted when it is closed until it is put in
// place, so that a run that is killed leaves nothing behind either. (The
// old file's own access list is not carried over: the new file has the
// folder's, as any new file. ReplaceFileW would keep it, but takes the old
// file from its name before the new one has it.)
#include "sys/sys.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>

#include "win.h"

namespace {

// The errno for what the system says of a create or a move, as the runtime
// gives it for an open.
int errnoof(DWORD e)
{
	switch (e) {
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND:
		return ENOENT;
	case ERROR_ACCESS_DENIED:
	case ERROR_SHARING_VIOLATION:
	case ERROR_LOCK_VIOLATION:
	case ERROR_WRITE_PROTECT:
		return EACCES;
	case ERROR_DISK_FULL:
	case ERROR_HANDLE_DISK_FULL:
		return ENOSPC;
	case ERROR_FILENAME_EXCED_RANGE:
		return ENAMETOOLONG;
	case ERROR_FILE_EXISTS:
	case ERROR_ALREADY_EXISTS:
		return EEXIST;
	default:
		return EIO;
	}
}

// The name aside for the file w: ".perekod-TAG~" in its folder.
std::wstring besides(const std::wstring &w, unsigned long long tag)
{
	size_t s = w.find_last_of(L"\\/");
	size_t dn = s != std::wstring::npos ? s + 1 : w.size() >= 2 && w[1] == L':' ? 2 : 0;
	wchar_t t[32];
	swprintf(t, sizeof t / sizeof *t, L".perekod-%016llx~", tag);
	return w.substr(0, dn) + t;
}

// A first tag that another run is unlikely to take: the process's number,
// the clock's count and the stack's place.
unsigned long long firsttag(const void *here)
{
	LARGE_INTEGER c;
	QueryPerformanceCounter(&c);
	return (unsigned long long)GetCurrentProcessId() << 32 ^ (unsigned long long)c.QuadPart ^
	       (unsigned long long)(uintptr_t)here;
}

constexpr unsigned long long nexttag = 0x9e3779b97f4a7c15ull;

// Marks the file open as h to be kept, or to be deleted as it is closed,
// however the process ends.
bool keep(HANDLE h, bool kept)
{
	FILE_DISPOSITION_INFO d = {!kept};
	return SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d);
}

// The attributes a file aside takes from the old file: all that a new file
// may be given, where the old is read-only (which is refused first).
constexpr DWORD carried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Opens a new file aside for w into f, with the attributes attrs of the old
// file (0: no file there yet); its tag tells its name. Only this run writes
// it. Returns -1 with errno set where the folder takes none.
int openaside(const std::wstring &w, DWORD attrs, sys_fd *f)
{
	f->aside = sys_named;
	f->tag = firsttag(&w);
	HANDLE h;
	for (int i = 0;; i++, f->tag += nexttag) {
		std::wstring tmp = besides(w, f->tag);
		if (toolong(tmp)) {
			errno = ENAMETOOLONG;
			return -1;
		}
		// CREATE_NEW: never a file that is there already.
		h = CreateFileW(tmp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
		                attrs & carried ? attrs & carried : FILE_ATTRIBUTE_NORMAL, nullptr);
		if (h != INVALID_HANDLE_VALUE)
			break;
		if ((errno = errnoof(GetLastError())) != EEXIST || i == 99)
			return -1;
	}
	// Where the file system cannot mark it, the file aside is removed by
	// this run alone, as it ends.
	if (keep(h, false))
		f->aside = sys_unnamed;
	f->fd = _open_osfhandle((intptr_t)h, _O_WRONLY | _O_BINARY);
	if (f->fd < 0) {
		CloseHandle(h);
		DeleteFileW(besides(w, f->tag).c_str());
		errno = EMFILE;
		return -1;
	}
	return 0;
}

// The file open as h by its full name, in UTF-8, or null. A symbolic link
// or a junction on the way has been followed: the file it leads to is the
// one replaced, and the link stays a link (wine shows a symbolic link of
// the host as no link at all, and follows it too). Resolved once, so that a
// link turned meanwhile cannot make the file put in place of another.
char *fullname(HANDLE h)
{
	wchar_t p[32768];
	DWORD n = GetFinalPathNameByHandleW(h, p, sizeof p / sizeof *p, FILE_NAME_NORMALIZED);
	if (n == 0 || n >= sizeof p / sizeof *p)
		return nullptr;
	int k = WideCharToMultiByte(CP_UTF8, 0, p, (int)n + 1, nullptr, 0, nullptr, nullptr);
	char *s = k > 0 ? (char *)malloc((size_t)k) : nullptr;
	if (s)
		WideCharToMultiByte(CP_UTF8, 0, p, (int)n + 1, s, k, nullptr, nullptr);
	return s;
}

// The name a file written aside is put in place of.
std::wstring target(const sys_fd &f, const char *name)
{
	return f.via ? wide(f.via, strlen(f.via), CP_UTF8) : wname(name);
}

int create(const std::wstring &w, sys_fd *f)
{
	if (toolong(w)) {
		errno = ENAMETOOLONG;
		return -1;
	}
	// A device's own name (NUL, COM1, \\.\...) is written as it is.
	if (devname(w)) {
		*f = sys_std(-1);
		return openname(w, false, f);
	}
	// The new file is opened first as it is, where it exists: the system
	// tells whether this process may write it, and which file it is. It is
	// shared whole meanwhile, so that another run may put its own in place.
	HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	                       nullptr, OPEN_EXISTING, 0, nullptr);
	bool there = h != INVALID_HANDLE_VALUE;
	if (!there && (errno = errnoof(GetLastError())) != ENOENT) {
		if (errno == EACCES && isdir(w))
			errno = EISDIR;
		return -1;
	}
	sys_fd old = sys_std(-1);
	unsigned long links = there ? look(h, &old) : 0;
	*f = sys_std(-1);
	// A device, a pipe, or a file of several links, each of which is the
	// file the user means, is written as it is.
	if (!there || (old.kind == sys_regular && links == 1)) {
		f->kind = sys_regular;
		f->id = old.id;
		f->via = there ? fullname(h) : nullptr;
		std::wstring to = f->via ? target(*f, nullptr) : w;
		DWORD attrs = there ? GetFileAttributesW(to.c_str()) : 0;
		// Read-only is the user's word that the file is not to be written,
		// whoever may, as Windows refuses it to all but the administrator.
		if (attrs != INVALID_FILE_ATTRIBUTES && attrs & FILE_ATTRIBUTE_READONLY) {
			free(f->via);
			CloseHandle(h);
			errno = EACCES;
			return -1;
		}
		if (openaside(to, attrs == INVALID_FILE_ATTRIBUTES ? 0 : attrs, f) == 0) {
			if (there)
				CloseHandle(h);
			return 0;
		}
		int e = errno;
		free(f->via);
		*f = sys_std(-1);
		errno = e;
		// A missing folder is told as such; a folder that takes no second
		// file, or no name as long as the one aside, has w itself written.
		if (!there && errno == ENOENT)
			return -1;
	}
	if (there)
		CloseHandle(h);
	return openname(w, false, f);
}

} // namespace

int sys_create(const char *name, const sys_fd *in, sys_fd *f)
{
	if (in && samefile(name, *in)) {
		errno = sys_einput;
		return -1;
	}
	return create(wname(name), f);
}

int sys_empty(const sys_fd &f)
{
	// A file written aside is new; a device named as one (NUL, CON) is
	// written as it is. A file in place is emptied whatever size it was
	// told to have.
	if (f.aside != sys_inplace || f.kind != sys_regular)
		return 0;
	errno_t e = _chsize_s(f.fd, 0);
	if (e) {
		errno = e;
		return -1;
	}
	return 0;
}

int sys_place(const sys_fd &f, const char *name)
{
	if (f.aside == sys_inplace)
		return _close(f.fd);
	std::wstring to = target(f, name), tmp = besides(to, f.tag);
	free(f.via);
	// Flushed before it is put in place: a replace the disk has kept
	// without the text would leave an empty or a broken file. A close may
	// be where a write is found to have failed.
	HANDLE h = handle(f.fd);
	int e = FlushFileBuffers(h) ? 0 : errnoof(GetLastError());
	if (!e && f.aside == sys_unnamed && !keep(h, true))
		e = errnoof(GetLastError());
	if (_close(f.fd) != 0 && !e)
		e = errno;
	// One step, in which the name has the old file or the new one whole.
	// Another program may hold the old file open for a moment (another run
	// looking at it, an indexer, a virus scanner), which refuses the move:
	// it is tried again for about a second before the refusal stands.
	for (int i = 0; !e && !MoveFileExW(tmp.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
	     i++) {
		DWORD why = GetLastError();
		if ((why != ERROR_ACCESS_DENIED && why != ERROR_SHARING_VIOLATION) || i == 100)
			e = errnoof(why);
		else
			Sleep(10);
	}
	if (e) {
		DeleteFileW(tmp.c_str());
		errno = e;
		return -1;
	}
	return 0;
}

void sys_drop(const sys_fd &f, const char *name)
{
	_close(f.fd);
	if (f.aside != sys_inplace)
		DeleteFileW(besides(target(f, name), f.tag).c_str());
	free(f.via);
}
