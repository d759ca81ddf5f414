// SPDX-License-Identifier: MIT
#include "harness.h"

#include <cstdio>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "stream/stream.h"
#include "model.h"
#include "transcode/scan.h"
#include "transcode/transcode.h"

namespace {

// Raw bytes go into an in-memory input file, the real code reads them through dopen streams, and
// what comes out is compared with the model. The three memfiles are made on first use and shared
// by the checks that follow, so one check has to finish before the next starts. A buffer size is
// in force only between a dbufsize(cap) and the dbufsize(0) after it, around the dopen calls. A
// mismatch comes back as text, with "" for agreement, while trouble in the harness itself throws.
const memfile &input() { static memfile m("in"); return m; }
const memfile &newfile() { static memfile m("out"); return m; }
const memfile &console() { static memfile m("echo"); return m; }

// Makes the input file hold raw; the same input is checked at many buffer
// sizes in a row.
void load(const std::string &raw)
{
	// Skipping the write is right only while nothing but load changes the input file; the checks
	// open it with "r".
	static std::string last;
	static bool loaded = false;
	if (loaded && raw == last)
		return;
	input().set(raw);
	last = raw;
	loaded = true;
}

std::string hex(const std::string &s, size_t from, size_t n)
{
	std::string r;
	char b[4];
	for (size_t i = from; i < s.size() && i < from + n; i++) {
		// Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
		// print as ffffff80. Two digits, a space and the NUL fill b exactly.
		snprintf(b, sizeof b, "%02x ", (unsigned char)s[i]);
		r += b;
	}
	return r;
}

// "" when equal, otherwise where the two first part and what is there.
std::string differ(const char *what, const std::string &got, const std::string &want)
{
	if (got == want)
		return "";
	size_t i = 0;
	while (i < got.size() && i < want.size() && got[i] == want[i])
		i++;
	// Up to 8 bytes of agreeing context come first: a difference at 20 gives from 12, and hex then
	// shows bytes 12 to 27. If one string is a prefix of the other, i is the shorter length.
	size_t from = i < 8 ? 0 : i - 8;
	return std::string(what) + ": " + std::to_string(got.size()) + " bytes, not " +
	       std::to_string(want.size()) + "; first difference at " + std::to_string(i) +
	       " (from " + std::to_string(from) + ": got " + hex(got, from, 16) + "| want " +
	       hex(want, from, 16) + "); ";
}

std::string at(size_t cap)
{
	return "buffer " + (cap ? std::to_string(cap) : std::string("default")) + ": ";
}

} // namespace

int readanswer(dfile *f, std::string &s, size_t limit)
{
	const size_t guard = 64;
	std::vector<char> buf(limit + guard, '\x5a');
	// The length check below runs whatever r is, so a reader that left n unset would throw for any
	// limit under 12345.
	size_t n = 12345;
	int r = dreadanswer(f, buf.data(), limit, &n, nullptr);
	for (size_t i = limit; i < buf.size(); i++)
		if (buf[i] != '\x5a')
			throw std::runtime_error("readanswer wrote past its buffer");
	if (n > limit)
		throw std::runtime_error("readanswer gave a length past its buffer");
	// With r below 1 there is no answer, and s is emptied rather than left with the previous one.
	s.assign(buf.data(), r >= 1 ? n : 0);
	return r;
}

// name is built from fd, so fd must stay declared before name in the struct: members are
// initialized in that order.
memfile::memfile(const char *what)
	: fd(memfd_create(what, MFD_CLOEXEC)), name("/proc/self/fd/" + std::to_string(fd))
{
	if (fd < 0)
		throw std::runtime_error("memfd_create failed");
}

memfile::~memfile()
{
	close(fd);
}

void memfile::set(const std::string &bytes) const
{
	// Truncating first keeps a shorter text from leaving the tail of a longer one behind it.
	// pwrite at 0 does not depend on the descriptor's own offset.
	if (ftruncate(fd, 0) != 0 ||
	    pwrite(fd, bytes.data(), bytes.size(), 0) != (ssize_t)bytes.size())
		throw std::runtime_error("memfile write failed");
}

std::string memfile::bytes() const
{
	struct stat st;
	if (fstat(fd, &st) != 0)
		throw std::runtime_error("memfile fstat failed");
	std::string s((size_t)st.st_size, '\0');
	if (pread(fd, s.data(), s.size(), 0) != (ssize_t)s.size())
		throw std::runtime_error("memfile read failed");
	return s;
}

std::vector<size_t> pass_sizes(size_t n)
{
	std::vector<size_t> v;
	// At worst each of n bytes is an LF and goes out as two, so an output is at most 2n bytes. For
	// n = 3 the sizes are 2 to 8, then 0.
	size_t top = 2 * n + 2;
	if (n > long_text) {
		// A window's worth a write: a buffer of two bytes would make one
		// system call for every two bytes of a long text.
		for (size_t c : {4096, 4097, 65535, 65536, 65537})
			if (c < top)
				v.push_back(c);
	} else {
		for (size_t c = 2; c <= top && c <= 600; c++)
			v.push_back(c);
	}
	// top over 600 means n is at least 300, so n - 1 cannot wrap. For n = 400 the loop drops 399
	// to 401, already covered above, and adds 800, 801 and 802.
	if (top > 600)
		for (size_t c : {n - 1, n, n + 1, 2 * n, 2 * n + 1, 2 * n + 2})
			if (c > 600)
				v.push_back(c);
	v.push_back(0);
	return v;
}

