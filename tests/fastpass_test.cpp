// SPDX-License-Identifier: MIT
// The block-at-a-time pass held to the one-byte-at-a-time pass, and its
// scanners held to recode_byte and to the rules written out plainly, within
// their windows, on every shape of text.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

#include "harness.h"
#include "model.h"
#include "pass_ref.h"
#include "plain.h"
#include "testkit.h"
#include "transcode/scan.h"
#include "transcode/table.h"

// Test names show the scanner.
void PrintTo(const scanner &s, std::ostream *os)
{
	*os << s.name;
}

namespace {

const unsigned char CR = 0x0d, LF = 0x0a, CTRLZ = 0x1a;

bool special(unsigned char b)
{
	return b == CR || b == LF || b == CTRLZ || b == END_MARK;
}

// Bytes of DOS text with special bytes at about the given rate: letters,
// ASCII, other high bytes, CR LF pairs, and lone CR, LF, Ctrl-Z and ^.
std::string text(std::mt19937 &g, size_t n, double rate)
{
	std::uniform_real_distribution<double> u(0, 1);
	std::uniform_int_distribution<int> b(0, 255), pick(0, 9);
	const char *odd[] = {"\r", "\n", "\x1a", "^", "\r\r\n", "\n\r", "\r\n\r\n"};
	std::string s;
	while (s.size() < n) {
		if (u(g) < rate) {
			int k = pick(g);
			s += k < 3 ? "\r\n" : odd[k - 3];
			continue;
		}
		int r = b(g);
		if (!special((unsigned char)r))
			s += (char)r;
		else
			s += (char)(0x80 + r % 0x30);  // a letter instead
	}
	return s;
}

// Words of letters and ASCII, without special bytes.
std::string words(std::mt19937 &g, size_t n)
{
	std::uniform_int_distribution<int> b(0, 0x3f), len(1, 9);
	std::string s;
	while (s.size() < n) {
		for (int k = len(g); k > 0; k--) {
			int r = b(g);
			s += (char)(r < 0x30 ? 0x80 + r : 'a' + r - 0x30);
		}
		s += ' ';
	}
	return s;
}

// The shapes of text a user's file may have: prose lines with CR LF, LF or
// CR line ends, LF lines of 1-5 characters, random bytes of every value but
// the two that end the pass; and line ends alone, each block of which
// doubles or vanishes.
std::string shape(std::mt19937 &g, int kind, size_t n)
{
	std::uniform_int_distribution<size_t> prose(1, 60), tiny(1, 5);
	std::uniform_int_distribution<int> b(0, 255), e(0, 15);
	const char *ends[] = {"\r\n", "\n", "\r", "\n"};
	std::string s;
	while (s.size() < n) {
		if (kind == 4) {
			int r = b(g);
			s += (char)(r == END_MARK || r == CTRLZ ? r + 1 : r);
			continue;
		}
		if (kind == 5) {
			int r = e(g);
			s += r < 11 ? '\n' : r < 15 ? '\r' : 'a';
			continue;
		}
		s += words(g, kind == 3 ? tiny(g) : prose(g)).substr(0, kind == 3 ? tiny(g) : prose(g));
		s += ends[kind];
	}
	return s;
}

const char *shape_names[] = {"crlf", "lf", "cr", "short_lf", "random", "line_ends"};
const int shapes = 6;

// Clean DOS text: ordinary bytes in CR LF lines of 70 bytes.
std::string lines(std::mt19937 &g, size_t n)
{
	std::string s;
	while (s.size() < n)
		s += text(g, 68, 0) + "\r\n";
	return s;
}

// LF lines of 31 characters and more, so that no 32-byte block holds more
// than one LF, and most blocks take the quick way for a single lone LF,
// which writes 33 bytes: runs of 40 lines of 31 characters (the LF at the
// same place in each block), of 32 or 33 (moving on by one or two), or of
// a length up to 90.
std::string long_lf_lines(std::mt19937 &g, size_t n)
{
	std::uniform_int_distribution<size_t> len(31, 90);
	const size_t lens[] = {31, 32, 33, 0};
	std::string s;
	for (size_t k = 0; s.size() < n; k++) {
		size_t m = lens[k % 4] ? lens[k % 4] : len(g);
		for (int j = 0; j < 40; j++)
			s += words(g, m).substr(0, m) + "\n";
	}
	return s;
}

// The tables are built from the code they would be checked against, so they
// are held to the model's letter table, written apart from it.
TEST(recode_table, is_the_letter_table_on_all_256_values)
{
	const unsigned char *t = recode_table(), *add = recode_nibbles();
	for (int r = 0; r < 256; r++) {
		EXPECT_EQ(t[r], model_letter((unsigned char)r)) << "byte " << r;
		if (add) {
			EXPECT_EQ((unsigned char)(r + add[r >> 4]), model_letter((unsigned char)r))
				<< "byte " << r;
		}
	}
}

class scan_each : public testing::TestWithParam<scanner> {};

const scan_tables tabs = {recode_table(), recode_nibbles()};

// Input bytes laid out so that the scanner sees exactly n of them: either
// right against a page that cannot be read, or followed by the bytes `past`,
// which would change what it does if it read them.
struct fenced {
	unsigned char *page = nullptr;
	size_t span = 0;  // readable bytes, then one page that is not
	fenced()
	{
		size_t ps = (size_t)sysconf(_SC_PAGESIZE);
		span = 16 * ps;
		void *p = mmap(nullptr, span + ps, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		EXPECT_NE(p, MAP_FAILED);
		page = (unsigned char *)p;
		EXPECT_EQ(mprotect(page + span, ps, PROT_NONE), 0);
	}
	~fenced() { munmap(page, span + (size_t)sysconf(_SC_PAGESIZE)); }
	const unsigned char *at_fence(const std::string &s) const
	{
		unsigned char *p = page + span - s.size();
		memcpy(p, s.data(), s.size());
		return p;
	}
	const unsigned char *before(const std::string &s, const std::string &past) const
	{
		memcpy(page, s.data(), s.size());
		memcpy(page + s.size(), past.data(), past.size());
		return page;
	}
};

// Runs the scanner on in[0, n) with the given room and holds it to plain:
// what it takes, what it writes to the echo and to the new file, and that
// nothing is written past the room.
void hold_scan(const scanner &sc, const unsigned char *in, size_t n, size_t room, const std::string &what)
{
	const size_t over = 128;
	std::vector<unsigned char> out(room + over, 0xa5), echo(room + over, 0x5a);
	size_t made = 99999;
	size_t k = sc.scan(in, n, out.data(), echo.data(), room, &tabs, &made);
	taken want = plain(in, n, room);
	ASSERT_EQ(k, want.k) << what;
	ASSERT_EQ(made, want.echo.size()) << what;
	ASSERT_EQ(std::string((const char *)echo.data(), made), want.echo) << what;
	for (size_t j = 0; j < made; j++)
		ASSERT_EQ(out[j], recode_byte(echo[j])) << what << ": new file byte " << j;
	for (size_t j = room; j < room + over; j++) {
		ASSERT_EQ(out[j], 0xa5) << what << ": written past the room at " << j;
		ASSERT_EQ(echo[j], 0x5a) << what << ": written past the room at " << j;
	}
	// With no echo wanted, the new file's window is given as the echo's too:
	// it must hold the new file's bytes, each written over its echo.
	std::vector<unsigned char> one(room + over, 0xa5);
	made = 99999;
	ASSERT_EQ(sc.scan(in, n, one.data(), one.data(), room, &tabs, &made), want.k) << what << ", one window";
	ASSERT_EQ(made, want.echo.size()) << what << ", one window";
	for (size_t j = 0; j < made; j++)
		ASSERT_EQ(one[j], recode_byte((unsigned char)want.echo[j])) << what << ", one window: byte " << j;
	for (size_t j = room; j < room + over; j++)
		ASSERT_EQ(one[j], 0xa5) << what << ", one window: written past the room at " << j;
}

TEST_P(scan_each, translates_all_256_values_at_every_offset)
{
	// Every byte value four times over, each special byte turned into an
	// ordinary one, so that everything is taken from any offset.
	std::string in;
	for (int k = 0; k < 4; k++)
		for (int r = 0; r < 256; r++)
			in += (char)(special((unsigned char)r) ? r ^ 0x40 : r);
	fenced f;
	for (size_t off = 0; off < 64; off++) {
		std::string s = in.substr(off);
		hold_scan(GetParam(), f.at_fence(s), s.size(), 2 * s.size(), "offset " + std::to_string(off));
		if (HasFailure())
			return;
	}
}

TEST_P(scan_each, follows_the_rules_on_every_shape_within_its_windows)
{
	// Every shape at every length up to 300, in rooms from none to twice the
	// input; the input ends right at an unreadable page, or before bytes that
	// would stop a scanner that read them, or pair with a CR at the end.
	std::mt19937 g(866);
	std::uniform_int_distribution<size_t> len(0, 300), room(0, 100);
	const std::string past[] = {"^^^^", "\n\n\n\n", "\x1a\x1a\x1a\x1a"};
	fenced f;
	for (int kind = 0; kind < shapes; kind++)
		for (int c = 0; c < 400; c++) {
			std::string s = shape(g, kind, len(g));
			s.resize(std::min(s.size(), len(g)));
			if (c % 4 == 0)
				s += "\r";
			size_t rooms[] = {room(g), s.size(), 2 * s.size(), s.size() + room(g)};
			for (size_t r : rooms) {
				std::string what = std::string(shape_names[kind]) + " case " + std::to_string(c) +
				                   " of " + std::to_string(s.size()) + " bytes, room " + std::to_string(r);
				hold_scan(GetParam(), f.at_fence(s), s.size(), r, what + ", at the fence");
				for (const std::string &p : past)
					hold_scan(GetParam(), f.before(s, p + shape(g, kind, 100)), s.size(), r,
					          what + ", before " + testing::PrintToString(p));
				if (HasFailure())
					return;
			}
		}
}

TEST_P(scan_each, takes_several_lone_line_ends_close_together_at_every_offset)
{
	// Two, three and many lone LFs, or CRs, close together in text whose
	// other lines end the same way (so that whole runs of such blocks go the
	// quick way), and a Ctrl-Z or an end mark in such text, at every offset
	// over three blocks, with the input and the room ending anywhere after
	// them.
	struct group {
		const char *bytes, *end;
	} groups[] = {
		{"\n\n", "\n"},
		{"\na\n", "\n"},
		{"\nab\nc\n", "\n"},
		{"\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n", "\n"},
		{"\r\r", "\r"},
		{"\ra\r", "\r"},
		{"\rab\rc\r", "\r"},
		{"\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r", "\r"},
		// A stop alone, where a run of such blocks may have begun.
		{"\x1a", "\n"},
		{"^", "\n"},
		{"\x1a", "\r"},
		{"^", "\r"},
	};
	std::mt19937 g(251);
	fenced f;
	for (const group &gr : groups) {
		std::string base;
		while (base.size() < 200)
			base += words(g, 20).substr(0, 19) + gr.end;
		for (size_t off = 0; off < 96; off++) {
			std::string s = base;
			s.insert(off, gr.bytes);
			std::string what = testing::PrintToString(std::string(gr.bytes)) + " at " + std::to_string(off);
			for (size_t n = off + 64; n <= s.size(); n += 7) {
				std::string t = s.substr(0, n);
				for (size_t r : {2 * n, n, n - off / 2})
					hold_scan(GetParam(), f.before(t, s.substr(n)), n, r,
					          what + ", " + std::to_string(n) + " bytes, room " + std::to_string(r));
				hold_scan(GetParam(), f.at_fence(t), n, 2 * n, what + ", " + std::to_string(n) + " bytes at the fence");
			}
			if (HasFailure())
				return;
		}
	}
}

TEST_P(scan_each, stops_at_a_stop_among_lone_line_ends_at_every_offset)
{
	// An end mark or a Ctrl-Z, alone or beside a line end, in text whose
	// lines all end with a lone LF or a lone CR (long lines and lines of a
	// few bytes, so that whole runs of blocks go the quick ways), at every
	// offset over four blocks, with much text after it.
	const char *ends[] = {"\n", "\r"};
	const char *stops[] = {"^", "\x1a", "\n^", "^\n", "\r\x1a", "\x1a\r"};
	std::mt19937 g(1033);
	fenced f;
	for (const char *end : ends)
		for (size_t len : {19, 3}) {
			std::string base;
			while (base.size() < 400)
				base += words(g, len).substr(0, len) + end;
			for (const char *stop : stops)
				for (size_t off = 0; off < 128; off++) {
					std::string s = base;
					s.insert(off, stop);
					std::string what = testing::PrintToString(std::string(stop)) + " at " +
					                   std::to_string(off) + " in lines of " + std::to_string(len) +
					                   " ending " + testing::PrintToString(std::string(end));
					for (size_t r : {2 * s.size(), off + off / 2})
						hold_scan(GetParam(), f.at_fence(s), s.size(), r, what + ", room " + std::to_string(r));
					if (HasFailure())
						return;
				}
		}
}

TEST_P(scan_each, matches_the_plain_rules_on_random_text)
{
	std::mt19937 g(437);
	std::uniform_int_distribution<size_t> len(0, 3000);
	fenced f;
	for (double rate : {0.0005, 0.005, 0.03, 0.2, 0.8})
		for (int k = 0; k < 100; k++) {
			std::string s = text(g, len(g), rate);
			hold_scan(GetParam(), f.at_fence(s), s.size(), 2 * s.size() + k % 3,
			          "rate " + std::to_string(rate) + " case " + std::to_string(k));
			if (HasFailure())
				return;
		}
}

TEST_P(scan_each, takes_long_lf_lines_to_the_end_of_its_room)
{
	// Some 60 KB of LF lines of 31 characters and more: many blocks in a
	// row grow by one byte each, so that a window holds fewer of them than
	// of clean blocks; in rooms that hold the input and all its CRs, and
	// rooms that end before it, the input ending at the fence.
	std::mt19937 g(31);
	fenced f;
	for (int c = 0; c < 4; c++) {
		std::string s = long_lf_lines(g, 60000);
		s.resize(60000 - 23 * (size_t)c);
		size_t n = s.size();
		for (size_t r : {n / 3, n - 1, n, n + 64, n + n / 40, n + n / 31 + 1, 2 * n}) {
			hold_scan(GetParam(), f.at_fence(s), n, r,
			          "case " + std::to_string(c) + ", room " + std::to_string(r));
			if (HasFailure())
				return;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(all, scan_each, testing::ValuesIn(test_scanners()),
	[](const testing::TestParamInfo<scanner> &i) { return std::string(i.param.name); });

// The pass takes the first scanner: it must be the fastest that this
// processor runs, as the processor tells of itself, with the scalar one last.
TEST(scanners, the_fastest_this_processor_runs_comes_first)
{
	std::vector<std::string> names;
	for (const scanner &s : scanners())
		names.push_back(s.name);
#if defined(__aarch64__)
	// Advanced SIMD is part of every ARMv8-A processor.
	const std::vector<std::string> want = {"neon", "scalar"};
#elif defined(__x86_64__) && defined(__linux__)
	std::string flags = slurp("/proc/cpuinfo");
	flags = " " + flags.substr(0, flags.find("\n\n")) + " ";
	std::replace(flags.begin(), flags.end(), '\t', ' ');
	std::replace(flags.begin(), flags.end(), '\n', ' ');
	auto has = [&](const char *f) { return flags.find(std::string(" ") + f + " ") != std::string::npos; };
	std::vector<std::string> want = {"sse2", "scalar"};
	if (has("avx2") && has("bmi1"))
		want.insert(want.begin(), "avx2");
	if (has("avx512bw") && has("avx512vl") && has("avx512vbmi") && has("avx512_vbmi2") && has("bmi2"))
		want.insert(want.begin(), "avx512");
#else
	const std::vector<std::string> want = {"scalar"};
#endif
	EXPECT_EQ(names, want);
}

// The AVX-512 scanner's tests run natively only on a processor with its
// instructions; its emulated build runs them everywhere (avx512_emulated).
TEST(scanner_choice, the_program_takes_avx512_where_the_processor_has_it)
{
#if !defined(__x86_64__)
	GTEST_SKIP() << "AVX-512 is x86-64's: this build has no AVX-512 scanner";
#endif
	if (!native_avx512())
		GTEST_SKIP() << "this processor lacks AVX-512 BW, VL, VBMI, VBMI2 or BMI2: the native "
		                "AVX-512 scanner is not tested here, only its emulated build";
	EXPECT_STREQ(scanners().begin()->name, "avx512");
}

using passfn = std::function<bool(dfile *, dfile *, dfile *)>;

struct variant {
	std::string name;
	passfn run;
};

struct caps {
	size_t in, out, echo;
};

struct result {
	std::string file, echo, rest;  // rest: what reads of fp find afterwards
	bool mark;
	int fperr, pferr;
};

void expect_same(const result &a, const result &b, const std::string &what)
{
	EXPECT_EQ(a.file, b.file) << what;
	EXPECT_EQ(a.echo, b.echo) << what;
	EXPECT_EQ(a.rest, b.rest) << what;
	EXPECT_EQ(a.mark, b.mark) << what;
	EXPECT_EQ(a.fperr, b.fperr) << what;
	EXPECT_EQ(a.pferr, b.pferr) << what;
}

dfile *open_with(const std::string &name, const char *mode, size_t cap)
{
	dbufsize(cap);
	dfile *f = dopen(name.c_str(), mode);
	dbufsize(0);
	EXPECT_NE(f, nullptr) << name;
	return f;
}

// The files of one pass: the input, the new file and the echo, each
// replaceable by a device (which is not read back).
struct files {
	memfile in{"in"}, out{"out"}, echo{"echo"};
	std::string indev, outdev, echodev;
	bool echotty = false;  // the echo taken for a terminal
};

result pass(const passfn &run, const files &f, caps c)
{
	dfile *fp = open_with(f.indev.empty() ? f.in.name : f.indev, "r", c.in);
	dfile *pf = open_with(f.outdev.empty() ? f.out.name : f.outdev, "w", c.out);
	dfile *e = open_with(f.echodev.empty() ? f.echo.name : f.echodev, "w", c.echo);
	e->tty = f.echotty;
	dtie(fp, e);
	result r{};
	r.mark = run(fp, pf, e);
	r.fperr = derror(fp);
	r.pferr = derror(pf);
	for (int ch; (ch = dgetc(fp)) != EOF;)
		r.rest += (char)ch;
	dclose(fp);
	dclose(pf);
	dclose(e);
	if (f.outdev.empty())
		r.file = f.out.bytes();
	if (f.echodev.empty())
		r.echo = f.echo.bytes();
	return r;
}

// The pass with each scanner over the text, held to recode_file_ref with
// the same buffers.
void hold_to_ref(files &f, const std::string &s, caps c, const std::string &what)
{
	f.in.set(s);
	result ref = pass(recode_file_ref, f, c);
	for (const scanner &sc : test_scanners()) {
		auto run = [scan = sc.scan](dfile *fp, dfile *pf, dfile *e) {
			return recode_file_with(fp, pf, e, scan);
		};
		expect_same(pass(run, f, c), ref, std::string(sc.name) + ", " + what);
	}
}

std::string caps_name(const testing::TestParamInfo<caps> &i)
{
	return "in" + std::to_string(i.param.in) + "_out" + std::to_string(i.param.out) + "_echo" +
	       std::to_string(i.param.echo);
}

// Tiny and odd sizes put the specials on the edges of the input and output
// buffers and of the scanners' 32-byte blocks.
const caps sizes[] = {
	{65536, 65536, 65536}, {3, 65536, 65536}, {31, 31, 31}, {32, 65536, 65536},
	{33, 33, 65536}, {64, 65536, 33}, {65, 47, 100}, {97, 96, 200}, {128, 100, 97},
};

class pass_random : public testing::TestWithParam<caps> {};

TEST_P(pass_random, matches_the_byte_pass_on_random_text)
{
	files f;
	std::mt19937 g(1251);
	std::uniform_int_distribution<size_t> len(0, 2500);
	for (double rate : {0.001, 0.02, 0.1, 0.5})
		for (int k = 0; k < 8; k++) {
			hold_to_ref(f, text(g, len(g), rate), GetParam(),
			            "rate " + std::to_string(rate) + " case " + std::to_string(k));
			if (HasFailure())
				return;
		}
}

INSTANTIATE_TEST_SUITE_P(sizes, pass_random,
	testing::Values(caps{2, 2, 2}, caps{5, 3, 2}, caps{4096, 2, 65536}), caps_name);
INSTANTIATE_TEST_SUITE_P(more, pass_random, testing::ValuesIn(sizes), caps_name);

TEST_P(pass_random, matches_the_byte_pass_on_every_shape)
{
	files f;
	std::mt19937 g(1251);
	std::uniform_int_distribution<size_t> len(0, 3000);
	for (int kind = 0; kind < shapes; kind++)
		for (int k = 0; k < 6; k++) {
			hold_to_ref(f, shape(g, kind, len(g)) + (k % 2 ? "^after\r\n" : ""), GetParam(),
			            std::string(shape_names[kind]) + " case " + std::to_string(k));
			if (HasFailure())
				return;
		}
}

class pass_offsets : public testing::TestWithParam<caps> {};

TEST_P(pass_offsets, matches_the_byte_pass_with_each_special_at_each_offset)
{
	// Clean lines with CR LF every 23 bytes, then the end mark and more
	// text; each pattern goes in at every offset up to the mark.
	files f;
	std::mt19937 g(437);
	std::string base = text(g, 23, 0);
	for (int k = 0; k < 6; k++)
		base += "\r\n" + text(g, 21, 0);
	size_t mark = base.size();
	base += "^after\r\n";
	const char *patterns[] = {"\r", "\n", "\x1a", "^", "\r\n", "\r\r\n", "\n\r", "\r\x1a"};
	for (const char *p : patterns)
		for (size_t off = 0; off <= mark; off++) {
			std::string s = base;
			s.insert(off, p);
			hold_to_ref(f, s, GetParam(), "pattern " + testing::PrintToString(std::string(p)) +
			                              " at " + std::to_string(off));
			if (HasFailure())
				return;
		}
}

INSTANTIATE_TEST_SUITE_P(sizes, pass_offsets, testing::ValuesIn(sizes), caps_name);

class pass_lf_lines : public testing::TestWithParam<caps> {};

TEST_P(pass_lf_lines, match_the_byte_pass)
{
	// Some 200 KB of LF lines of 31 characters and more, then the end mark
	// and a tail, across several windows of each size: each window of the
	// new file and of the echo fills with blocks that grow by one byte.
	files f;
	std::mt19937 g(32);
	for (int k = 0; k < 2; k++) {
		hold_to_ref(f, long_lf_lines(g, 200000) + (k ? "^after\n" : ""), GetParam(),
		            "case " + std::to_string(k));
		if (HasFailure())
			return;
	}
}

// Windows as large as the program's and smaller; the input's, the new
// file's or the echo's the smallest, so that each is the one that runs out.
INSTANTIATE_TEST_SUITE_P(sizes, pass_lf_lines, testing::Values(
	caps{131072, 131072, 131072}, caps{65536, 65536, 65536}, caps{4096, 4096, 4096},
	caps{1200, 65536, 65536}, caps{65536, 1200, 65536}, caps{65536, 65536, 1200},
	caps{1000, 1033, 1100}), caps_name);

// recode_file with each scanner, and as the program calls it.
std::vector<variant> variants()
{
	std::vector<variant> v;
	for (const scanner &s : test_scanners())
		v.push_back({s.name, [scan = s.scan](dfile *fp, dfile *pf, dfile *e) {
			return recode_file_with(fp, pf, e, scan);
		}});
	v.push_back({"recode_file", recode_file});
	return v;
}

TEST(pass_tty, an_echo_to_a_terminal_is_that_of_the_byte_pass)
{
	// The echo taken for a terminal: what waits in it goes out before each
	// read of the input, not at each line end.
	files f;
	f.echotty = true;
	std::mt19937 g(8);
	f.in.set(lines(g, 20000) + text(g, 3000, 0.05) + "^");
	result ref = pass(recode_file_ref, f, {4096, 4096, 4096});
	expect_same(pass(recode_file, f, {4096, 4096, 4096}), ref, "tty");
}

class pass_each : public testing::TestWithParam<variant> {};

TEST_P(pass_each, matches_the_byte_pass_on_long_text)
{
	files f;
	std::mt19937 g(7);
	for (double rate : {0.0, 0.001, 0.05}) {
		std::string s = lines(g, 150000);
		s.insert(s.size() / 3, text(g, 5000, rate));
		f.in.set(s + "^after");
		result ref = pass(recode_file_ref, f, {65536, 65536, 65536});
		expect_same(pass(GetParam().run, f, {65536, 65536, 65536}), ref,
		            "rate " + std::to_string(rate));
	}
}

// Clean lines and the end mark through the byte pass with every file real,
// then through `run` with a device in place of one of the files.
std::pair<result, result> with_device(const passfn &run, std::string files::*which, const char *dev)
{
	files f;
	std::mt19937 g(5);
	f.in.set(lines(g, 300000) + "^");
	result ref = pass(recode_file_ref, f, {4096, 4096, 4096});
	f.*which = dev;
	return {ref, pass(run, f, {4096, 4096, 4096})};
}

TEST_P(pass_each, stops_at_the_first_failed_write_of_the_new_file)
{
	auto [full, r] = with_device(GetParam().run, &files::outdev, "/dev/full");
	EXPECT_FALSE(r.mark);
	EXPECT_EQ(r.pferr, ENOSPC);
	EXPECT_EQ(r.fperr, 0);
	// The echo so far, and far from the whole of it.
	EXPECT_LT(r.echo.size(), 20000u);
	EXPECT_EQ(full.echo.compare(0, r.echo.size(), r.echo), 0);
}

TEST_P(pass_each, stops_at_a_failed_read)
{
	auto [full, r] = with_device(GetParam().run, &files::indev, "/proc/self/mem");
	EXPECT_FALSE(r.mark);
	EXPECT_EQ(r.fperr, EIO);
	EXPECT_EQ(r.pferr, 0);
	EXPECT_EQ(r.file, "");
	EXPECT_EQ(r.echo, "");
}

TEST_P(pass_each, a_failing_echo_changes_nothing_else)
{
	auto [ref, r] = with_device(GetParam().run, &files::echodev, "/dev/full");
	r.echo = ref.echo;
	expect_same(r, ref, GetParam().name);
}

// The bytes the program's scanner took, so that a test can tell how much of
// the input went by the block path and how much a byte at a time.
size_t scanned;
size_t counted_scan(const unsigned char *in, size_t n, unsigned char *out, unsigned char *echo,
                    size_t room, const scan_tables *t, size_t *made)
{
	size_t k = scanners().begin()->scan(in, n, out, echo, room, t, made);
	scanned += k;
	return k;
}

TEST(pass_echo, a_failed_echo_leaves_the_pass_on_its_block_path)
{
	// A byte goes by dgetc and dputc only when a write window is full: about
	// one in each window's worth. An echo whose writes fail from its first
	// window on (the null device that is full) keeps that rate: what it is
	// given is dropped, and its window stays open.
	auto run = [](dfile *fp, dfile *pf, dfile *e) { return recode_file_with(fp, pf, e, counted_scan); };
	files f;
	std::mt19937 g(6);
	std::string s = lines(g, 300000) + "^";
	f.in.set(s);
	scanned = 0;
	result ok = pass(run, f, {4096, 4096, 4096});
	size_t bytewise = s.size() - scanned;
	f.echodev = "/dev/full";
	scanned = 0;
	result failed = pass(run, f, {4096, 4096, 4096});
	EXPECT_EQ(failed.file, ok.file);
	EXPECT_TRUE(failed.mark);
	EXPECT_LT(bytewise, s.size() / 1000);
	EXPECT_LE(s.size() - scanned, bytewise + 1) << "bytes taken one at a time with a failed echo";
}

TEST(pass_echo, an_echo_to_the_null_device_is_not_made)
{
	// The new file as with a real echo, the pass's result too; and the echo
	// stream's buffer is never written, nor anything committed to it.
	files f;
	std::mt19937 g(3);
	f.in.set(lines(g, 200000) + text(g, 20000, 0.05) + "^after");
	result ref = pass(recode_file_ref, f, {4096, 4096, 4096});
	for (const scanner &sc : test_scanners()) {
		dfile *fp = open_with(f.in.name, "r", 4096);
		dfile *pf = open_with(f.out.name, "w", 4096);
		dfile *e = open_with("/dev/null", "w", 4096);
		ASSERT_TRUE(dnull(e));
		memset(e->buf, 0x5a, e->cap);
		EXPECT_EQ(recode_file_with(fp, pf, e, sc.scan), ref.mark) << sc.name;
		EXPECT_EQ(e->len, 0u) << sc.name;
		EXPECT_EQ(std::count(e->buf, e->buf + e->cap, 0x5a), (long)e->cap) << sc.name << ": echo made";
		std::string rest;
		for (int ch; (ch = dgetc(fp)) != EOF;)
			rest += (char)ch;
		EXPECT_TRUE(rest == ref.rest) << sc.name << ": what the input still holds differs";
		EXPECT_EQ(dclose(fp), 0);
		EXPECT_EQ(dclose(pf), 0);
		EXPECT_EQ(dclose(e), 0);
		EXPECT_TRUE(f.out.bytes() == ref.file) << sc.name << ": the new file differs";
	}
}

TEST(pass_echo, an_end_mark_met_with_the_new_files_window_full_ends_the_pass)
{
	// Ordinary bytes that fill the new file's window exactly, then the end
	// mark: the scanner takes none of it, and the mark goes by dgetc and
	// dputc, which end the pass there as the scanner would have.
	auto run = [](dfile *fp, dfile *pf, dfile *e) { return recode_file_with(fp, pf, e, counted_scan); };
	std::mt19937 g(64);
	for (size_t cap : {31, 32, 97, 4096}) {
		files f;
		std::string s = text(g, cap, 0).substr(0, cap) + "^after";
		f.in.set(s);
		scanned = 0;
		result r = pass(run, f, {65536, cap, 65536});
		EXPECT_EQ(scanned, cap) << "window " << cap;
		EXPECT_TRUE(r.mark) << "window " << cap;
		EXPECT_EQ(r.rest, "after") << "window " << cap;
		EXPECT_EQ(r.echo, s.substr(0, cap + 1)) << "window " << cap;
		hold_to_ref(f, s, {65536, cap, 65536}, "window " + std::to_string(cap));
	}
}

INSTANTIATE_TEST_SUITE_P(all, pass_each, testing::ValuesIn(variants()),
	[](const testing::TestParamInfo<variant> &i) { return i.param.name; });

} // namespace
