// SPDX-License-Identifier: MIT
#include "transcode.h"

#include "table.h"

namespace {

constexpr unsigned char letter(unsigned char r)
{
	// Each test looks at the byte as read: 0xA0 (а) gives 0xE0, which is
	// itself a source byte, and must not move again.
	if (r >= 0x80 && r <= 0xaf)
		return (unsigned char)(r + 0x40);  // А-Я, а-п
	if (r >= 0xe0 && r <= 0xef)
		return (unsigned char)(r + 0x10);  // р-я
	return r;
}

struct built {
	unsigned char letters[256];
	alignas(16) unsigned char add[16];
	bool nibbles;  // add[] gives letter() of every byte
};

constexpr built build()
{
	built x{};
	for (int r = 0; r < 256; r++)
		x.letters[r] = letter((unsigned char)r);
	for (int h = 0; h < 16; h++)
		x.add[h] = (unsigned char)(letter((unsigned char)(h << 4)) - (h << 4));
	x.nibbles = true;
	for (int r = 0; r < 256; r++)
		if (x.letters[r] != (unsigned char)(r + x.add[r >> 4]))
			x.nibbles = false;
	return x;
}

constexpr built tabs = build();

} // namespace

unsigned char recode_byte(unsigned char r)
{
	return letter(r);
}

const unsigned char *recode_table()
{
	return tabs.letters;
}

const unsigned char *recode_nibbles()
{
	return tabs.nibbles ? tabs.add : nullptr;
}
