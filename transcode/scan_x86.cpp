// Block scanners for x86: SSE2, which every x86-64 has, and AVX2 where the
// processor has it. Each looks at 32 bytes at once and leaves the block that
// holds anything but ordinary bytes and whole CR LF pairs to scan_scalar.
#include "scan.h"

#if defined(PEREKOD_SSE2)

#include <immintrin.h>

#include "table.h"

namespace {

// Whether a 32-byte block can be copied whole, from its masks of CR, LF and
// of Ctrl-Z or end mark, and whether the block before ended in a CR: every
// CR has its LF right after it and every LF its CR right before. The blocks
// go on 32 bytes at a time whatever they hold, so that the next load never
// waits for this one; a CR that ends the last block copied is whole only
// with the LF that would start the next, and the scanner leaves it out when
// that block is not copied.
inline bool clean(unsigned c, unsigned l, unsigned s, unsigned carry)
{
	return (s | (((c << 1) | carry) ^ l)) == 0;
}

} // namespace

namespace {

// recode_byte on 16 bytes: 0x80-0xAF move by 0x40 and 0xE0-0xEF by 0x10
// (held to recode_byte on all 256 values by the tests). SSE2 compares are
// signed: 0x80-0xAF are the signed bytes below (int8)0xB0, and 0xE0-0xEF
// less 0x60 are those below (int8)0x90.
inline __m128i xlat(__m128i x)
{
	__m128i m40 = _mm_cmpgt_epi8(_mm_set1_epi8((char)0xb0), x);
	__m128i m10 = _mm_cmpgt_epi8(_mm_set1_epi8((char)0x90), _mm_sub_epi8(x, _mm_set1_epi8(0x60)));
	__m128i d = _mm_or_si128(_mm_and_si128(m40, _mm_set1_epi8(0x40)),
	                         _mm_and_si128(m10, _mm_set1_epi8(0x10)));
	return _mm_add_epi8(x, d);
}

inline unsigned mask(__m128i a, __m128i b, __m128i v)
{
	return (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(a, v)) |
	       (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(b, v)) << 16;
}

} // namespace

size_t scan_sse2(const unsigned char *in, size_t n, unsigned char *out, unsigned char *echo,
                 const tables *t)
{
	const __m128i cr = _mm_set1_epi8(dos_cr), lf = _mm_set1_epi8(dos_lf);
	const __m128i z = _mm_set1_epi8(dos_eof), mark = _mm_set1_epi8(END_MARK);
	size_t i = 0;
	unsigned carry = 0;
	while (n - i >= 32) {
		__m128i a = _mm_loadu_si128((const __m128i *)(in + i));
		__m128i b = _mm_loadu_si128((const __m128i *)(in + i + 16));
		unsigned c = mask(a, b, cr), l = mask(a, b, lf);
		__m128i s = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, z), _mm_cmpeq_epi8(a, mark)),
		                         _mm_or_si128(_mm_cmpeq_epi8(b, z), _mm_cmpeq_epi8(b, mark)));
		if (!clean(c, l, (unsigned)_mm_movemask_epi8(s), carry))
			break;
		_mm_storeu_si128((__m128i *)(out + i), xlat(a));
		_mm_storeu_si128((__m128i *)(out + i + 16), xlat(b));
		_mm_storeu_si128((__m128i *)(echo + i), a);
		_mm_storeu_si128((__m128i *)(echo + i + 16), b);
		carry = c >> 31;
		i += 32;
	}
	i -= carry;
	return i + scan_scalar(in + i, n - i, out + i, echo + i, t);
}

#if defined(PEREKOD_AVX2)

bool have_avx2()
{
	// Also before main, as when tests list the scanners.
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2") && recode_nibbles();
}

__attribute__((target("avx2")))
size_t scan_avx2(const unsigned char *in, size_t n, unsigned char *out, unsigned char *echo,
                 const tables *t)
{
	const __m256i add = _mm256_broadcastsi128_si256(_mm_load_si128((const __m128i *)t->nibbles));
	const __m256i low = _mm256_set1_epi8(0x0f);
	const __m256i cr = _mm256_set1_epi8(dos_cr), lf = _mm256_set1_epi8(dos_lf);
	const __m256i z = _mm256_set1_epi8(dos_eof), mark = _mm256_set1_epi8(END_MARK);
	size_t i = 0;
	unsigned carry = 0;
	while (n - i >= 32) {
		__m256i v = _mm256_loadu_si256((const __m256i *)(in + i));
		unsigned c = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr));
		unsigned l = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf));
		unsigned s = (unsigned)_mm256_movemask_epi8(
			_mm256_or_si256(_mm256_cmpeq_epi8(v, z), _mm256_cmpeq_epi8(v, mark)));
		if (!clean(c, l, s, carry))
			break;
		__m256i h = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
		_mm256_storeu_si256((__m256i *)(out + i), _mm256_add_epi8(v, _mm256_shuffle_epi8(add, h)));
		_mm256_storeu_si256((__m256i *)(echo + i), v);
		carry = c >> 31;
		i += 32;
	}
	i -= carry;
	return i + scan_scalar(in + i, n - i, out + i, echo + i, t);
}

#endif // PEREKOD_AVX2

#endif // PEREKOD_SSE2
