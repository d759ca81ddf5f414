// SPDX-License-Identifier: MIT
// The text-stream layer's file calls on DOS, over INT 21h. DOS reads and
// writes raw bytes on files and on redirected standard handles; the layer
// above applies the DOS rules itself. What an open learns goes into its
// record: nothing of one call is kept here for the next.
#include "sys/sys.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "dos.h"
#include "int21.h"

namespace {

// IOCTL device information: a device (bit 7) and which of the console's
// sides it is (bit 0 input, bit 1 output); 0 when it is no device.
[[gnu::noinline]] unsigned devinfo(int fd)
{
	dosregs r{0x4400, (unsigned)fd, 0, 0};
	if (int21(r) || !(r.dx & 0x80))
		return 0;
	return r.dx;
}

// The kind of file that devinfo tells of. DOS is asked no disk file's
// length or place: standard input is read a byte at a time, from a file
// too, since the streams' memory is small and a read of DOS costs less than
// a seek; so a disk file is recorded as not asked.
sys_kind kindof(unsigned dev)
{
	if (!dev)
		return sys_other;
	return dev & 0x03 ? sys_console : sys_chardev;
}

char upper(char c)
{
	return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// Whether name is word, in any case, with at most `more` characters after.
bool named(const char *name, const char *word, size_t more)
{
	size_t k = 0;
	for (; word[k]; k++)
		if (upper(name[k]) != word[k])
			return false;
	return strlen(name) - k <= more;
}

// Whether the name is a device's own (NUL, CON, PRN), as opposed to one
// that reaches a device through a file name (NUL.TXT, C:\SUB\NUL): no
// folder, drive or extension in it.
bool devname(const char *name)
{
	for (const char *p = name; *p; p++)
		if (*p == '.' || *p == ':' || *p == '\\' || *p == '/')
			return false;
	return true;
}

int fail(unsigned code)
{
	errno = (int)code;
	return -1;
}

// The canonical full name of name: drive, folders and name in capitals,
// "." and ".." resolved. Returns false when DOS cannot make one.
bool truename(const char *name, char out[PATH_MAX])
{
	dosregs r{0x6000, 0, 0, 0};
	// 60h takes its name in DS:SI and writes to ES:DI.
	bool cf;
	asm volatile("int $0x21"
	             : "=@ccc"(cf), "+a"(r.ax)
	             : "S"(dosptr(name)), "D"(dosptr(out))
	             : "ebx", "ecx", "edx", "memory");
	return !cf;
}
static_assert(sizeof(sys_id::name) == PATH_MAX, "an identity holds a full name");

// Whether name is a folder (INT 21h 4300h: its attributes, 10h a folder).
bool isdir(const char *name)
{
	dosregs r{0x4300, 0, 0, dosptr(name)};
	return !int21(r) && (r.cx & 0x10);
}

// A name DOS would cut short or misread: too long for its path limit.
bool toolong(const char *name)
{
	return strlen(name) >= PATH_MAX;
}

// A name that DOS's own commands refuse: a wildcard (* or ?), which DOS
// would keep in the name of a file made, one that DEL and COPY then take
// for a pattern; or a blank inside it, which DOS drops, making another
// name than the one given. Blanks before and after the name are no part
// of it.
bool badname(const char *name)
{
	const char *end = name + strlen(name);
	while (end > name && end[-1] == ' ')
		end--;
	while (name < end && *name == ' ')
		name++;
	for (const char *p = name; p < end; p++)
		if (*p == '*' || *p == '?' || *p == ' ')
			return true;
	return false;
}

// Whether drive d (A to Z) is a CD-ROM drive, as MSCDEX tells (INT 2Fh
// 150Bh: BX ADADh where it is there, AX not 0 for one of its drives).
bool cdrom(char d)
{
	if (d < 'A' || d > 'Z')
		return false;
	unsigned ax = 0x150b, bx = 0;
	asm volatile("int $0x2f" : "+a"(ax), "+b"(bx) : "c"((unsigned)(d - 'A')) : "edx", "memory", "cc");
	return (bx & 0xffff) == 0xadad && (ax & 0xffff) != 0;
}

// Opens name for reading (rd) or for writing, and fills *f.
int openfile(const char *name, bool rd, sys_fd *f)
{
	if (toolong(name))
		return fail(ENAMETOOLONG);
	if (badname(name))
		return fail(EBADNAME);
	// Read only; or for writing, opened as it is where it exists, so that
	// nothing is emptied before the files are compared, and created with no
	// attributes where it does not. The new file is opened for reading too,
	// for the probe to put its byte back; one that may only be written is
	// opened write-only, as it can.
	dosregs r{rd ? 0x3d00u : 0x3d02u, 0, 0, dosptr(name)};
	bool failed = int21(r);
	if (failed && !rd && r.ax == EACCES) {
		r = dosregs{0x3d01, 0, 0, dosptr(name)};
		failed = int21(r);
	}
	bool made = false;
	if (failed && !rd && r.ax == ENOENT) {
		r = dosregs{0x3c00, 0, 0, dosptr(name)};
		failed = int21(r);
		made = true;
	}
	if (failed) {
		// DOS refuses a folder as a file with "access denied" (DOSBox with
		// "file not found"); the reason the user needs is that it is a
		// folder, as elsewhere.
		return fail(isdir(name) ? EISDIR : r.ax);
	}
	int fd = (int)r.ax;
	// NUL.TXT or C:\SUB\NUL open the device, not a file: as the new file,
	// the text would vanish or go to the screen or the printer while the
	// program reports success; as the input, the device would be read in
	// place of the file meant. Nothing has been written yet.
	unsigned dev = devinfo(fd);
	if (dev && !devname(name)) {
		dosregs c{0x3e00, (unsigned)fd, 0, 0};
		int21(c);
		return fail(EDEVICE);
	}
	*f = sys_std(fd);
	f->kind = kindof(dev);
	f->made = made;
	// NUL, which DOSBox reads as zero bytes without end, and a printer,
	// which it reads as NUL, are read as an empty text.
	f->empty = rd && ((dev & 0x04) || named(name, "PRN", 0) || named(name, "LPT", 1));
	// DOS has no file identity but the full name: the name just opened has
	// one.
	f->id.known = truename(name, f->id.name);
	// A CD-ROM takes no write. DOSBox opens a file on one for reading and
	// writing, then fails a write with no error code of its own.
	if (!rd && f->id.known && cdrom(f->id.name[0])) {
		sys_close(*f);
		return fail(EACCES);
	}
	return 0;
}

} // namespace

const char *sys_errtext(int e)
{
	// DOS's own texts, in the runtime's table.
	if (const char *own = sys_owntext(e))
		return own;
	return strerror(e);
}

int sys_open(const char *name, const sys_fd &, sys_fd *f)
{
	// DOS opens no standard input anew: where it stands is of no use here.
	return openfile(name, true, f);
}

namespace {

// Whether name designates the open file f, by the full name DOS makes of it.
bool same(const char *name, const sys_fd &f)
{
	char full[PATH_MAX];
	if (!f.id.known || toolong(name) || !truename(name, full))
		return false;
	return strcmp(full, f.id.name) == 0;
}

} // namespace

int sys_create(const char *name, const sys_fd *in, sys_fd *f)
{
	if (in && same(name, *in)) {
		errno = sys_einput;
		return -1;
	}
	if (openfile(name, false, f) != 0)
		return -1;
	// The probe's answer is the identity: the input's own where the two
	// are one file. A probe that failed says why.
	if (in) {
		int one = probe(*in, *f);
		if (one < 0) {
			int e = errno;
			sys_close(*f);
			errno = e;
			return -1;
		}
		if (one) {
			f->id = in->id;
			return 0;
		}
	}
	if (!f->made && f->kind == sys_other)
		return dosaside(name, f);
	return 0;
}

long sys_read(const sys_fd &f, void *buf, size_t n)
{
	if (f.empty)
		return 0;
	if (f.fd == 0 && f.kind == sys_console)
		return conread(buf, n);
	dosregs r{0x3f00, (unsigned)f.fd, n > 0xfff0 ? 0xfff0u : (unsigned)n, dosptr(buf)};
	if (int21(r))
		return fail(r.ax);
	return (long)r.ax;
}

[[gnu::noinline]] long doswrite(int fd, const void *buf, size_t n)
{
	unsigned want = n > 0xfff0 ? 0xfff0u : (unsigned)n;
	dosregs r{0x4000, (unsigned)fd, want, dosptr(buf)};
	if (int21(r))
		return fail(r.ax);
	// DOS reports a full disk by writing less than it was given.
	if (r.ax < want)
		return fail(ENOSPC);
	return (long)r.ax;
}

long sys_write(const sys_fd &f, const void *buf, size_t n)
{
	return doswrite(f.fd, buf, n);
}

int sys_close(const sys_fd &f)
{
	dosregs r{0x3e00, (unsigned)f.fd, 0, 0};
	if (int21(r))
		return fail(r.ax);
	return 0;
}

int sys_empty(const sys_fd &f)
{
	if (f.aside != sys_inplace)
		return 0;  // a new file, empty already
	// A write of no bytes cuts the file at the handle's place: its start.
	// A device takes it as nothing.
	dosregs r{0x4000, (unsigned)f.fd, 0, 0};
	if (int21(r))
		return fail(r.ax);
	return 0;
}

int sys_look(int fd, sys_fd *f)
{
	// A handle has no name to ask DOS the full name of: no identity.
	*f = sys_std(fd);
	f->kind = kindof(devinfo(fd));
	return 0;
}

bool sys_tty(int fd)
{
	return devinfo(fd) & 0x03;
}

int sys_unread(const sys_fd &, size_t)
{
	// No record here is of a regular file (see kindof).
	errno = EINVAL;
	return -1;
}

// DOS takes a name's bytes, in the code page loaded.
bool sys_utf8names()
{
	return false;
}

const char *sys_start(sys_fd std[3])
{
	for (int fd = 0; fd <= 2; fd++)
		sys_look(fd, &std[fd]);
	return nullptr;
}
