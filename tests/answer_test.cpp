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
	while (got.size() < 5 && readanswer(f, s, 8) == 1)
		got.push_back(s);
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
	answers{"long_line_kept_to_limit", "0123456789abcdef\nnext\n", {"01234567", "next"}},
	answers{"blanks_kept", " a b \n", {" a b "}}),
	[](const testing::TestParamInfo<answers> &i) { return std::string(i.param.what); });

} // namespace
