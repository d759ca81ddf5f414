// SPDX-License-Identifier: MIT
// Holds the real pass and the real answer reader against the model, over
// bytes in memory. Used by the fuzzers and by the corpus test alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A file in memory, reached by name through /proc, so that dopen itself does
// the opening: thousands of small passes stay quick, with no file system to
// create, empty and write out files, and nothing left behind.
struct memfile {
	int fd;
	std::string name;
	explicit memfile(const char *what);
	~memfile();
	memfile(const memfile &) = delete;
	memfile &operator=(const memfile &) = delete;
	void set(const std::string &bytes) const;  // the file now holds bytes
	std::string bytes() const;                 // what the file holds
};

// Buffer sizes to check the pass at for an input of n bytes: every size up
// to 2n + 2, past which the whole input and the whole of each output fit in
// one buffer and all sizes behave alike, then the default (0). Longer
// inputs get every size up to 600 and the sizes around n and 2n; those
// over long_text bytes, instead of the small sizes, windows of 4 KiB and of
// 64 KiB, which they cross, and the default's 128 KiB.
constexpr size_t long_text = 4096;
std::vector<size_t> pass_sizes(size_t n);

// Buffer sizes for the answer reader, for an input of n bytes: the small
// ones, those around an answer's limit and around n, and the default (0).
std::vector<size_t> answer_sizes(size_t n);

// Runs the real pass over an input file holding raw, as the program does and
// with each block scanner, with streams of buffer size cap (0: the default)
// and the echo caught. Returns "" when the new
// file, the echo, the end mark, what the input still holds and the streams'
// errors agree with the model; otherwise says what differs.
std::string check_pass(const std::string &raw, size_t cap);

struct dfile;
struct scanner;

// The scanners under test: those this processor runs (scanners()), then the
// AVX-512 scanner built over emulated instructions, which runs on any.
std::vector<scanner> test_scanners();

// Whether scanners() holds the AVX-512 scanner built for the processor.
bool native_avx512();

// dreadanswer into a buffer of limit bytes, given as s. Bytes past the limit
// are guarded: a reader that writes there throws.
int readanswer(dfile *f, std::string &s, size_t limit);

// Reads answers as the dialogue does from an input holding raw, with a
// buffer of size cap, each kept to limit bytes. Returns "" when they agree
// with the model, and a missing answer stays missing; otherwise says what
// differs.
std::string check_answers(const std::string &raw, size_t cap, size_t limit);
