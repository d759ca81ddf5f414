// SPDX-License-Identifier: MIT
#include <filesystem>
#include <gtest/gtest.h>

#include "stream/stream.h"
#include "harness.h"
#include "testkit.h"

namespace {

struct answers {
	const char *what;
	std::string in;
	std::vector<std::string> got;  // the answers read before the input ended
};

void PrintTo(const answers &a, std::ostream *os) { *os << a.what; }

class read_answers : public testing::TestWithParam<answers> {};

TEST_P(read_answers, as_typed)
{
	std::string d = tempdir();
	spit(d + "/in", GetParam().in);
	dbufsize(3);
	dfile *f = dopen((d + "/in").c_str(), "r");
	dbufsize(0);
	std::vector<std::string> got;
	std::string s;
	for (int r; got.size() < 5 && (r = readanswer(f, s, 8)) >= 1;) {
		got.push_back(r == 2 ? s + "..." : s);  // too long: reading stops
		if (r == 2)
			break;
	}
	EXPECT_EQ(got, GetParam().got);
	dclose(f);
	std::filesystem::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(cases, read_answers, testing::Values(
	answers{"two_lines", "in.txt\nout.txt\n", {"in.txt", "out.txt"}},
	answers{"crlf", "in.txt\r\nout.txt\r\n", {"in.txt", "out.txt"}},
	answers{"empty_line_is_an_answer", "\n\n", {"", ""}},
	answers{"last_line_without_end", "a\nb", {"a", "b"}},
	answers{"nothing", "", {}},
	answers{"ctrl_z_ends", "a\x1a" "b\n", {"a"}},
	answers{"ctrl_z_first", "\x1a" "a\n", {}},
	answers{"line_at_the_limit", "01234567\nnext\n", {"01234567", "next"}},
	answers{"line_past_the_limit_ends_the_reading", "012345678\nnext\n", {"01234567..."}},
	answers{"blanks_kept", " a b \n", {" a b "}},
	// A system that takes a name's bytes (sys_utf8names) keeps a byte
	// order mark as the name's first bytes, whole or in part, and a name
	// that only begins as one does (я in code page 866 is EF).
	answers{"utf8_mark_kept_in_the_name", "\xef\xbb\xbf" "a\nb\n", {"\xef\xbb\xbf" "a", "b"}},
	answers{"utf16_mark_kept_in_the_name", "\xff\xfe" "a\n", {"\xff\xfe" "a"}},
	answers{"part_of_a_mark", "\xef\xbb" "x\n\xff\n", {"\xef\xbb" "x", "\xff"}},
	answers{"mark_cut_by_the_end", "\xef\xbb", {"\xef\xbb"}},
	answers{"mark_cut_by_the_line_end", "\xef\n\xef\xbb\xbf\n", {"\xef", "\xef\xbb\xbf"}}),
	[](const testing::TestParamInfo<answers> &i) { return std::string(i.param.what); });

} // namespace
