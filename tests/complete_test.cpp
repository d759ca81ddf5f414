// SPDX-License-Identifier: MIT
// Tab's names at the line editor, without a terminal: what it adds to the
// typed name, when it lists, and the list's columns.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "sys/posix/complete.h"
#include "testkit.h"

namespace {

// A folder of names: a trailing slash makes a folder.
std::string folder(const std::vector<std::string> &names)
{
	std::string d = tempdir();
	for (const std::string &n : names) {
		if (n.back() == '/')
			std::filesystem::create_directory(d + "/" + n);
		else
			spit(d + "/" + n, "");
	}
	return d;
}

struct tabcase {
	const char *name;
	std::vector<std::string> files;
	std::string typed;  // after the folder's own path and its slash
	tab_kind kind;
	std::string add;
};

void PrintTo(const tabcase &c, std::ostream *o)
{
	*o << c.name;
}

class tabs : public testing::TestWithParam<tabcase> {};

TEST_P(tabs, complete_as_a_shell_does)
{
	const tabcase &c = GetParam();
	ASSERT_TRUE(setlocale(LC_CTYPE, "C.UTF-8"));
	std::string d = folder(c.files);
	std::string line = d + "/" + c.typed;
	tab t;
	ASSERT_TRUE(complete(line.data(), line.size(), &t));
	EXPECT_EQ(t.kind, c.kind);
	EXPECT_EQ(t.add ? std::string(t.add) : "", c.add);
	size_t slash = c.typed.rfind('/');
	EXPECT_EQ(std::string(t.dir), d + (slash == std::string::npos ? "" : "/" + c.typed.substr(0, slash)));
	setlocale(LC_CTYPE, "C");
	std::filesystem::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(names, tabs, testing::Values(
	tabcase{"one_name", {"beta.txt", "alpha"}, "b", tab_add, "eta.txt"},
	tabcase{"a_folder_gets_its_slash", {"docs/", "alpha"}, "d", tab_add, "ocs/"},
	tabcase{"as_far_as_names_agree", {"report-1.txt", "report-2.txt"}, "r", tab_add, "eport-"},
	tabcase{"where_they_part_a_list", {"report-1.txt", "report-2.txt"}, "report-", tab_list, ""},
	tabcase{"no_name_beeps", {"alpha"}, "z", tab_beep, ""},
	tabcase{"the_whole_name_typed", {"alpha"}, "alpha", tab_add, ""},
	tabcase{"hidden_only_after_a_dot", {".hidden", "shown"}, "", tab_add, "shown"},
	tabcase{"a_dot_finds_hidden", {".hidden", "shown"}, ".", tab_add, "hidden"},
	// жа and жб share the first byte of their second letter: cut before it.
	tabcase{"cut_to_whole_letters", {"\xd0\xb6\xd0\xb0", "\xd0\xb6\xd0\xb1"}, "", tab_add, "\xd0\xb6"},
	// A name the locale cannot read would come out as another: none added.
	tabcase{"no_name_that_is_not_text", {"\xff.txt"}, "", tab_beep, ""},
	// Forms glibc reads but UTF-8 has not: past U+10FFFF, six bytes long,
	// over-long, a surrogate.
	tabcase{"none_past_u10ffff", {"\xf4\x90\x80\x80"}, "", tab_beep, ""},
	tabcase{"none_of_six_bytes", {"\xfc\x84\x80\x80\x80\x80"}, "", tab_beep, ""},
	tabcase{"none_over_long", {"\xe0\x80\xae"}, "", tab_beep, ""},
	tabcase{"no_surrogate", {"\xed\xa0\x80"}, "", tab_beep, ""},
	// The last letter there is, and two that share a bad form: what they
	// share stops before it.
	tabcase{"the_last_letter_there_is", {"\xf4\x8f\xbf\xbf"}, "", tab_add, "\xf4\x8f\xbf\xbf"},
	tabcase{"shared_up_to_a_bad_form", {"a\xf4\x90\x80\x80" "b", "a\xf4\x90\x80\x80" "c"}, "", tab_add, "a"},
	tabcase{"no_folder_beeps", {}, "missing/a", tab_beep, ""}),
	[](const testing::TestParamInfo<tabcase> &i) { return i.param.name; });

// The list as listnames writes it, shaped as s.
std::string listed(const tab &t, const listshape &s)
{
	char *text = nullptr;
	size_t n = 0;
	FILE *out = open_memstream(&text, &n);
	if (!out)
		return "(no memory stream)";
	listnames(out, t, s);
	fclose(out);
	std::string r(text, n);
	free(text);
	return r;
}

// A name typed from the root ("/tm"): the names are the root's, and what
// Tab adds is read from the root itself, which is the machine's own. The
// first two letters of a name that no other name in the root begins with
// ("tm" for /tmp, most likely): under qemu-user -L the root read is the
// emulated system's.
TEST(tabpaths, a_name_at_the_root_is_completed_from_the_root)
{
	ASSERT_TRUE(setlocale(LC_CTYPE, "C.UTF-8"));
	std::map<std::string, std::vector<std::filesystem::directory_entry>> by;
	for (const auto &e : std::filesystem::directory_iterator("/"))
		if (e.path().filename().string().size() > 2)
			by[e.path().filename().string().substr(0, 2)].push_back(e);
	std::string two = by.count("tm") && by["tm"].size() == 1 ? "tm" : "";
	for (const auto &b : by)
		if (two.empty() && b.second.size() == 1)
			two = b.first;
	if (two.empty())
		GTEST_SKIP() << "no two letters begin one name alone in the root";
	const auto &fit = by[two];
	std::string rest = fit[0].path().filename().string().substr(2) + (fit[0].is_directory() ? "/" : "");
	tab t;
	ASSERT_TRUE(complete(("/" + two).c_str(), 3, &t));
	EXPECT_STREQ(t.dir, "/");
	EXPECT_EQ(t.kind, tab_add);
	EXPECT_EQ(t.add ? std::string(t.add) : "", rest);
	setlocale(LC_CTYPE, "C");
}

TEST(tablist, names_go_down_each_column_then_across)
{
	ASSERT_TRUE(setlocale(LC_CTYPE, "C.UTF-8"));
	// Widest: "\xd0\xb6ook/" takes 5 columns, so each takes 7; 20 columns
	// hold 2 of them.
	std::string d = folder({"a1", "a22", "a3", "\xd0\xb6ook/", "a5"});
	std::string line = d + "/";
	tab t;
	ASSERT_TRUE(complete(line.data(), line.size(), &t));
	ASSERT_EQ(t.kind, tab_list);
	listshape s = shape(t, 20);
	EXPECT_EQ(s.per, 2u);
	EXPECT_EQ(s.rows, 3u);
	EXPECT_EQ(listed(t, s), "a1     a5\n"
	                        "a22    \xd0\xb6ook/\n"
	                        "a3\n");
	setlocale(LC_CTYPE, "C");
	std::filesystem::remove_all(d);
}

TEST(tablist, a_names_control_bytes_are_listed_as_glyphs)
{
	// The screen's code set is the locale's, UTF-8 for C.
	setenv("LC_ALL", "C", 1);
	std::string d = folder({"e\x1b[2J", "e\nx", "e\a\x7f"});
	std::string line = d + "/e";
	tab t;
	ASSERT_TRUE(complete(line.data(), line.size(), &t));
	ASSERT_EQ(t.kind, tab_list);
	listshape s = shape(t, 80);
	EXPECT_EQ(s.width, 5u);
	EXPECT_EQ(listed(t, s), "e\u2022\u2302    e\u25d9x    e\u2190[2J\n");
	std::filesystem::remove_all(d);
}

TEST(tablist, a_narrow_screen_takes_one_name_a_row)
{
	std::string d = folder({"longer-name", "longest-name"});
	std::string line = d + "/lo";
	tab t;
	ASSERT_TRUE(complete(line.data(), line.size(), &t));
	// "long" is common; past it they part.
	ASSERT_EQ(t.kind, tab_add);
	tab u;
	line = d + "/longe";
	ASSERT_TRUE(complete(line.data(), line.size(), &u));
	ASSERT_EQ(u.kind, tab_list);
	listshape s = shape(u, 5);
	EXPECT_EQ(s.per, 1u);
	EXPECT_EQ(s.rows, 2u);
	std::filesystem::remove_all(d);
}

} // namespace
