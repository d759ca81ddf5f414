// The block-at-a-time pass held to the one-byte-at-a-time pass, and its
// scanners held to recode_byte and to the rules of a clean run.
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <unistd.h>

#include "harness.h"
#include "testkit.h"
#include "transcode/scan.h"
#include "transcode/table.h"

namespace {

const unsigned char CR = 0x0d, LF = 0x0a, CTRLZ = 0x1a;

bool special(unsigned char b)
{
	return b == CR || b == LF || b == CTRLZ || b == END_MARK;
}

// The longest prefix of in[0, n) of ordinary bytes and whole CR LF pairs.
size_t clean_prefix(const unsigned char *in, size_t n)
{
	size_t i = 0;
	while (i < n) {
		if (in[i] == CR && i + 1 < n && in[i + 1] == LF)
			i += 2;
		else if (!special(in[i]))
			i++;
		else
			break;
	}
	return i;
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

// Clean DOS text: ordinary bytes in CR LF lines of 70 bytes.
std::string lines(std::mt19937 &g, size_t n)
{
	std::string s;
	while (s.size() < n)
		s += text(g, 68, 0) + "\r\n";
	return s;
}

TEST(recode_table, is_recode_byte_on_all_256_values)
{
	const unsigned char *t = recode_table();
	for (int r = 0; r < 256; r++)
		EXPECT_EQ(t[r], recode_byte((unsigned char)r)) << "byte " << r;
}

class scan_each : public testing::TestWithParam<scanner> {};

const tables tabs = {recode_table(), recode_nibbles()};

TEST_P(scan_each, translates_all_256_values_at_every_offset)
{
	// Every byte value four times over, each special byte turned into an
	// ordinary one, so that the buffer is clean from any offset.
	std::vector<unsigned char> in;
	for (int k = 0; k < 4; k++)
		for (int r = 0; r < 256; r++)
			in.push_back(special((unsigned char)r) ? (unsigned char)(r ^ 0x40) : (unsigned char)r);
	std::vector<unsigned char> out(in.size()), echo(in.size());
	for (size_t off = 0; off < 64; off++) {
		size_t n = in.size() - off;
		ASSERT_EQ(GetParam().scan(in.data() + off, n, out.data(), echo.data(), &tabs), n) << "offset " << off;
		for (size_t j = 0; j < n; j++) {
			ASSERT_EQ(out[j], recode_byte(in[off + j])) << "offset " << off << " byte " << j;
			ASSERT_EQ(echo[j], in[off + j]) << "offset " << off << " byte " << j;
		}
	}
}

TEST_P(scan_each, finds_the_longest_clean_prefix_and_writes_nothing_beyond)
{
	std::mt19937 g(866);
	std::uniform_int_distribution<size_t> len(0, 300);
	for (double rate : {0.0005, 0.005, 0.03, 0.2, 0.8})
		for (int k = 0; k < 300; k++) {
			std::string s = text(g, len(g), rate);
			const unsigned char *in = (const unsigned char *)s.data();
			size_t n = s.size();
			std::vector<unsigned char> out(n + 64, 0xa5), echo(n + 64, 0x5a);
			size_t got = GetParam().scan(in, n, out.data(), echo.data(), &tabs);
			size_t want = clean_prefix(in, n);
			ASSERT_EQ(got, want) << "rate " << rate << " case " << k;
			for (size_t j = 0; j < want; j++) {
				ASSERT_EQ(out[j], recode_byte(in[j]));
				ASSERT_EQ(echo[j], in[j]);
			}
			for (size_t j = n; j < n + 64; j++) {
				ASSERT_EQ(out[j], 0xa5) << "written beyond the end";
				ASSERT_EQ(echo[j], 0x5a) << "written beyond the end";
			}
		}
}

INSTANTIATE_TEST_SUITE_P(all, scan_each, testing::ValuesIn(scanners().begin(), scanners().end()),
	[](const testing::TestParamInfo<scanner> &i) { return std::string(i.param.name); });

using passfn = std::function<bool(dfile *, dfile *)>;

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
	dfile *console = dout;
	dout = e;
	result r{};
	r.mark = run(fp, pf);
	dout = console;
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
	for (const scanner &sc : scanners()) {
		auto run = [scan = sc.scan](dfile *fp, dfile *pf) { return recode_file_with(fp, pf, scan); };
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
	{33, 33, 65536}, {64, 65536, 33}, {65, 47, 100},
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

// recode_file with each scanner, and as the program calls it.
std::vector<variant> variants()
{
	std::vector<variant> v;
	for (const scanner &s : scanners())
		v.push_back({s.name, [scan = s.scan](dfile *fp, dfile *pf) {
			return recode_file_with(fp, pf, scan);
		}});
	v.push_back({"recode_file", recode_file});
	return v;
}

TEST(pass_tty, an_echo_to_a_terminal_is_that_of_the_byte_pass)
{
	// Through dputc, which shows a terminal each line at its end.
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

INSTANTIATE_TEST_SUITE_P(all, pass_each, testing::ValuesIn(variants()),
	[](const testing::TestParamInfo<variant> &i) { return i.param.name; });

} // namespace
