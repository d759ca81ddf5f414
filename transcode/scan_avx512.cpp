// SPDX-License-Identifier: MIT
// The block scanner with AVX-512 (BW, VL, VBMI, VBMI2) and BMI2, chosen at
// run time where the processor has them. This file alone is built for
// them; nothing outside it runs its code unless have_avx512 said so. Clean
// blocks go by 32 bytes at a time, as with AVX2; any other block is written
// in one go, its lone CRs compressed out and a CR expanded in before each
// lone LF, so that its cost does not grow with its line ends. The tests
// build this file a second time over plain C++ forms of these instructions
// (PEREKOD_EMULATED), so that it runs on every machine.
#include "scan.h"

#if !defined(PEREKOD_EMULATED)
#include <immintrin.h>
#endif

#include "block.h"

namespace {

// Every other bit, from bit 0 and from bit 1.
constexpr unsigned long long evens = 0x5555555555555555ull, odds = ~evens;

struct avx512 {
	using V = __m256i;
	const __m256i cr = _mm256_set1_epi8(dos_cr), lf = _mm256_set1_epi8(dos_lf);
	const __m256i z = _mm256_set1_epi8(dos_eof), mark = _mm256_set1_epi8(END_MARK);
	const __m256i k44 = _mm256_set1_epi8(0x44);
	const __m512i cr64 = _mm512_set1_epi8(dos_cr);
	// What recode_byte adds to a byte, by its top five bits and by its top
	// six: permutexvar takes the low five (six) bits of each byte of the
	// index, so a byte shifted right by three (two) within its 16-bit lane
	// picks its own entry whatever its neighbour's bits.
	__m256i add5;
	__m512i add6;

	explicit avx512(const scan_tables *t)
	{
		alignas(64) unsigned char a[64];
		for (int k = 0; k < 64; k++)
			a[k] = t->nibbles[k >> 2];
		add6 = _mm512_loadu_si512((const void *)a);
		for (int k = 0; k < 32; k++)
			a[k] = t->nibbles[k >> 1];
		add5 = _mm256_loadu_si256((const __m256i *)a);
	}

	static V load(const unsigned char *p) { return _mm256_loadu_si256((const __m256i *)p); }
	static void store(unsigned char *p, V v) { _mm256_storeu_si256((__m256i *)p, v); }
	// (The zero-masked forms: GCC 12's plain ones take an undefined
	// vector, which its own warning then reports.)
	V xlat(V v) const
	{
		return _mm256_add_epi8(v, _mm256_maskz_permutexvar_epi8(~0u, _mm256_srli_epi16(v, 3), add5));
	}
	__m512i xlat64(__m512i v) const
	{
		return _mm512_add_epi8(v, _mm512_maskz_permutexvar_epi8(~0ull, _mm512_srli_epi16(v, 2), add6));
	}
	// As with AVX2: byte masks through movemask, which this scanner found
	// faster than compares into mask registers.
	unsigned mask(V v, V x) const { return (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, x)); }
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
		*s = (unsigned)_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, z), _mm256_cmpeq_epi8(v, mark)));
	}
	// The Ctrl-Zs and end marks, and 0x1E and Z: the bytes that are the end
	// mark once 0x44 is set in them.
	__m256i stops(V v) const { return _mm256_cmpeq_epi8(_mm256_or_si256(v, k44), mark); }
	bool lfs(V v, unsigned *l) const
	{
		__m256i o = _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), stops(v));
		if (!_mm256_testz_si256(o, o))
			return false;
		*l = mask(v, lf);
		return true;
	}
	bool crs(V v, unsigned *c) const
	{
		__m256i o = _mm256_or_si256(_mm256_cmpeq_epi8(v, lf), stops(v));
		if (!_mm256_testz_si256(o, o))
			return false;
		*c = mask(v, cr);
		return true;
	}
	static constexpr bool grows = false;

	// The lone CRs compressed out, then a CR expanded in before each lone
	// LF. Each byte kept has two places: first a CR, taken where the byte
	// is such an LF, then the byte itself; the expand mask is which of the
	// places taken hold a byte. Text with LF line ends has no CR to
	// compress out, and text with CR ends no LF to expand around: their
	// branches go the same way block after block.
	template <bool one>
	size_t squeeze(const unsigned char *p, unsigned keep, unsigned lfs, unsigned char *e,
	               unsigned char *w) const
	{
		V v = load(p);
		if (keep != ~0u) {
			v = _mm256_maskz_compress_epi8(keep, v);
			lfs = _pext_u32(lfs, keep);
		}
		size_t n = (size_t)__builtin_popcount(keep);
		if (lfs == 0) {
			put<one>(*this, e, w, v);
			return n;
		}
		__mmask64 bytes = _pext_u64(odds, _pdep_u64(lfs, evens) | odds);
		__m512i x = _mm512_mask_expand_epi8(cr64, bytes, _mm512_castsi256_si512(v));
		if constexpr (!one)
			_mm512_storeu_si512((void *)e, x);
		_mm512_storeu_si512((void *)w, xlat64(x));
		return n + (size_t)__builtin_popcount(lfs);
	}
};

} // namespace

size_t scan_avx512(const unsigned char *in, size_t n, unsigned char *out, unsigned char *echo,
                   size_t room, const scan_tables *t, size_t *made)
{
	return block_scan<avx512>(in, n, out, echo, room, t, made);
}
