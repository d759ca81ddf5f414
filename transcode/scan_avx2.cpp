// The block scanner with AVX2, chosen at run time where the processor has
// it. This file alone is built for AVX2 (and BMI1); nothing outside it runs
// its code unless have_avx2 said so.
#include "scan.h"

#if defined(PEREKOD_AVX2) && defined(__AVX2__)

#include <immintrin.h>

#include "block.h"

namespace {

struct avx2 {
	using V = __m256i;
	const __m256i cr = _mm256_set1_epi8(dos_cr), lf = _mm256_set1_epi8(dos_lf);
	const __m256i z = _mm256_set1_epi8(dos_eof), mark = _mm256_set1_epi8(END_MARK);
	const __m256i low = _mm256_set1_epi8(0x0f);
	// What recode_byte adds to a byte, by its high nibble.
	const __m256i add;

	explicit avx2(const tables *t)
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
	unsigned special(V v) const
	{
		unsigned c = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr));
		unsigned l = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf));
		unsigned s = (unsigned)_mm256_movemask_epi8(
			_mm256_or_si256(_mm256_cmpeq_epi8(v, z), _mm256_cmpeq_epi8(v, mark)));
		return s | (c & ~(l >> 1)) | (l & ~(c << 1));
	}
};

} // namespace

size_t scan_avx2(const unsigned char *in, size_t n, unsigned char *out, unsigned char *echo,
                 size_t room, const tables *t, size_t *made)
{
	return block_scan<avx2>(in, n, out, echo, room, t, made);
}

#endif
