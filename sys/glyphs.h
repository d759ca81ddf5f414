// SPDX-License-Identifier: MIT
// The glyphs a DOS console draws for the control bytes of code page 866,
// for the systems whose terminal side shows them (posix/, win/): below
// 0x20, and 0x7F. A terminal shown these cannot be driven by the bytes
// (cleared, retitled, its line broken).
#pragma once

// NUL shows as a blank. BEL, BS, TAB, LF and CR are glyphs too, though a
// DOS console acts on them in a text (dos_acts): a name has no line end.
constexpr char32_t dos_glyph[32] = {
	0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
	0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
	0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
	0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t dos_del = 0x2302;  // ⌂, 0x7F

// Whether b is a control byte, which a name shows as its glyph.
constexpr bool dos_control(unsigned char b)
{
	return b < 0x20 || b == 0x7f;
}

// Whether a DOS console acts on b in a text rather than drawing it: BEL,
// BS, TAB, LF and CR.
constexpr bool dos_acts(unsigned char b)
{
	return b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0a || b == 0x0d;
}

// The glyph of the control byte b.
constexpr char32_t dos_glyphof(unsigned char b)
{
	return b == 0x7f ? dos_del : dos_glyph[b & 0x1f];
}
