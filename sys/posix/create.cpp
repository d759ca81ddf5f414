// SPDX-License-Identifier: MIT
// The new file on a POSIX system. Where it is a file on a disk, the text is
// written aside, into a file of its own in the same folder, and put in its
// place by one rename once the last byte is written: a run that fails, or
// is killed, leaves the old file as it was, whatever file system hides that
// the new file is the input. On Linux the file aside has no name until it
// is put in place (O_TMPFILE), so that a killed run leaves nothing behind.
#include "sys/sys.h"
#include "sys/posix/record.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace {

constexpr int wflags = O_WRONLY | O_CLOEXEC | O_NOCTTY;

// Room for a path and the name aside put beside it.
constexpr size_t pathroom = PATH_MAX + 32;

// The folder of the file at path, into dir; or the name aside for it,
// ".perekod-TAG~" in that folder.
bool besides(const char *path, const char *what, unsigned long long tag, char *out)
{
	const char *s = strrchr(path, '/');
	int dn = !s ? 0 : s == path ? 1 : (int)(s - path);
	int k = what ? snprintf(out, pathroom, "%.*s%s.perekod-%016llx~", dn, path, s ? "/" : "", tag)
	             : snprintf(out, pathroom, "%.*s", s ? dn : 1, s ? path : ".");
	if (k < 0 || (size_t)k >= pathroom) {
		errno = ENAMETOOLONG;
		return false;
	}
	return true;
}

// A tag that another run is unlikely to take: the stack's place, which the
// system draws at random for each process, and the kernel's random bytes.
unsigned long long firsttag(const void *here)
{
	unsigned long long r;
	memcpy(&r, (const void *)getauxval(AT_RANDOM), sizeof r);
	return (uintptr_t)here ^ r;
}

constexpr unsigned long long nexttag = 0x9e3779b97f4a7c15ull;

// Opens a file aside for the file at path into f, with the mode and, where
// the process may give it, the owner of st (null: no file there yet).
// Returns -1 with errno set where the folder takes no second file.
int openaside(const char *path, const struct stat *st, sys_fd *f)
{
	mode_t mode = st ? st->st_mode & 07777 : 0666;
	char dir[pathroom];
	if (!besides(path, nullptr, 0, dir))
		return -1;
	f->fd = open(dir, O_TMPFILE | wflags, mode);
	f->aside = sys_unnamed;
	if (f->fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
		// A file system without unnamed files: a name of its own.
		char tmp[pathroom];
		f->aside = sys_named;
		f->tag = firsttag(tmp);
		for (int i = 0; i < 100; i++, f->tag += nexttag) {
			if (!besides(path, "", f->tag, tmp))
				return -1;
			f->fd = open(tmp, O_CREAT | O_EXCL | wflags, mode);
			if (f->fd >= 0 || errno != EEXIST)
				break;
		}
	}
	if (f->fd < 0)
		return -1;
	// Created with the mode less the process's umask: given it whole.
	if (st) {
		fchmod(f->fd, mode);
		if (st->st_uid != getauxval(AT_EUID) || st->st_gid != getauxval(AT_EGID))
			(void)!fchown(f->fd, st->st_uid, st->st_gid);
	}
	return 0;
}

// Opens name itself as the file written, created where it is missing.
int inplace(const char *name, sys_fd *f)
{
	*f = sys_std(open(name, O_CREAT | wflags, 0666));
	if (f->fd < 0)
		return -1;
	if (fill(f) != 0)
		return drop(f->fd);
	if (f->kind == sys_blockdev) {
		errno = sys_eblockdev;
		return drop(f->fd);
	}
	return 0;
}

// What create returns for a name that is a symbolic link.
constexpr int islink = 1;

