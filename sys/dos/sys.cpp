// SPDX-License-Identifier: MIT
// The text-stream layer's system calls on DOS, over INT 21h. DOS reads and
// writes raw bytes on files and on redirected standard handles; the layer
// above applies the DOS rules itself.
#include "sys/sys.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "int21.h"

namespace {

// DOS's full name (TRUENAME) of the file last opened for reading, and its
// handle: DOS has no file identity but the canonical name, and only the
// input is ever compared with a name.
char inname[PATH_MAX];
int infd = -1;

// The handle of the new file when sys_open has just created it, -1 when it
// opened one that was there: set at each open for writing, which
// sys_same_open follows.
int madefd = -1;

// The console's line. DOS reads the keyboard a line at a time, with its own
// editing; MS-DOS keeps what a read leaves of the line for the next one,
// but DOSBox drops it, and the LF after the CR too, when asked for fewer
// bytes than the line. So standard input, when it is the console, is read a
// whole line at a time and handed out from here.
struct {
	bool on;
	unsigned char buf[256];
	unsigned pos, len;
} conline;

// IOCTL device information: a device (bit 7) and which of the console's
// sides it is (bit 0 input, bit 1 output); 0 when it is no device.
[[gnu::noinline]] unsigned devinfo(int fd)
{
	dosregs r{0x4400, (unsigned)fd, 0, 0};
	if (int21(r) || !(r.dx & 0x80))
		return 0;
	return r.dx;
}

// The input's handle when it is a device that reads as an empty text: NUL,
// which DOSBox reads as zero bytes without end, and a printer, which it
// reads as NUL; -1 when it is none.
int emptyfd = -1;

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

// Moves fd to its start (how 0) or its end (how 2). Returns whether DOS
// did. Called, not copied in, as first is: the .COM is small.
[[gnu::noinline]] bool seek(int fd, unsigned how)
{
	dosregs r{0x4200u | how, (unsigned)fd, 0, 0};
	return !int21(r);
}

// Reads (3Fh) or writes (40h) the first byte of the file on fd, and moves
// fd back to its start: DOSBox (0.74) writes out what a handle holds only
// when it is moved. Returns how many bytes went: none at an empty
// file's end; or -1.
[[gnu::noinline]] int first(int fd, unsigned fn, unsigned char *b)
{
	dosregs r{fn, (unsigned)fd, 1, dosptr(b)};
	if (!seek(fd, 0) || int21(r) || !seek(fd, 0))
		return -1;
	return (int)r.ax;
}

// Writes b as the first byte of the file on fd, and has DOS write out what
// it holds of the file (68h, commit), so that another handle reads it as
// written. 68h needs DOS 3.3; an earlier one calls it an invalid function
// (1), and a disk reset (0Dh), there on every DOS, writes out all its
// buffers instead. (DOSBox takes 68h and does nothing: see first.)
bool put(int fd, unsigned char b)
{
	if (first(fd, 0x4000, &b) != 1)
		return false;
	dosregs r{0x6800, (unsigned)fd, 0, 0};
	if (int21(r)) {
		if (r.ax != 1)
			return false;
		r = dosregs{0x0d00, 0, 0, 0};
		int21(r);
	}
	return true;
}

} // namespace

const char *sys_errtext(int e)
{
	// DOS's own texts, in the runtime's table.
	return strerror(e);
}

int sys_open(const char *name, bool rd)
{
	if (toolong(name))
		return fail(ENAMETOOLONG);
	// Read only; or for writing, opened as it is where it exists, so that
	// nothing is emptied before the files are compared, and created with no
	// attributes where it does not. The new file is opened for reading too,
	// for the probe (sys_same_open) to put its byte back; one that may only
	// be written is opened write-only, as it can.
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
	if (rd && ((dev & 0x04) || named(name, "PRN", 0) || named(name, "LPT", 1)))
		emptyfd = fd;
	if (rd) {
		if (truename(name, inname))
			infd = fd;
		else
			infd = -1;
	} else {
		madefd = made ? fd : -1;
	}
	return fd;
}

