// SPDX-License-Identifier: MIT
// The scalar scanner, and the list of scanners this processor can run.
#include "scan.h"

#include "table.h"

size_t scan_scalar(const unsigned char *in, size_t n, unsigned char *out,
                   unsigned char *echo, size_t room, const scan_tables *t, size_t *made)
{
	const unsigned char *letters = t->letters;
	size_t i = 0, o = 0;
	for (; i < n; i++) {
		unsigned char r = in[i];
		drule k = dosrule(r);
		if (k == d_drop)
			continue;
		if (k == d_end)
			break;
		if (r == dos_lf) {
			if (room - o < 2)
				break;
			out[o] = echo[o] = dos_cr;
			out[o + 1] = echo[o + 1] = dos_lf;
			o += 2;
			continue;
		}
		if (o == room)
			break;
		echo[o] = r;
		out[o] = letters[r];
		o++;
		if (r == END_MARK) {
			i++;
			break;
		}
	}
	*made = o;
	return i;
}

#if defined(PEREKOD_SSE2)
size_t scan_sse2(const unsigned char *, size_t, unsigned char *, unsigned char *, size_t,
                 const scan_tables *, size_t *);
#endif
#if defined(PEREKOD_AVX512)
size_t scan_avx512(const unsigned char *, size_t, unsigned char *, unsigned char *, size_t,
                   const scan_tables *, size_t *);
#endif
#if defined(PEREKOD_AVX2)
size_t scan_avx2(const unsigned char *, size_t, unsigned char *, unsigned char *, size_t,
                 const scan_tables *, size_t *);
#endif
#if defined(PEREKOD_NEON)
size_t scan_neon(const unsigned char *, size_t, unsigned char *, unsigned char *, size_t,
                 const scan_tables *, size_t *);
#endif

namespace {

const scanner all[] = {
#if defined(PEREKOD_AVX512)
	{"avx512", scan_avx512},
#endif
#if defined(PEREKOD_AVX2)
	{"avx2", scan_avx2},
#endif
#if defined(PEREKOD_SSE2)
	{"sse2", scan_sse2},
#endif
#if defined(PEREKOD_NEON)
	{"neon", scan_neon},
#endif
	{"scalar", scan_scalar},
};

#if defined(PEREKOD_AVX2)
bool have_avx2()
{
	// Also before main, as when tests list the scanners. The AVX2 file is
	// built for BMI1 as well, which every AVX2 processor has.
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && recode_nibbles();
}
#endif

#if defined(PEREKOD_AVX512)
// Built only where AVX2 is: an AVX-512 processor has it, and so the AVX2
// scanner comes next whenever this one is left out.
bool have_avx512()
{
	return have_avx2() && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
	       __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
	       __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif

} // namespace

scanner_set scanners()
{
	const scanner *first = all, *last = all + sizeof all / sizeof all[0];
#if defined(PEREKOD_AVX512)
	if (!have_avx512())
		first++;
#endif
#if defined(PEREKOD_AVX2)
	if (!have_avx2())
		first++;
#endif
	return {first, last};
}
