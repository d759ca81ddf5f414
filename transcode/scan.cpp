#include "scan.h"

#include "table.h"

size_t scan_scalar(const unsigned char *in, size_t n, unsigned char *out,
                   unsigned char *echo)
{
	const unsigned char *t = recode_table();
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
		out[i] = t[r];
		echo[i] = r;
		i++;
	}
	return i;
}

#if defined(__SSE2__)
size_t scan_sse2(const unsigned char *, size_t, unsigned char *, unsigned char *);
#endif
#if defined(PEREKOD_AVX2)
size_t scan_avx2(const unsigned char *, size_t, unsigned char *, unsigned char *);
bool have_avx2();
#endif

std::vector<scanner> scanners()
{
	std::vector<scanner> v;
#if defined(PEREKOD_AVX2)
	if (have_avx2())
		v.push_back({"avx2", scan_avx2});
#endif
#if defined(__SSE2__)
	v.push_back({"sse2", scan_sse2});
#endif
	v.push_back({"scalar", scan_scalar});
	return v;
}
