// Runs of bytes that the pass can move a block at a time.
//
// Under the DOS rules an ordinary byte (not CR, LF, Ctrl-Z or the end mark)
// goes to the new file as recode_byte of itself and to the echo as itself,
// and a CR LF pair goes to both as CR LF (the CR is dropped on reading, the
// LF written as CR LF). A run of such bytes and pairs therefore comes out as
// long as it went in, each byte at its own offset, with no state carried
// over: that is what a scanner finds and copies.
#pragma once

#include <cstddef>

#include "transcode.h"

// Vector scanners only where the compiler targets SSE2 (every x86-64); a
// 16-bit or plain i386 build has the scalar one alone. AVX2 is chosen at run
// time, on x86-64 only, and not on Windows, where GCC does not keep the stack
// aligned for 32-byte values.
#if defined(__SSE2__)
#define PEREKOD_SSE2 1
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define PEREKOD_AVX2 1
#endif
#endif

// The tables a scanner works from, fetched once per pass: recode_table()
// and recode_nibbles().
struct tables {
	const unsigned char *letters, *nibbles;
};

// Looks at in[0, n) and returns the length k of its longest prefix made of
// ordinary bytes and whole CR LF pairs; out[0, k) gets recode_byte of each
// byte and echo[0, k) the bytes themselves. It may write anywhere in
// out[0, n) and echo[0, n), and never beyond.
using scanfn = size_t (*)(const unsigned char *in, size_t n, unsigned char *out,
                          unsigned char *echo, const tables *t);

struct scanner {
	const char *name;
	scanfn scan;
};

// A fixed list of scanners, walked as a range.
struct scanner_set {
	const scanner *first, *last;
	const scanner *begin() const { return first; }
	const scanner *end() const { return last; }
};

// The scanners built in that this processor can run, the fastest first. The
// last is the scalar one, which runs anywhere.
scanner_set scanners();

// One byte at a time; also the tail of the block scanners.
size_t scan_scalar(const unsigned char *in, size_t n, unsigned char *out,
                   unsigned char *echo, const tables *t);

// The pass of recode_file with the given scanner, whatever dout is.
bool recode_file_with(dfile *fp, dfile *pf, scanfn scan);
