// SPDX-License-Identifier: MIT
// The block scanner with AVX2, chosen at run time where the processor has
// it. This file alone is built for AVX2 (and BMI1); nothing outside it runs
// its code unless have_avx2 said so.
#include "scan.h"

#include <immintrin.h>

#include "block.h"

namespace {

// For each mask of 8 bits, a shuffle of 8 bytes and how many bytes it
// gives: with in, the byte of lane 8 (a CR) put before each byte whose bit
// is set; without, the bytes whose bit is clear, gathered at the front.
struct shuffles {
	alignas(16) unsigned char shuffle[256][16];
	unsigned char len[256];
};

constexpr shuffles make_shuffles(bool in)
{
	shuffles g{};
	for (int k = 0; k < 256; k++) {
		int o = 0;
		for (int j = 0; j < 8; j++) {
			bool set = k >> j & 1;
			if (set && in)
				g.shuffle[k][o++] = 8;
			if (in || !set)
				g.shuffle[k][o++] = (unsigned char)j;
		}
		g.len[k] = (unsigned char)o;
		while (o < 16)
			g.shuffle[k][o++] = 0x80;
	}
	return g;
}

constexpr shuffles grown = make_shuffles(true), shrunk = make_shuffles(false);

struct avx2 {
	using V = __m256i;
	const __m256i cr = _mm256_set1_epi8(dos_cr), lf = _mm256_set1_epi8(dos_lf);
	const __m256i z = _mm256_set1_epi8(dos_eof), mark = _mm256_set1_epi8(END_MARK);
	const __m256i low = _mm256_set1_epi8(0x0f), k44 = _mm256_set1_epi8(0x44);
	// What recode_byte adds to a byte, by its high nibble.
	const __m256i add;

	explicit avx2(const scan_tables *t)
		: add(_mm256_broadcastsi128_si256(_mm_load_si128((const __m128i *)t->nibbles)))
	{
	}

	static V load(const unsigned char *p) { return _mm256_loadu_si256((const __m256i *)p); }
	static void store(unsigned char *p, V v) { _mm256_storeu_si256((__m256i *)p, v); }
	V xlat(V v) const
	{
		__m256i h = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
		return _mm256_add_epi8(v, _mm256_shuffle_epi8(add, h));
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
		*c = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr));
		*l = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf));
		*s = (unsigned)_mm256_movemask_epi8(
			_mm256_or_si256(_mm256_cmpeq_epi8(v, z), _mm256_cmpeq_epi8(v, mark)));
	}

	// The Ctrl-Zs and end marks, and 0x1E and Z: the bytes that are the end
	// mark once 0x44 is set in them.
	__m256i stops(V v) const { return _mm256_cmpeq_epi8(_mm256_or_si256(v, k44), mark); }
	bool lfs(V v, unsigned *l) const
	{
		__m256i o = _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), stops(v));
		if (!_mm256_testz_si256(o, o))
			return false;
		*l = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf));
		return true;
	}
	bool crs(V v, unsigned *c) const
	{
		__m256i o = _mm256_or_si256(_mm256_cmpeq_epi8(v, lf), stops(v));
		if (!_mm256_testz_si256(o, o))
			return false;
		*c = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr));
		return true;
	}

	// The block p, and x its translation, each 8 bytes at a time through
	// the shuffles of t, in (with a CR in lane 8) or not; with one (no echo
	// wanted: e is w), the translation alone. Returns how long the block
	// came out. The groups of 8 at 0 and 16 go through one shuffle, those
	// at 8 and 24 through another, moved down to the front of their lanes;
	// each is stored as 16 bytes, in order, the rest written over by those
	// that follow, or past the block.
	template <bool one, bool in>
	size_t through(const shuffles &t, const unsigned char *p, V x, unsigned mask, unsigned char *e,
	               unsigned char *w) const
	{
		const unsigned k0 = mask & 0xff, k1 = (mask >> 8) & 0xff, k2 = (mask >> 16) & 0xff, k3 = mask >> 24;
		const __m256i c02 = _mm256_inserti128_si256(
			_mm256_castsi128_si256(_mm_load_si128((const __m128i *)t.shuffle[k0])),
			_mm_load_si128((const __m128i *)t.shuffle[k2]), 1);
		const __m256i c13 = _mm256_inserti128_si256(
			_mm256_castsi128_si256(_mm_load_si128((const __m128i *)t.shuffle[k1])),
			_mm_load_si128((const __m128i *)t.shuffle[k3]), 1);
		const size_t o1 = t.len[k0], o2 = o1 + t.len[k1], o3 = o2 + t.len[k2];
		auto put4 = [&](V v, unsigned char *to) {
			__m256i a = v, b = _mm256_srli_si256(v, 8);
			if constexpr (in) {
				const __m256i crlanes = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, dos_cr, 0, 0, 0, 0, 0, 0, 0,
				                                         0, 0, 0, 0, 0, 0, 0, 0, dos_cr, 0, 0, 0, 0, 0, 0, 0);
				// Each lane's upper 8 bytes become the CR and zeros.
				a = _mm256_blend_epi32(a, crlanes, 0xcc);
				b = _mm256_or_si256(b, crlanes);
			}
			__m256i r02 = _mm256_shuffle_epi8(a, c02), r13 = _mm256_shuffle_epi8(b, c13);
			_mm_storeu_si128((__m128i *)to, _mm256_castsi256_si128(r02));
			_mm_storeu_si128((__m128i *)(to + o1), _mm256_castsi256_si128(r13));
			_mm_storeu_si128((__m128i *)(to + o2), _mm256_extracti128_si256(r02, 1));
			_mm_storeu_si128((__m128i *)(to + o3), _mm256_extracti128_si256(r13, 1));
		};
		if constexpr (!one)
			put4(load(p), e);
		put4(x, w);
		return o3 + t.len[k3];
	}

	// A CR put before each LF of the mask; the CRs of the mask left out.
	static constexpr bool grows = true;
	template <bool one>
	size_t grow(const unsigned char *p, V x, unsigned lfs, unsigned char *e, unsigned char *w) const
	{
		return through<one, true>(grown, p, x, lfs, e, w);
	}
	template <bool one>
	size_t shrink(const unsigned char *p, V x, unsigned crs, unsigned char *e, unsigned char *w) const
	{
		return through<one, false>(shrunk, p, x, crs, e, w);
	}
};

} // namespace

size_t scan_avx2(const unsigned char *in, size_t n, unsigned char *out, unsigned char *echo,
                 size_t room, const scan_tables *t, size_t *made)
{
	return block_scan<avx2>(in, n, out, echo, room, t, made);
}
