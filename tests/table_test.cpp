// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "transcode/transcode.h"

namespace {

// The three ranges that move, written out apart from the code under test.
struct range { int lo, hi, to; };
// Both bounds are inclusive and the ranges do not overlap, so their order does not matter.
constexpr range moving[] = {
	{0x80, 0x9f, 0xc0},  // А-Я
	{0xa0, 0xaf, 0xe0},  // а-п
	{0xe0, 0xef, 0xf0},  // р-я
};

// The offset within the range is kept: 0x8e lies 0x0e past 0x80 and gives 0xc0 + 0x0e = 0xce.
int expected(int r)
{
	// Returning at the first match moves a byte once: 0xa0 becomes 0xe0, which the third range
	// would otherwise take on to 0xf0.
	for (const range &m : moving)
		if (r >= m.lo && r <= m.hi)
			return m.to + (r - m.lo);
	return r;
}

TEST(recode_byte, follows_the_three_ranges_on_all_256_values)
{
	// The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
	// not end.
	for (int r = 0; r < 256; r++)
		EXPECT_EQ(recode_byte((unsigned char)r), expected(r)) << "byte " << r;
}

// The text in what becomes the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct named { const char *what; unsigned char r, c; };

class recode_named : public testing::TestWithParam<named> {};

TEST_P(recode_named, maps)
{
	EXPECT_EQ(recode_byte(GetParam().r), GetParam().c);
}

INSTANTIATE_TEST_SUITE_P(cases, recode_named, testing::Values(
	named{"A", 0x80, 0xc0},
	named{"YA", 0x9f, 0xdf},
	named{"hard_sign", 0x9a, 0xda},
	named{"soft_sign", 0x9c, 0xdc},
	named{"a", 0xa0, 0xe0},  // not 0xf0: translated once
	named{"pe", 0xaf, 0xef},
	named{"er", 0xe0, 0xf0},
	named{"ya", 0xef, 0xff},
	named{"small_hard_sign", 0xea, 0xfa},
	named{"small_soft_sign", 0xec, 0xfc},
	named{"del", 0x7f, 0x7f},
	named{"box_first", 0xb0, 0xb0},
	named{"box_last", 0xdf, 0xdf},
	named{"yo", 0xf0, 0xf0},
	named{"small_yo", 0xf1, 0xf1},
	named{"last", 0xff, 0xff},
	named{"end_mark", 0x5e, 0x5e},
	named{"line_feed", 0x0a, 0x0a},
	named{"nul", 0x00, 0x00}),
	[](const testing::TestParamInfo<named> &i) { return std::string(i.param.what); });

TEST(recode_byte, word_with_yo)
{
	// ОБЪЁМ: every letter moves but Ё.
	const unsigned char in[] = {0x8e, 0x81, 0x9a, 0xf0, 0x8c};
	const unsigned char out[] = {0xce, 0xc1, 0xda, 0xf0, 0xcc};
	for (size_t i = 0; i < sizeof in; i++)
		EXPECT_EQ(recode_byte(in[i]), out[i]);
}

} // namespace
