// SPDX-License-Identifier: MIT
// Whether the new file just opened is the file being read, where their
// full names differ: a second drive on one folder (SUBST, a network,
// DOSBox's MOUNT or IMGMOUNT of one image twice) hides that they are one.
// The new file's first byte is changed for a moment, and the input read
// again; where the change shows, they are one file.
#include <cerrno>

#include "dos.h"
#include "int21.h"

// Set by the handlers below, which DOS calls with its own registers: they
// reach the program's data through CS, the program's one segment.
extern "C" {
volatile unsigned char dos_broken;  // a Ctrl-C came
volatile unsigned char dos_crit;    // the last critical error's code
}

// INT 23h, Ctrl-C: noted, and the program goes on. INT 24h, a critical
// error: the call that met it fails (AL 3), and its code (DI's low byte)
// is kept, so that DOS asks no Abort, Retry, Fail and the program keeps the
// say. Both return as an interrupt does: DOS then goes on with the call.
asm(".text\n"
    "dos_onbreak:\n"
    "	movb $1, %cs:dos_broken\n"
    "	iret\n"
    "dos_oncrit:\n"
    "	pushw %ax\n"
    "	movw %di, %ax\n"
    "	movb %al, %cs:dos_crit\n"
    "	popw %ax\n"
    "	movb $3, %al\n"
    "	iret\n");
extern "C" char dos_onbreak[], dos_oncrit[];

namespace {

// The vector of interrupt n (INT 21h 35h: ES:BX), as segment:offset.
unsigned long vector(unsigned n)
{
	unsigned ax = 0x3500 | n, bx, es;
	asm volatile("pushw %%es\n\t"
	             "int $0x21\n\t"
	             "movw %%es, %%dx\n\t"
	             "popw %%es"
	             : "+a"(ax), "=b"(bx), "=d"(es)
	             :
	             : "memory");
	return (unsigned long)(es & 0xffff) << 16 | (bx & 0xffff);
}

// Sets the vector of interrupt n (INT 21h 25h: DS:DX).
void setvector(unsigned n, unsigned long v)
{
	unsigned ax = 0x2500 | n;
	asm volatile("pushw %%ds\n\t"
	             "movw %%cx, %%ds\n\t"
	             "int $0x21\n\t"
	             "popw %%ds"
	             : "+a"(ax)
	             : "c"((unsigned)(v >> 16)), "d"((unsigned)(v & 0xffff))
	             : "memory");
}

// The handlers above, in place while it lives. DOS puts the two vectors
// back itself when the program ends, whichever way.
struct guard {
	unsigned long brk, crit;
	guard() : brk(vector(0x23)), crit(vector(0x24))
	{
		unsigned short cs;
		asm("movw %%cs, %0" : "=r"(cs));
		dos_broken = 0;
		setvector(0x23, (unsigned long)cs << 16 | dosptr(dos_onbreak));
		setvector(0x24, (unsigned long)cs << 16 | dosptr(dos_oncrit));
	}
	~guard()
	{
		setvector(0x24, crit);
		setvector(0x23, brk);
	}
	guard(const guard &) = delete;
	guard &operator=(const guard &) = delete;
};

// errno for DOS's code in r.ax: a call that a critical error failed tells
// only that (53h); its own code, from INT 24h's, says what happened.
int failed(const dosregs &r)
{
	errno = r.ax == 0x53 ? 0x13 + dos_crit : (int)r.ax;
	return -1;
}

// Moves fd to its start (how 0) or its end (how 2). Called, not copied in,
// as first is: the .COM is small.
[[gnu::noinline]] int seek(int fd, unsigned how)
{
	dosregs r{0x4200u | how, (unsigned)fd, 0, 0};
	return int21(r) ? failed(r) : 0;
}

// Reads (3Fh) or writes (40h) the first byte of the file on fd, and moves
// fd back to its start: DOSBox (0.74) writes out what a handle holds only
// when it is moved. Returns how many bytes went: none at an empty file's
// end; or -1 with errno set.
[[gnu::noinline]] int first(int fd, unsigned fn, unsigned char *b)
{
	dosregs r{fn, (unsigned)fd, 1, dosptr(b)};
	if (seek(fd, 0) != 0)
		return -1;
	if (int21(r))
		return failed(r);
	if (seek(fd, 0) != 0)
		return -1;
	return (int)r.ax;
}

// Writes b as the first byte of the file on fd, and has DOS write out what
// it holds of the file (68h, commit), so that another handle reads it as
// written. 68h needs DOS 3.3; an earlier one calls it an invalid function
// (1), and a disk reset (0Dh), there on every DOS, writes out all its
// buffers instead. (DOSBox takes 68h and does nothing: see first.)
// Returns 0, or -1 with errno set.
int commitfirst(int fd, unsigned char b)
{
	int n = first(fd, 0x4000, &b);
	if (n != 1)
		return n < 0 ? -1 : (errno = EIO, -1);
	dosregs r{0x6800, (unsigned)fd, 0, 0};
	if (int21(r)) {
		if (r.ax != 1)
			return failed(r);
		r = dosregs{0x0d00, 0, 0, 0};
		int21(r);
	}
	return 0;
}

// Reads the first byte of the input anew through its handle. A drive may
// keep what it read of the disk (DOSBox keeps one block of each image
// mounted): asked for its free space, which reads its allocation table,
// and moved to the input's end and back, the drive reads the file again.
int reread(const sys_fd &in, unsigned char *b)
{
	char d = in.id.name[0];
	if (in.id.known && d >= 'A' && d <= 'Z') {
		dosregs r{0x3600, 0, 0, (unsigned)(d - 'A' + 1)};
		int21(r);
	}
	if (seek(in.fd, 2) != 0)
		return -1;
	return first(in.fd, 0x3f00, b);
}

// The error of a read of one byte that gave n: errno where it failed, EIO
// where the byte was not there; else 0.
int readerr(int n)
{
	return n < 0 ? errno : n == 0 ? EIO : 0;
}

} // namespace