// Opens the file name, or the file aside for it, as sys_create tells.
int create(const char *name, const sys_fd *in, sys_fd *f)
{
	// The new file is looked at as it is first, where it exists: a file on
	// a disk is written aside; a device, a pipe or a terminal is written as
	// it is, opened once; so is a file of several links, each of which is
	// the file the user means.
	struct stat st;
	bool there = fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
	if (there && S_ISLNK(st.st_mode))
		return islink;
	// The first look is this one: the input itself is not opened at all.
	if (there && in && sys_sameid(idof(st), in->id)) {
		errno = sys_einput;
		return -1;
	}
	if (!there && errno != ENOENT)
		return inplace(name, f);  // the open tells why
	if (there && S_ISBLK(st.st_mode)) {
		errno = sys_eblockdev;
		return -1;
	}
	if (there && !(S_ISREG(st.st_mode) && st.st_nlink == 1))
		return inplace(name, f);
	// A file the user may not write is not replaced. The owner's write bit
	// answers for its owner; anyone else's right the system tells.
	if (there && !(st.st_uid == getauxval(AT_EUID) && (st.st_mode & S_IWUSR)) &&
	    faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0)
		return -1;
	*f = sys_std(-1);
	f->kind = sys_regular;
	if (there)
		f->id = idof(st);
	if (openaside(name, there ? &st : nullptr, f) == 0)
		return 0;
	// A missing folder is told as such; a folder that takes no second file
	// has name itself written.
	if (!there && (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG))
		return -1;
	return inplace(name, f);
}

} // namespace

int sys_create(const char *name, const sys_fd *in, sys_fd *f)
{
	int r = create(name, in, f);
	if (r != islink)
		return r;
	// A symbolic link to a file: the file it leads to is the one replaced,
	// the link staying a link. It is resolved once, so that a link turned
	// meanwhile cannot make the file put in place of another. A link that
	// leads nowhere is written through, as the system creates its file.
	char *via = realpath(name, nullptr);
	if (!via)
		return inplace(name, f);
	r = create(via, in, f);
	if (r == islink)
		r = inplace(via, f);
	if (r == 0 && f->aside != sys_inplace) {
		f->via = via;
	} else {
		int e = errno;
		free(via);
		errno = e;
	}
	return r;
}

int sys_empty(const sys_fd &f)
{
	// Emptied whatever size it was told to have: a file system may tell a
	// stale one.
	return f.aside == sys_inplace && f.kind == sys_regular ? ftruncate(f.fd, 0) : 0;
}

namespace {

// Gives the unnamed file fd the name path, which must be free: fails with
// EEXIST, changing nothing, where something has it.
int linkto(int fd, const char *path)
{
	char self[32];
	snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
	int r = linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
	if (r != 0 && errno == ENOENT)  // no /proc
		r = linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH);
	return r;
}

// Puts the file aside in place of name, and closes it.
int place(const sys_fd &f, const char *name)
{
	char tmp[pathroom];
	if (f.aside == sys_unnamed && !f.id.known) {
		// No file had the name when it was looked at: the new file is
		// given it at once, which replaces nothing that came there since.
		if (linkto(f.fd, name) == 0) {
			// A close may be where a write is found to have failed: the
			// name, linked a moment ago, is taken back.
			if (close(f.fd) == 0)
				return 0;
			int e = errno;
			unlink(name);
			errno = e;
			return -1;
		}
		if (errno != EEXIST)
			return drop(f.fd);
	}
	if (f.aside == sys_unnamed) {
		// The unnamed file gets a name of its own beside the old file.
		unsigned long long tag = firsttag(tmp);
		int r = -1;
		for (int i = 0; i < 100 && r != 0; i++, tag += nexttag) {
			if (!besides(name, "", tag, tmp))
				break;
			r = linkto(f.fd, tmp);
			if (r != 0 && errno != EEXIST)
				break;
		}
		if (r != 0)
			return drop(f.fd);
	} else if (!besides(name, "", f.tag, tmp)) {
		return drop(f.fd);
	}
	// Only a file, or no file, is replaced: whatever else has come to stand
	// at the name since it was looked at (a device, a folder) stays.
	struct stat st;
	if (fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
		close(f.fd);
		unlink(tmp);
		errno = sys_enotfile;
		return -1;
	}
	// A close may be where a write is found to have failed.
	if (close(f.fd) != 0 || rename(tmp, name) != 0) {
		int e = errno;
		unlink(tmp);
		errno = e;
		return -1;
	}
	return 0;
}

} // namespace

int sys_place(const sys_fd &f, const char *name)
{
	if (f.aside == sys_inplace)
		return close(f.fd);
	int r = place(f, f.via ? f.via : name);
	int e = errno;
	free(f.via);
	errno = e;
	return r;
}

void sys_drop(const sys_fd &f, const char *name)
{
	char tmp[pathroom];
	if (f.aside == sys_named && besides(f.via ? f.via : name, "", f.tag, tmp))
		unlink(tmp);
	close(f.fd);
	free(f.via);
}
