// SPDX-License-Identifier: MIT
// The block pass: the rules of the pass applied to a window of bytes.
//
// Under the DOS rules every CR read is dropped and every LF written goes out
// as CR LF; any other byte goes to the new file as recode_byte of itself and
// to the echo as itself; the pass stops after the end mark and at a Ctrl-Z.
// The new file and the echo therefore receive the same number of bytes, and
// since recode_byte leaves CR, LF and the end mark as they are, the new file
// is recode_byte of the echo, byte for byte.
#pragma once

#include <cstddef>

#include "transcode.h"

// The tables a scanner works from, fetched once per pass: recode_table()
// and recode_nibbles().
struct scan_tables {
	const unsigned char *letters, *nibbles;
};

// Takes bytes from in[0, n) under the rules above while their output fits in
// room bytes: a CR needs none, an LF two, any other byte one. Stops after the
// first end mark, before the first Ctrl-Z, or before the first byte that does
// not fit. Returns how many bytes it took and sets *made to how many it wrote
// to each of out and echo. It may write anywhere in out[0, room) and
// echo[0, room), never beyond, and reads nothing outside in[0, n). echo may
// be out itself, when no echo is wanted: every stretch of the echo is
// written before the same stretch of the new file, which then holds the
// new file's bytes.
using scanfn = size_t (*)(const unsigned char *in, size_t n, unsigned char *out,
                          unsigned char *echo, size_t room, const scan_tables *t, size_t *made);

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
// last is the scalar one, which runs anywhere. Which vector scanners are
// built in is the build's choice, made once, in CMakeLists.txt
// (PEREKOD_SSE2, PEREKOD_AVX2, PEREKOD_AVX512; PEREKOD_NEON on ARM64, where
// every processor runs it); whether this processor can run AVX2 and AVX-512
// is asked here, at run time.
scanner_set scanners();

// One byte at a time; also the tail of the block scanners.
size_t scan_scalar(const unsigned char *in, size_t n, unsigned char *out,
                   unsigned char *echo, size_t room, const scan_tables *t, size_t *made);

// The pass of recode_file with the given scanner.
bool recode_file_with(dfile *fp, dfile *pf, dfile *echo, scanfn scan);