long sys_read(int fd, void *buf, size_t n)
{
	if (fd == emptyfd)
		return 0;
	if (fd == 0 && conline.on) {
		if (conline.pos == conline.len) {
			dosregs r{0x3f00, 0, sizeof conline.buf, dosptr(conline.buf)};
			if (int21(r))
				return fail(r.ax);
			conline.pos = 0;
			conline.len = r.ax;
			// DOS's line input answers Ctrl-C by ending the program (INT
			// 23h); DOSBox hands the 03h over as a key, and calling its
			// INT 23h from here never comes back. So the ^C is shown, as
			// DOS shows it (the console's handle is its output as well),
			// and the read is broken off: the program ends there, having
			// opened nothing.
			if (memchr(conline.buf, 0x03, conline.len)) {
				dosregs c{0x4000, 0, 4, dosptr("^C\r\n")};
				int21(c);
				conline.len = 0;
				return fail(EINTR);
			}
		}
		size_t k = conline.len - conline.pos;
		if (k > n)
			k = n;
		memcpy(buf, conline.buf + conline.pos, k);
		conline.pos += (unsigned)k;
		return (long)k;
	}
	dosregs r{0x3f00, (unsigned)fd, n > 0xfff0 ? 0xfff0u : (unsigned)n, dosptr(buf)};
	if (int21(r))
		return fail(r.ax);
	return (long)r.ax;
}

long sys_write(int fd, const void *buf, size_t n)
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

int sys_close(int fd)
{
	if (fd == infd)
		infd = -1;
	if (fd == emptyfd)
		emptyfd = -1;
	dosregs r{0x3e00, (unsigned)fd, 0, 0};
	if (int21(r))
		return fail(r.ax);
	return 0;
}

bool sys_same_open(int in, int out)
{
	// DOS tells no file's identity, and the names (sys_same) miss a second
	// drive on one folder (SUBST, a network, DOSBox's MOUNT): the files are
	// probed. The new file's first byte is changed, and the input read
	// again; where the change shows, they are one. A file just created is
	// no other, and a device holds nothing to lose: no probe for those.
	if (out == madefd || devinfo(in) || devinfo(out))
		return false;
	unsigned char a, o, b;
	// A step that fails answers "one", so that the new file is refused,
	// never emptied. An empty file has no first byte: an empty input has
	// nothing to lose, and an empty new file is no input that holds one.
	int n = first(in, 0x3f00, &a);
	if (n <= 0)
		return n < 0;
	int m = first(out, 0x3f00, &o);
	if (m == 0)
		return false;
	// The byte to put back. A new file opened write-only cannot be read:
	// its byte is the input's where the two are one, and any other file is
	// emptied next anyway.
	if (m < 0)
		o = a;
	unsigned char c = (unsigned char)~a;
	// A handle may give again what it read before, from a buffer of its
	// own (DOSBox's host file's): moved to its end, then to its start, the
	// input reads the file itself.
	bool ok = put(out, c) && seek(in, 2) && first(in, 0x3f00, &b) == 1;
	bool back = put(out, o);
	return !ok || !back || b == c;
}

int sys_empty(int fd)
{
	// A write of no bytes cuts the file at the handle's place: its start.
	// A device takes it as nothing.
	dosregs r{0x4000, (unsigned)fd, 0, 0};
	if (int21(r))
		return fail(r.ax);
	return 0;
}

bool sys_same(const char *name, int fd)
{
	char full[PATH_MAX];
	if (fd != infd || toolong(name) || !truename(name, full))
		return false;
	return strcmp(full, inname) == 0;
}

bool sys_tty(int fd)
{
	return devinfo(fd) & 0x03;
}

// Standard input is read a byte at a time on DOS, from a file too: the
// streams' memory is small, and a read of DOS costs less than a seek.
bool sys_file(int)
{
	return false;
}

int sys_back(int, size_t)
{
	errno = EINVAL;
	return -1;
}

size_t sys_size(int)
{
	return 0;
}

size_t sys_nameout(const char *in, size_t n, char *out, size_t cap, size_t *used)
{
	// A name is written as it was given.
	size_t k = n < cap ? n : cap;
	memcpy(out, in, k);
	*used = k;
	return k;
}

long sys_show(int fd, const void *buf, size_t n)
{
	// The DOS console shows code page 866 as it is.
	return sys_write(fd, buf, n);
}

const char *sys_start()
{
	conline.on = devinfo(0) & 0x01;
	return nullptr;
}

int sys_ask(int, char *, size_t, size_t *len)
{
	// DOS reads the console a line at a time itself: the stream reads it.
	*len = 0;
	return -2;
}
