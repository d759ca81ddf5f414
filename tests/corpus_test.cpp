// SPDX-License-Identifier: MIT
// The seed corpus of the fuzzers, replayed through the real pass and the
// real answer reader and compared with the model, so that every regression
// case kept there is checked on each build, with or without libFuzzer.
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>

#include "stream/stream.h"
#include "harness.h"
#include "model.h"
#include "testkit.h"
#include "transcode/transcode.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> seeds(const char *kind)
{
	std::vector<std::string> v;
	for (const fs::directory_entry &e : fs::directory_iterator(fs::path(PEREKOD_CORPUS) / kind))
		v.push_back(e.path().string());
	std::sort(v.begin(), v.end());
	return v;
}

std::string label(const testing::TestParamInfo<std::string> &i)
{
	std::string s = fs::path(i.param).filename().string();
	for (char &ch : s)
		if (!isalnum((unsigned char)ch))
			ch = '_';
	return s;
}

class pass_seed : public testing::TestWithParam<std::string> {};

TEST_P(pass_seed, agrees_with_the_model_at_every_buffer_size)
{
	std::string raw = slurp(GetParam());
	for (size_t cap : pass_sizes(raw.size()))
		ASSERT_EQ(check_pass(raw, cap), "");
}

INSTANTIATE_TEST_SUITE_P(corpus, pass_seed, testing::ValuesIn(seeds("pass")), label);

class answer_seed : public testing::TestWithParam<std::string> {};

TEST_P(answer_seed, agrees_with_the_model)
{
	std::string raw = slurp(GetParam());
	for (size_t cap : answer_sizes(raw.size()))
		for (size_t limit : {0, 1, 2, 5, PATH_MAX + 1})
			ASSERT_EQ(check_answers(raw, cap, limit), "");
}

INSTANTIATE_TEST_SUITE_P(corpus, answer_seed, testing::ValuesIn(seeds("answer")), label);

// The oracle itself, on the examples worked out by hand.
struct example {
	const char *what;
	std::string in, file, echo;
	bool mark;
};

void PrintTo(const example &e, std::ostream *os) { *os << e.what; }

class model_example : public testing::TestWithParam<example> {};

TEST_P(model_example, gives_the_known_bytes)
{
	model_pass_result m = model_pass(GetParam().in);
	EXPECT_EQ(m.file, GetParam().file);
	EXPECT_EQ(m.echo, GetParam().echo);
	EXPECT_EQ(m.mark, GetParam().mark);
}

INSTANTIATE_TEST_SUITE_P(known, model_example, testing::Values(
	example{"privet", "\x8f\xe0\xa8\xa2\xa5\xe2^", "\xcf\xf0\xe8\xe2\xe5\xf2^",
	        "\x8f\xe0\xa8\xa2\xa5\xe2^", true},
	example{"da_crlf_net", "\x84\xa0\r\n\xad\xa5\xe2^", "\xc4\xe0\r\n\xed\xe5\xf2^",
	        "\x84\xa0\r\n\xad\xa5\xe2^", true},
	example{"ab_mark_cd", "ab^cd", "ab^", "ab^", true},
	example{"mark_first", "^x", "^", "^", true},
	example{"obyom", "\x8e\x81\x9a\xf0\x8c^", "\xce\xc1\xda\xf0\xcc^", "\x8e\x81\x9a\xf0\x8c^", true},
	example{"translated_once", "\xa0\xaf\xe0\xef^", "\xe0\xef\xf0\xff^", "\xa0\xaf\xe0\xef^", true},
	example{"ctrl_z_before_mark", "a\x1a^", "a", "a", false},
	example{"lone_cr_lost", "a\rb\n^", "ab\r\n^", "ab\r\n^", true}),
	[](const testing::TestParamInfo<example> &i) { return std::string(i.param.what); });

TEST(model, answers_by_the_dialogue_rules)
{
	using v = std::vector<std::string>;
	EXPECT_EQ(model_answers("a\r\nb\nc\n", 9), (v{"a", "b"}));
	bool toolong;
	EXPECT_EQ(model_answers("abcdef\nxyz", 3, &toolong), (v{"abc"}));
	EXPECT_TRUE(toolong);
	EXPECT_EQ(model_answers("abc\nxyz", 3, &toolong), (v{"abc", "xyz"}));
	EXPECT_FALSE(toolong);
	EXPECT_EQ(model_answers("a\x1a" "b\n", 9), (v{"a"}));
	EXPECT_EQ(model_answers("\n", 9), (v{""}));
	EXPECT_EQ(model_answers("\r\x1a", 9), (v{}));
}

// A line of megabytes is read no further than one byte past the limit: it
// is too long for any name. A line just at the limit is an answer.
TEST(answer, long_line_read_no_further_than_the_limit)
{
	std::string d = tempdir();
	spit(d + "/in", std::string(dname_max, 'b') + "\n" + std::string(8 << 20, 'a') + "\nb\n");
	dfile *f = dopen((d + "/in").c_str(), "r");
	std::string s;
	ASSERT_EQ(readanswer(f, s, dname_max), 1);
	EXPECT_EQ(s, std::string(dname_max, 'b'));
	ASSERT_EQ(readanswer(f, s, dname_max), 2);
	EXPECT_EQ(s, std::string(dname_max, 'a'));
	EXPECT_EQ(dgetc(f), 'a');  // left inside the line
	dclose(f);
	fs::remove_all(d);
}

} // namespace
