#include "transcode.h"

#include <array>

#include "table.h"

unsigned char recode_byte(unsigned char r)
{
	// Each test looks at the byte as read: 0xA0 (а) gives 0xE0, which is
	// itself a source byte, and must not move again.
	if (r >= 0x80 && r <= 0xaf)
		return r + 0x40;     // А-Я, а-п
	if (r >= 0xe0 && r <= 0xef)
		return r + 0x10;     // р-я
	return r;
}

const unsigned char *recode_table()
{
	// Built from recode_byte, so that stays the one definition.
	static const std::array<unsigned char, 256> t = [] {
		std::array<unsigned char, 256> x{};
		for (int i = 0; i < 256; i++)
			x[i] = recode_byte((unsigned char)i);
		return x;
	}();
	return t.data();
}
