// SPDX-License-Identifier: MIT
// The block scanner with SSE2, which every x86-64 has: each 32-byte block as
// two 16-byte halves.
#include "scan.h"

#include <emmintrin.h>

#include "block.h"

namespace {

struct sse2 {
	struct V {
		__m128i a, b;
	};
	const __m128i cr = _mm_set1_epi8(dos_cr), lf = _mm_set1_epi8(dos_lf);
	const __m128i z = _mm_set1_epi8(dos_eof), mark = _mm_set1_epi8(END_MARK);
	const __m128i b0 = _mm_set1_epi8((char)0xb0), b90 = _mm_set1_epi8((char)0x90);
	const __m128i k60 = _mm_set1_epi8(0x60), k40 = _mm_set1_epi8(0x40), k10 = _mm_set1_epi8(0x10);
	const __m128i k44 = _mm_set1_epi8(0x44);

	explicit sse2(const scan_tables *) {}

	static V load(const unsigned char *p)
	{
		return {_mm_loadu_si128((const __m128i *)p), _mm_loadu_si128((const __m128i *)(p + 16))};
	}
	static void store(unsigned char *p, V v)
	{
		_mm_storeu_si128((__m128i *)p, v.a);
		_mm_storeu_si128((__m128i *)(p + 16), v.b);
	}
	// recode_byte on 16 bytes: 0x80-0xAF move by 0x40 and 0xE0-0xEF by 0x10
	// (held to recode_byte on all 256 values by the tests). SSE2 compares
	// are signed: 0x80-0xAF are the signed bytes below (int8)0xB0, and
	// 0xE0-0xEF less 0x60 are those below (int8)0x90.
	__m128i xlat1(__m128i x) const
	{
		__m128i m40 = _mm_cmpgt_epi8(b0, x);
		__m128i m10 = _mm_cmpgt_epi8(b90, _mm_sub_epi8(x, k60));
		return _mm_add_epi8(x, _mm_or_si128(_mm_and_si128(m40, k40), _mm_and_si128(m10, k10)));
	}
	V xlat(V v) const { return {xlat1(v.a), xlat1(v.b)}; }
	unsigned mask(V v, __m128i x) const
	{
		return (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v.a, x)) |
		       (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v.b, x)) << 16;
	}
	// Not 0 unless every CR has its LF right after it, every LF its CR
	// right before it, and there is no Ctrl-Z or end mark.
	unsigned long long dirty(V v) const
	{
		unsigned c, l, s;
		masks(v, &c, &l, &s);
		return ((((unsigned long long)c << 1) ^ l) | s);
	}
	void masks(V v, unsigned *c, unsigned *l, unsigned *s) const
	{
		*c = mask(v, cr);
		*l = mask(v, lf);
		__m128i sa = _mm_or_si128(_mm_cmpeq_epi8(v.a, z), _mm_cmpeq_epi8(v.a, mark));
		__m128i sb = _mm_or_si128(_mm_cmpeq_epi8(v.b, z), _mm_cmpeq_epi8(v.b, mark));
		*s = (unsigned)_mm_movemask_epi8(sa) | (unsigned)_mm_movemask_epi8(sb) << 16;
	}
	// The Ctrl-Zs and end marks, and 0x1E and Z: the bytes that are the end
	// mark once 0x44 is set in them; and x.
	__m128i odd(__m128i h, __m128i x) const
	{
		return _mm_or_si128(_mm_cmpeq_epi8(h, x), _mm_cmpeq_epi8(_mm_or_si128(h, k44), mark));
	}
	bool lfs(V v, unsigned *l) const
	{
		if (_mm_movemask_epi8(_mm_or_si128(odd(v.a, cr), odd(v.b, cr))) != 0)
			return false;
		*l = mask(v, lf);
		return true;
	}
	bool crs(V v, unsigned *c) const
	{
		if (_mm_movemask_epi8(_mm_or_si128(odd(v.a, lf), odd(v.b, lf))) != 0)
			return false;
		*c = mask(v, cr);
		return true;
	}
	static constexpr bool grows = false;
	template <bool one>
	size_t grow(const unsigned char *, V, unsigned, unsigned char *, unsigned char *) const { return 0; }
	template <bool one>
	size_t shrink(const unsigned char *, V, unsigned, unsigned char *, unsigned char *) const { return 0; }
};

} // namespace

size_t scan_sse2(const unsigned char *in, size_t n, unsigned char *out, unsigned char *echo,
                 size_t room, const scan_tables *t, size_t *made)
{
	return block_scan<sse2>(in, n, out, echo, room, t, made);
}
