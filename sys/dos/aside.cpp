// SPDX-License-Identifier: MIT
// The new file written aside on DOS: an existing file's text goes into a
// file of its own in the same folder, which takes the file's name only once
// it is whole and closed. DOS has no call that puts one file in place of
// another in one step: the old one is deleted, and the new one renamed.
#include <cerrno>
#include <climits>
#include <cstring>

#include "dos.h"
#include "int21.h"

namespace {

int fail(unsigned code)
{
	errno = (int)code;
	return -1;
}

// Calls INT 21h function ax on the name at DS:DX, with ES:DI for a second
// name (56h, rename). Returns 0, or -1 with errno set.
int named2(unsigned ax, const char *name, const char *to)
{
	bool cf;
	asm volatile("int $0x21"
	             : "=@ccc"(cf), "+a"(ax)
	             : "d"(dosptr(name)), "D"(dosptr(to)), "c"(0u)
	             : "ebx", "esi", "memory");
	return cf ? fail(ax & 0xffff) : 0;
}

// The name of the file aside numbered n in name's folder: PEREKnnn.TMP
// (n in hex) after the folder part of name, up to its last '\', '/' or
// ':'. False where it would be too long.
bool asidename(const char *name, unsigned n, char out[PATH_MAX])
{
	size_t k = strlen(name);
	while (k > 0 && name[k - 1] != '\\' && name[k - 1] != '/' && name[k - 1] != ':')
		k--;
	if (k + 13 > PATH_MAX)
		return false;
	memcpy(out, name, k);
	memcpy(out + k, "PEREK000.TMP", 13);
	for (int d = 7; d >= 5; d--, n >>= 4)
		out[k + d] = "0123456789ABCDEF"[n & 15];
	return true;
}

} // namespace

int dosaside(const char *name, sys_fd *f)
{
	dosregs t{0x2c00, 0, 0, 0};  // the time: a number unlikely to be taken
	int21(t);
	dosregs a{0x4300, 0, 0, dosptr(name)};
	unsigned attr = int21(a) ? 0 : a.cx & 0xff;
	for (unsigned k = 0; k < 16; k++) {
		unsigned n = (t.dx + k) & 0xfff;
		char tmp[PATH_MAX];
		if (!asidename(name, n, tmp))
			break;
		// Made hidden or a system file where name is one, as it is to be,
		// and changed since the last backup (archive).
		dosregs r{0x5b00, 0, (attr & 0x06) | 0x20, dosptr(tmp)};
		if (int21(r)) {
			if (r.ax == 0x50)  // taken: the next
				continue;
			break;
		}
		sys_close(*f);  // the old file, opened for the probe, stays as it is
		f->fd = (int)r.ax;
		f->aside = sys_named;
		f->tag = n;
		return 0;
	}
	// In place, then, emptied: deleted and made anew with its attributes.
	// DOSBox's FAT images take a write of no bytes (see sys_empty) as
	// nothing, and a create over a file as an empty file that keeps the old
	// one's clusters taken. Where the delete fails, the file is opened
	// again, for sys_empty to empty.
	sys_close(*f);
	if (named2(0x4100, name, nullptr) != 0) {
		dosregs r{0x3d02, 0, 0, dosptr(name)};
		if (int21(r))
			return fail(r.ax);
		f->fd = (int)r.ax;
		return 0;
	}
	dosregs r{0x3c00, 0, attr & 0x27, dosptr(name)};
	if (int21(r))
		return fail(r.ax);
	f->fd = (int)r.ax;
	return 0;
}

int sys_place(const sys_fd &f, const char *name)
{
	if (f.aside != sys_named)
		return sys_close(f);
	char tmp[PATH_MAX];
	asidename(name, (unsigned)(f.tag & 0xfff), tmp);
	int e = sys_close(f);
	// DOS has no call that puts one file in place of another: the old one
	// is deleted, once the new one is whole and closed, and the new one
	// renamed at once. Between the two the name holds no file; should the
	// rename fail, the text stays under the name aside.
	if (e == 0 && (named2(0x4100, name, nullptr) == 0 || errno == ENOENT))
		return named2(0x5600, tmp, name);
	e = errno;
	named2(0x4100, tmp, nullptr);
	errno = e;
	return -1;
}

void sys_drop(const sys_fd &f, const char *name)
{
	sys_close(f);
	// A file this run created holds only its part of the text: it goes
	// too, so that a failed run leaves no file where there was none.
	char tmp[PATH_MAX];
	if (f.aside == sys_named && asidename(name, (unsigned)(f.tag & 0xfff), tmp))
		named2(0x4100, tmp, nullptr);
	else if (f.made)
		named2(0x4100, name, nullptr);
}
