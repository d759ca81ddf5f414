#include "scan.h"


size_t scan_scalar(const unsigned char *in, size_t n, unsigned char *out,
                   unsigned char *echo, const tables *t)
{
	size_t i = 0;
	while (i < n) {
		unsigned char r = in[i];
		if (r == dos_cr) {
			// A CR whose LF is not here yet may be a lone one: leave it.
			if (n - i < 2 || in[i + 1] != dos_lf)
				break;
			out[i] = echo[i] = dos_cr;
			out[i + 1] = echo[i + 1] = dos_lf;
			i += 2;
			continue;
		}
		if (r == dos_lf || r == dos_eof || r == END_MARK)
			break;
		out[i] = t->letters[r];
		echo[i] = r;
		i++;
	}
	return i;
}

#if defined(PEREKOD_SSE2)
size_t scan_sse2(const unsigned char *, size_t, unsigned char *, unsigned char *,
                 const tables *);
#endif
#if defined(PEREKOD_AVX2)
size_t scan_avx2(const unsigned char *, size_t, unsigned char *, unsigned char *,
                 const tables *);
bool have_avx2();
#endif

namespace {

const scanner all[] = {
#if defined(PEREKOD_AVX2)
	{"avx2", scan_avx2},
#endif
#if defined(PEREKOD_SSE2)
	{"sse2", scan_sse2},
#endif
	{"scalar", scan_scalar},
};

} // namespace

scanner_set scanners()
{
	const scanner *first = all, *last = all + sizeof all / sizeof all[0];
#if defined(PEREKOD_AVX2)
	if (!have_avx2())
		first++;
#endif
	return {first, last};
}
