// SPDX-License-Identifier: MIT
// FAULT KN PROGRAM [ARGUMENTS], a DOS program for the DOS tests: runs
// PROGRAM with a fault at its Nth write of one byte (INT 21h 40h, CX 1),
// made as DOS makes it there: K is c for a Ctrl-C (INT 23h called before
// the write, which then goes on as DOS goes on), e for a critical error
// (INT 24h called, "drive not ready" on a write; what it answers is done:
// fail, retry, ignore, or abort, which ends PROGRAM); k for that critical
// error at PROGRAM's Nth commit (68h) instead; d or r for its Nth delete
// (41h) or rename (56h) failed with "access denied", as DOS fails them. Until PROGRAM sets
// its own, INT 23h ends it (status 6), and INT 24h answers abort (which
// ends it with status 7), as a user at DOS's own question may. Ends with
// PROGRAM's exit status, or 9 where the fault never came.
#include <cstring>

#include "exec.h"
#include "sys/dos/int21.h"

extern "C" {
unsigned exec_sp;  // see exec.h
// Read and set by the hook below, through CS: DOS calls it with the
// program's registers, whatever they are.
unsigned char fault_kind, fault_fn, fault_at, fault_seen, fault_fired;
unsigned long fault_old21;
}

// The hook on INT 21h. Every call but the chosen write goes on to DOS.
asm(".text\n"
    "fault_hook:\n"
    "	cmpb %cs:fault_fn, %ah\n"  // the function whose calls are counted
    "	jne 9f\n"
    "	cmpb $0x40, %ah\n"         // of the writes, those of one byte
    "	jne 6f\n"
    "	cmpw $1, %cx\n"
    "	jne 9f\n"
    "6:	cmpb $0, %cs:fault_fired\n"
    "	jne 9f\n"
    "	incb %cs:fault_seen\n"
    "	pushw %ax\n"
    "	movb %cs:fault_seen, %al\n"
    "	cmpb %cs:fault_at, %al\n"
    "	popw %ax\n"
    "	jne 9f\n"
    "	movb $1, %cs:fault_fired\n"
    "	cmpb $0x64, %cs:fault_kind\n"  // d or r: access denied
    "	je 4f\n"
    "	cmpb $0x72, %cs:fault_kind\n"
    "	je 4f\n"
    "	cmpb $0x63, %cs:fault_kind\n"
    "	jne 1f\n"
    // Ctrl-C, seen as the call starts: INT 23h, and on with the call.
    "	int $0x23\n"
    "	jmp 9f\n"
    // A critical error on a write in the files' area: fail, retry and
    // ignore allowed; DI 2, drive not ready.
    "1:	pushw %ax\n"
    "	pushw %bp\n"
    "	pushw %si\n"
    "	pushw %di\n"
    "	movw $0x3900, %ax\n"
    "	movw $2, %di\n"
    "	int $0x24\n"
    "	movb %al, %cs:fault_answer\n"
    "	popw %di\n"
    "	popw %si\n"
    "	popw %bp\n"
    "	popw %ax\n"
    "	cmpb $1, %cs:fault_answer\n"  // retry: the write is done
    "	je 9f\n"
    "	cmpb $0, %cs:fault_answer\n"  // ignore: as if written
    "	je 2f\n"
    "	cmpb $3, %cs:fault_answer\n"  // fail: DOS's error 53h
    "	je 3f\n"
    "	movw $0x4c07, %ax\n"           // abort: the program ends
    "	jmp 9f\n"
    "2:	movw %cx, %ax\n"
    "	pushw %bp\n"
    "	movw %sp, %bp\n"
    "	andb $0xfe, 6(%bp)\n"
    "	popw %bp\n"
    "	iret\n"
    "4:	movw $5, %ax\n"
    "	jmp 8f\n"
    "3:	movw $0x53, %ax\n"
    "8:	pushw %bp\n"
    "	movw %sp, %bp\n"
    "	orb $1, 6(%bp)\n"
    "	popw %bp\n"
    "	iret\n"
    "9:	ljmp *%cs:fault_old21\n"
    "fault_answer: .byte 0\n"
    // The user's answer to a critical error before the program has its
    // own: abort.
    "fault_abort:\n"
    "	movb $2, %al\n"
    "	iret\n"
    // A Ctrl-C before the program has its own handler ends it, as DOS's
    // does (DOSBox's own never comes back when called from a program).
    "fault_quit:\n"
    "	movw $0x4c06, %ax\n"
    "	int $0x21\n");