int probe(const sys_fd &in, const sys_fd &out)
{
	if (out.made || device(in) || device(out))
		return 0;
	// Between the two writes below, neither a Ctrl-C nor a disk's failure
	// may end the program: its first byte would stay changed.
	guard g;
	unsigned char a, o, b, v;
	// An empty file has no first byte: an empty input has nothing to lose,
	// and an empty new file is no input that holds one.
	int n = first(in.fd, 0x3f00, &a);
	if (n <= 0)
		return n;
	int m = first(out.fd, 0x3f00, &o);
	if (m == 0)
		return 0;
	// The byte to put back. A new file opened write-only cannot be read:
	// its byte is the input's where the two are one (another such file,
	// should the run then fail, is left with the input's first byte).
	if (m < 0)
		o = a;
	unsigned char c = (unsigned char)~a;
	// A step that fails gives its own error as the answer. A write that
	// failed may yet have reached the disk's buffers (the commit after it
	// failing): the byte goes back all the same.
	int e = commitfirst(out.fd, c) != 0 ? errno : 0;
	if (!e)
		e = readerr(reread(in, &b));
	// The byte goes back, and the input must read its own byte again
	// through its own handle, which a drive may otherwise write back as it
	// last read it, changed, when it is closed. A drive that failed may
	// come back: a few tries.
	bool back = false;
	int bad = EIO;
	for (int k = 0; k < 3 && !back; k++) {
		if (commitfirst(out.fd, o) != 0)
			bad = errno;
		else if (int r = readerr(reread(in, &v)))
			bad = r;
		else
			back = v == a;
	}
	if (!back) {
		errno = bad;
		return -1;
	}
	if (e) {
		errno = e;
		return -1;
	}
	// A Ctrl-C meanwhile ends the run now, with everything as it was.
	if (dos_broken) {
		errno = EINTR;
		return -1;
	}
	return b == c;
}