std::vector<size_t> answer_sizes(size_t n)
{
	std::vector<size_t> v = {2, 3, 4, 5, 7, 8, 16, 4096, 4097, 4098};
	// An n of 0 starts at 0 instead of wrapping. Sizes up to 16 and 4096 to 4098 are left to the
	// fixed list: n = 20 adds 19, 20 and 21, while n = 10 adds nothing.
	for (size_t c = n ? n - 1 : 0; c <= n + 1; c++)
		if (c > 16 && (c < 4096 || c > 4098))
			v.push_back(c);
	v.push_back(0);
	return v;
}

namespace {

// One pass over the loaded input, held to the model m.
std::string check_one(const char *name, bool (*pass)(dfile *, dfile *, dfile *, scanfn), scanfn scan,
                      const model_pass_result &m, size_t cap)
{
	dbufsize(cap);
	dfile *fp = dopen(input().name.c_str(), "r");
	dfile *pf = dopen(newfile().name.c_str(), "w");
	dfile *echo = dopen(console().name.c_str(), "w");
	// Reset before the check, so that a throw leaves the default size in force.
	dbufsize(0);
	if (!fp || !pf || !echo)
		throw std::runtime_error("dopen of a memfile failed");
	bool mark = pass(fp, pf, echo, scan);
	// The pass takes nothing past the end mark: a later reader finds the rest.
	std::string rest;
	// c is an int so that a byte 0xff stays distinct from EOF.
	for (int c; (c = dgetc(fp)) != EOF;)
		rest += (char)c;
	// The closes come before the files are read back, since output may still sit in the stream
	// buffers until then.
	int efp = dclose(fp), epf = dclose(pf), eecho = dclose(echo);

	std::string why = differ("new file", newfile().bytes(), m.file) +
	                  differ("echo", console().bytes(), m.echo) +
	                  differ("left in the input", rest, m.rest);
	if (mark != m.mark)
		why += mark ? "end mark reported, but there is none; "
		            : "end mark not reported; ";
	if (efp || epf || eecho)
		why += "a stream failed: " + std::to_string(efp) + " " + std::to_string(epf) +
		       " " + std::to_string(eecho) + "; ";
	return why.empty() ? why : std::string(name) + ": " + why;
}

// Gives recode_file the signature check_one expects; the scanner argument is ignored, which is why
// check_pass can hand it nullptr.
bool as_the_program(dfile *fp, dfile *pf, dfile *echo, scanfn)
{
	return recode_file(fp, pf, echo);
}

} // namespace

#if defined(PEREKOD_AVX512_EMULATED)
size_t scan_avx512_emulated(const unsigned char *, size_t, unsigned char *, unsigned char *, size_t,
                            const scan_tables *, size_t *);
#endif

std::vector<scanner> test_scanners()
{
	std::vector<scanner> v(scanners().begin(), scanners().end());
#if defined(PEREKOD_AVX512_EMULATED)
	v.push_back({"avx512_emulated", scan_avx512_emulated});
#endif
	return v;
}

bool native_avx512()
{
	for (const scanner &sc : scanners())
		if (std::string(sc.name) == "avx512")
			return true;
	return false;
}

std::string check_pass(const std::string &raw, size_t cap)
{
	load(raw);
	// The expected result depends on raw alone, so one model run serves each scanner.
	model_pass_result m = model_pass(raw);
	// As the program runs it, then with each scanner this processor has.
	std::string why = check_one("recode_file", as_the_program, nullptr, m, cap);
	for (const scanner &sc : test_scanners())
		why += check_one(sc.name, recode_file_with, sc.scan, m, cap);
	return why.empty() ? why : at(cap) + why;
}

std::string check_answers(const std::string &raw, size_t cap, size_t limit)
{
	load(raw);
	dbufsize(cap);
	dfile *f = dopen(input().name.c_str(), "r");
	dbufsize(0);
	if (!f)
		throw std::runtime_error("dopen of a memfile failed");
	std::vector<std::string> got;
	std::string s;
	int r = 0;
	// A result of 2 marks a line longer than limit: its kept part counts as an answer, and reading
	// stops there.
	while (got.size() < 2 && (r = readanswer(f, s, limit)) >= 1) {
		got.push_back(s);
		if (r == 2)
			break;
	}
	bool longer = r == 2;
	// Only when the input ended before two answers is one more read made, which has to return 0
	// again. After two answers or an overlong one, nothing further is read.
	bool again = got.size() < 2 && !longer && readanswer(f, s, limit) != 0;
	int e = dclose(f);

	bool toolong;
	std::vector<std::string> want = model_answers(raw, limit, &toolong);
	std::string why;
	if (got.size() != want.size())
		why += std::to_string(got.size()) + " answers, not " + std::to_string(want.size()) + "; ";
	if (longer != toolong)
		why += longer ? "an answer taken as too long; " : "a long answer not taken as too long; ";
	// Only answers present on both sides are compared; a differing count has been reported above.
	for (size_t i = 0; i < got.size() && i < want.size(); i++)
		why += differ(i ? "second answer" : "first answer", got[i], want[i]);
	if (again)
		why += "an answer after the input ended; ";
	if (e)
		why += "the stream failed: " + std::to_string(e) + "; ";
	return why.empty() ? why : at(cap) + "limit " + std::to_string(limit) + ": " + why;
}
