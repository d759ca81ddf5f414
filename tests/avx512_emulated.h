// SPDX-License-Identifier: MIT
// The AVX-512 and BMI2 intrinsics that transcode/scan_avx512.cpp uses, for
// its second build in the tests: SIMDe's portable forms under their native
// names, and, where Debian's SIMDe (0.7.4) has none or a faulty one, plain loops written from
// Intel's description of each instruction. That build runs on any processor,
// so the AVX-512 scanner is held to the same tests everywhere. Included
// before the scanner's source (-include), which then skips <immintrin.h>.
#pragma once

#if defined(__AVX512F__) || defined(__AVX512BW__) || defined(__BMI2__)
#error "the emulated scanner is built without AVX-512 or BMI2, so that no instruction of theirs runs"
#endif

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cstdint>
#include <cstring>

typedef simde__mmask32 __mmask32;
typedef simde__mmask64 __mmask64;

// VPTEST, as ZF: 1 when a AND b is zero in every bit. SIMDe 0.7.4's form,
// without SSE4.1, gives 1 when either 64-bit half is zero, and so would
// take a block with a stop in one half for one without.
#undef _mm256_testz_si256
inline int _mm256_testz_si256(__m256i a, __m256i b)
{
	uint64_t x[4], y[4], any = 0;
	memcpy(x, &a, sizeof x);
	memcpy(y, &b, sizeof y);
	for (int j = 0; j < 4; j++)
		any |= x[j] & y[j];
	return any == 0;
}

// VPCOMPRESSB, zero-masked, 32 bytes: the bytes of a at the set bits of k,
// packed to the low end in order; the rest of the result is zero.
inline __m256i _mm256_maskz_compress_epi8(__mmask32 k, __m256i a)
{
	uint8_t src[32], dst[32] = {0};
	memcpy(src, &a, sizeof src);
	int m = 0;
	for (int j = 0; j < 32; j++)
		if (k >> j & 1)
			dst[m++] = src[j];
	__m256i r;
	memcpy(&r, dst, sizeof dst);
	return r;
}

// VPEXPANDB, merge-masked, 64 bytes: at each set bit of k, in order, the
// next byte of a from its low end; at each clear bit, the byte of src.
inline __m512i _mm512_mask_expand_epi8(__m512i src, __mmask64 k, __m512i a)
{
	uint8_t s[64], in[64], dst[64];
	memcpy(s, &src, sizeof s);
	memcpy(in, &a, sizeof in);
	int m = 0;
	for (int j = 0; j < 64; j++)
		dst[j] = k >> j & 1 ? in[m++] : s[j];
	__m512i r;
	memcpy(&r, dst, sizeof dst);
	return r;
}

// PEXT: the bits of a at the set bits of mask, packed to the low end.
inline uint64_t emulated_pext(uint64_t a, uint64_t mask, int bits)
{
	uint64_t dst = 0;
	int k = 0;
	for (int m = 0; m < bits; m++)
		if (mask >> m & 1)
			dst |= (a >> m & 1) << k++;
	return dst;
}

inline unsigned _pext_u32(unsigned a, unsigned mask)
{
	return (unsigned)emulated_pext(a, mask, 32);
}

inline unsigned long long _pext_u64(unsigned long long a, unsigned long long mask)
{
	return emulated_pext(a, mask, 64);
}

// PDEP: the low bits of a, in order, put at the set bits of mask; zero at
// its clear bits.
inline unsigned long long _pdep_u64(unsigned long long a, unsigned long long mask)
{
	uint64_t dst = 0;
	int k = 0;
	for (int m = 0; m < 64; m++)
		if (mask >> m & 1)
			dst |= (uint64_t)(a >> k++ & 1) << m;
	return dst;
}