extern "C" char fault_hook[], fault_abort[], fault_quit[];

namespace {

char prog[128], mode[8], tail[128];
execblock block;

void say(const char *s)
{
	dosregs r{0x4000, 2, (unsigned)strlen(s), dosptr(s)};
	int21(r);
}

const char *word(const char *p, const char *end, char *w, size_t cap)
{
	while (p < end && *p == ' ')
		p++;
	size_t n = 0;
	while (p < end && *p != ' ' && n + 1 < cap)
		w[n++] = *p++;
	w[n] = 0;
	return p;
}

unsigned long vector(unsigned n)
{
	unsigned ax = 0x3500 | n, bx, es;
	asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%dx\n\tpopw %%es"
	             : "+a"(ax), "=b"(bx), "=d"(es)
	             :
	             : "memory");
	return (unsigned long)(es & 0xffff) << 16 | (bx & 0xffff);
}

void setvector(unsigned n, unsigned long v)
{
	unsigned ax = 0x2500 | n;
	asm volatile("pushw %%ds\n\tmovw %%cx, %%ds\n\tint $0x21\n\tpopw %%ds"
	             : "+a"(ax)
	             : "c"((unsigned)(v >> 16)), "d"((unsigned)(v & 0xffff))
	             : "memory");
}

} // namespace

int main()
{
	unsigned short cs;
	asm("movw %%cs, %0" : "=r"(cs));
	dosregs r{0x4a00, 0x1000, 0, 0};  // memory back for the child
	int21(r);
	const char *line = (const char *)0x81;
	const char *end = line + *(const unsigned char *)0x80;
	const char *rest = word(word(line, end, mode, sizeof mode), end, prog, sizeof prog);
	char kind = mode[0];
	bool known = kind == 'c' || kind == 'e' || kind == 'k' || kind == 'd' || kind == 'r';
	if (!known || mode[1] < '1' || mode[1] > '9' || !prog[0]) {
		say("usage: FAULT KN PROGRAM [ARGUMENTS]\r\n");
		return 255;
	}
	fault_kind = (unsigned char)kind;
	fault_fn = kind == 'k' ? 0x68 : kind == 'd' ? 0x41 : kind == 'r' ? 0x56 : 0x40;
	fault_at = (unsigned char)(mode[1] - '0');
	size_t n = (size_t)(end - rest);
	tail[0] = (char)n;
	memcpy(tail + 1, rest, n);
	tail[n + 1] = '\r';

	unsigned long old23 = vector(0x23), old24 = vector(0x24);
	fault_old21 = vector(0x21);
	setvector(0x23, (unsigned long)cs << 16 | dosptr(fault_quit));
	setvector(0x24, (unsigned long)cs << 16 | dosptr(fault_abort));
	setvector(0x21, (unsigned long)cs << 16 | dosptr(fault_hook));
	block = execblock{0, (unsigned short)dosptr(tail), cs, 0x5c, cs, 0x6c, cs};
	unsigned e = exec(prog, &block);
	setvector(0x21, fault_old21);
	setvector(0x24, old24);
	setvector(0x23, old23);
	if (e) {
		say("FAULT: cannot run the program\r\n");
		return 255;
	}
	r = dosregs{0x4d00, 0, 0, 0};
	int21(r);
	return fault_fired ? (int)(r.ax & 0xff) : 9;
}
