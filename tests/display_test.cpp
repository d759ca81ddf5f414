// SPDX-License-Identifier: MIT
// What a terminal is sent: code page 866 shown as UTF-8.
#include <filesystem>
#include <gtest/gtest.h>

#include "stream/stream.h"
#include "sys/sys.h"
#include "sys/term.h"
#include "testkit.h"

namespace {

// Code page 866 from 0x80 to 0xFF, as the Unicode code points of its
// characters: written out here, independent of any converter.
const char32_t upper[128] = {
	// 0x80-0x9F: А-Я
	0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
	0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
	0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
	0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
	// 0xA0-0xAF: а-п
	0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
	0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
	// 0xB0-0xDF: shading, box drawing and blocks
	0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
	0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
	0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
	0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
	0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
	0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
	// 0xE0-0xEF: р-я
	0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
	0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
	// 0xF0-0xFF: Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ and the no-break space
	0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
	0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

std::string utf8(char32_t c)
{
	std::string s;
	if (c < 0x80) {
		s += (char)c;
	} else if (c < 0x800) {
		s += (char)(0xC0 | c >> 6);
		s += (char)(0x80 | (c & 0x3F));
	} else {
		s += (char)(0xE0 | c >> 12);
		s += (char)(0x80 | (c >> 6 & 0x3F));
		s += (char)(0x80 | (c & 0x3F));
	}
	return s;
}

// The bytes that show (term_show or term_typed) sends for `bytes`, caught
// in a file.
std::string caught(long (*show)(int, const void *, size_t), const std::string &bytes)
{
	// The screen's code set is the locale's: UTF-8 here, whatever the
	// environment the tests run in.
	setenv("LC_ALL", "C", 1);
	std::string d = tempdir();
	sys_fd f;
	std::string name = d + "/f";
	EXPECT_EQ(sys_create(name.c_str(), nullptr, &f), 0);
	EXPECT_EQ(show(f.fd, bytes.data(), bytes.size()), (long)bytes.size());
	EXPECT_EQ(sys_place(f, name.c_str()), 0);
	std::string s = slurp(name);
	std::filesystem::remove_all(d);
	return s;
}

std::string shown(const std::string &bytes)
{
	return caught(term_show, bytes);
}

TEST(display, each_upper_byte_shows_its_unicode_character)
{
	if (const char *why = no_display())
		GTEST_SKIP() << why;
	for (int b = 0x80; b < 0x100; b++)
		EXPECT_EQ(shown(std::string(1, (char)b)), utf8(upper[b - 0x80]))
			<< "byte 0x" << std::hex << b;
}

TEST(display, printable_ascii_and_the_controls_a_dos_console_acts_on_go_out_as_they_are)
{
	std::string low = "\a\b\t\n\r";
	for (int b = 0x20; b < 0x7F; b++)
		low += (char)b;
	EXPECT_EQ(shown(low), low);
}

// The other control bytes, as the DOS console draws them (code page 866
// below 0x20, and 0x7F): no escape sequence reaches the terminal.
TEST(display, other_control_bytes_show_as_the_dos_console_glyphs)
{
	const struct { unsigned char b; char32_t c; } glyphs[] = {
		{0x00, 0x0020}, {0x01, 0x263A}, {0x02, 0x263B}, {0x03, 0x2665}, {0x04, 0x2666},
		{0x05, 0x2663}, {0x06, 0x2660}, {0x0B, 0x2642}, {0x0C, 0x2640}, {0x0E, 0x266B},
		{0x0F, 0x263C}, {0x10, 0x25BA}, {0x11, 0x25C4}, {0x12, 0x2195}, {0x13, 0x203C},
		{0x14, 0x00B6}, {0x15, 0x00A7}, {0x16, 0x25AC}, {0x17, 0x21A8}, {0x18, 0x2191},
		{0x19, 0x2193}, {0x1A, 0x2192}, {0x1B, 0x2190}, {0x1C, 0x221F}, {0x1D, 0x2194},
		{0x1E, 0x25B2}, {0x1F, 0x25BC}, {0x7F, 0x2302},
	};
	for (auto g : glyphs)
		EXPECT_EQ(shown(std::string(1, (char)g.b)), utf8(g.c)) << "byte 0x" << std::hex << (int)g.b;
	// A clear-screen and a window title, shown and not obeyed.
	EXPECT_EQ(shown("\x1b[2J\x1b]0;t\a"), "\u2190[2J\u2190]0;t\a");
}

TEST(display, long_runs_of_wide_characters_are_shown_whole)
{
	if (const char *why = no_display())
		GTEST_SKIP() << why;
	// Three UTF-8 bytes for each of these, over many conversion buffers, with
	// single-byte and two-byte characters moving the edges about.
	std::string in, want;
	for (int i = 0; i < 3000; i++) {
		const char b = (char)(0xB0 + i % 3), extra = i % 7 ? 'x' : (char)0xFF;
		in += b;
		in += extra;
		want += utf8(upper[(unsigned char)b - 0x80]);
		want += extra == 'x' ? "x" : utf8(0x00A0);
	}
	EXPECT_EQ(shown(in), want);
}

TEST(display, a_wide_character_on_every_edge_of_a_piece_is_shown_whole)
{
	if (const char *why = no_display())
		GTEST_SKIP() << why;
	// № (0xFC) takes three bytes, put at each place around the end of the
	// conversion buffer, after single-byte characters or after a two-byte
	// one that moves the edge by one.
	const std::string no = "\xe2\x84\x96";
	for (const char *lead : {"", "\xa0"})
		for (size_t len = term_piece - 12; len <= term_piece + 4; len++) {
			std::string in = lead + std::string(len, 'a') + "\xfcx";
			std::string want = (*lead ? utf8(0x0430) : "") + std::string(len, 'a') + no + "x";
			ASSERT_EQ(shown(in), want) << "lead " << (*lead ? "а" : "none") << ", " << len << " bytes before";
		}
}

// The bytes term_typed sends for a name.
std::string typedshown(const std::string &bytes)
{
	return caught(term_typed, bytes);
}

// A name is one line as typed: every control byte shows as its glyph,
// those a text acts on too; every other byte goes back as the terminal
// sent it, in its own encoding, UTF-8 or not.
TEST(display, a_names_control_bytes_show_as_glyphs_and_the_rest_as_typed)
{
	const struct { unsigned char b; char32_t c; } acting[] = {
		{0x07, 0x2022}, {0x08, 0x25D8}, {0x09, 0x25CB}, {0x0A, 0x25D9}, {0x0D, 0x266A}};
	for (auto g : acting)
		EXPECT_EQ(typedshown(std::string(1, (char)g.b)), utf8(g.c)) << "byte 0x" << std::hex << (int)g.b;
	// The others, and DEL, as a text shows them.
	for (int b = 0; b < 0x80; b = b == 0x1f ? 0x7f : b + 1) {
		std::string one(1, (char)b);
		if (one.find_first_of("\a\b\t\n\r") == std::string::npos) {
			EXPECT_EQ(typedshown(one), shown(one)) << "byte 0x" << std::hex << b;
		}
	}
	EXPECT_EQ(typedshown("\x7f"), utf8(0x2302));
	std::string rest;
	for (int b = 0x20; b < 0x100; b++)
		if (b != 0x7f)
			rest += (char)b;
	EXPECT_EQ(typedshown(rest), rest);
	EXPECT_EQ(typedshown("\x1b]0;t\a\x1b[2Jnope\n"), "\u2190]0;t\u2022\u2190[2Jnope\u25d9");
}

// A stream that believes it writes to a terminal, over a file.
struct ttycase {
	bool tty;
	std::string want;
};

class rawname : public testing::TestWithParam<ttycase> {};

TEST_P(rawname, typed_bytes_pass_unconverted_the_rest_is_shown)
{
	const char *why = GetParam().tty ? no_display() : nullptr;
	if (why)
		GTEST_SKIP() << why;
	// "вход.txt" as typed in UTF-8, then ": Файл" in code page 866.
	const std::string name = "\xd0\xb2\xd1\x85\xd0\xbe\xd0\xb4.txt";
	const std::string text = ": \x94\xa0\xa9\xab\n";
	std::string d = tempdir();
	for (size_t cap : {2, 5, 4096}) {
		dbufsize(cap);
		dfile *f = dopen((d + "/f").c_str(), "w");
		dbufsize(0);
		f->tty = GetParam().tty;
		dshow(f, term_show);
		EXPECT_EQ(dwrite("\x80\n", 2, f), 0);
		EXPECT_EQ(dwritetyped(name.data(), name.size(), f, term_typed), 0);
		EXPECT_EQ(dputs(text.c_str(), f), 0);
		EXPECT_EQ(dclose(f), 0);
		EXPECT_EQ(slurp(d + "/f"), GetParam().want) << "buffer " << cap;
	}
	std::filesystem::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(streams, rawname,
	testing::Values(
		ttycase{true, "\xd0\x90\r\n\xd0\xb2\xd1\x85\xd0\xbe\xd0\xb4.txt: \xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb\r\n"},
		ttycase{false, "\x80\r\n\xd0\xb2\xd1\x85\xd0\xbe\xd0\xb4.txt: \x94\xa0\xa9\xab\r\n"}),
	[](const testing::TestParamInfo<ttycase> &i) { return i.param.tty ? "terminal" : "file"; });

} // namespace
