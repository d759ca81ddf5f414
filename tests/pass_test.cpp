// SPDX-License-Identifier: MIT
#include <filesystem>
#include <gtest/gtest.h>
#include <tuple>

#include "testkit.h"
#include "transcode/transcode.h"

namespace {

// Runs recode_file over files in a temporary directory and compares the new file, the echo and the
// returned mark with expected bytes written out by hand. The fixtures go through pass, which opens
// the streams at a given buffer size, closes them and reads the results back. The last test opens
// its own streams, so that the new file can be /dev/full.
struct passrun {
	std::string file, echo;
	bool mark;
};

// Runs the pass over `in` with streams of buffer size cap, the echo caught
// in a file of its own.
passrun pass(const std::string &in, size_t cap)
{
	std::string d = tempdir();
	spit(d + "/in", in);
	dbufsize(cap);
	dfile *fp = dopen((d + "/in").c_str(), "r");
	dfile *pf = dopen((d + "/out").c_str(), "w");
	dfile *echo = dopen((d + "/echo").c_str(), "w");
	dbufsize(0);
	bool mark = recode_file(fp, pf, echo);
	// Closing has to come before slurp, or output still buffered would be missing from what is
	// read back.
	EXPECT_EQ(dclose(fp), 0);
	EXPECT_EQ(dclose(pf), 0);
	EXPECT_EQ(dclose(echo), 0);
	passrun r{slurp(d + "/out"), slurp(d + "/echo"), mark};
	std::filesystem::remove_all(d);
	return r;
}

struct fixture {
	const char *what;
	std::string in, file, echo;
	bool mark;
};

// A hex escape swallows every hex digit after it, so "\x1a" is split from "cd^". The NUL case
// passes its length, 4, because a string built from the bare literal would end at the NUL.
const fixture fixtures[] = {
	// Привет^
	{"word", "\x8f\xe0\xa8\xa2\xa5\xe2^", "\xcf\xf0\xe8\xe2\xe5\xf2^",
	 "\x8f\xe0\xa8\xa2\xa5\xe2^", true},
	// Да, CR LF, нет^
	{"crlf", "\x84\xa0\r\n\xad\xa5\xe2^", "\xc4\xe0\r\n\xed\xe5\xf2^",
	 "\x84\xa0\r\n\xad\xa5\xe2^", true},
	{"lone_lf", "a\nb\n^", "a\r\nb\r\n^", "a\r\nb\r\n^", true},
	{"lone_cr_lost", "a\rb\r^", "ab^", "ab^", true},
	{"cr_cr_lf", "a\r\r\nb^", "a\r\nb^", "a\r\nb^", true},
	{"bytes_after_mark", "ab^cd^", "ab^", "ab^", true},
	{"mark_first", "^\x80\n", "^", "^", true},
	{"ctrl_z_before_mark", "ab\x1a" "cd^", "ab", "ab", false},
	{"ctrl_z_first", "\x1a^", "", "", false},
	{"no_mark", "\x80\n\xef", "\xc0\r\n\xff", "\x80\r\n\xef", false},
	{"empty", "", "", "", false},
	{"box_drawing", "\xb0\xba\xc4\xdf^", "\xb0\xba\xc4\xdf^", "\xb0\xba\xc4\xdf^", true},
	{"ff_is_ordinary", "\xff\xff\xf0\xf1^", "\xff\xff\xf0\xf1^", "\xff\xff\xf0\xf1^", true},
	{"nul_is_ordinary", std::string("a\0b^", 4), std::string("a\0b^", 4),
	 std::string("a\0b^", 4), true},
};

// GoogleTest finds this by argument type and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const fixture &f, std::ostream *os) { *os << f.what; }

class pass_fixtures : public testing::TestWithParam<std::tuple<fixture, size_t>> {};

TEST_P(pass_fixtures, file_and_echo)
{
	const fixture &f = std::get<0>(GetParam());
	passrun r = pass(f.in, std::get<1>(GetParam()));
	EXPECT_EQ(r.file, f.file);
	EXPECT_EQ(r.echo, f.echo);
	EXPECT_EQ(r.mark, f.mark);
}

// Tiny buffers put every special byte on a buffer edge.
INSTANTIATE_TEST_SUITE_P(cases, pass_fixtures,
	testing::Combine(testing::ValuesIn(fixtures), testing::Values(2, 3, 5, 65536)),
	[](const testing::TestParamInfo<std::tuple<fixture, size_t>> &i) {
		// The buffer size in the name keeps the runs of one fixture apart, as in word_buf2 and
		// word_buf65536.
		return std::string(std::get<0>(i.param).what) + "_buf" +
		       std::to_string(std::get<1>(i.param));
	});

TEST(pass, stops_when_the_new_file_fails)
{
	std::string d = tempdir();
	// The text is longer than the default buffer of 128 KiB, so output has to be written before
	// the ^ is reached.
	spit(d + "/in", std::string(200000, 'a') + "^");
	dfile *fp = dopen((d + "/in").c_str(), "r");
	dfile *pf = dopen("/dev/full", "w");
	dfile *echo = dopen((d + "/echo").c_str(), "w");
	EXPECT_FALSE(recode_file(fp, pf, echo));
	// Every write to /dev/full fails with ENOSPC. The stream keeps that error, and dclose is
	// expected to return it as well.
	EXPECT_EQ(derror(pf), ENOSPC);
	EXPECT_EQ(dclose(pf), ENOSPC);
	dclose(fp);
	dclose(echo);
	// It stopped at the first failed write, long before the end mark.
	EXPECT_LT(slurp(d + "/echo").size(), 200000u);
	std::filesystem::remove_all(d);
}

} // namespace
