#include "console.h"

#include <cstring>

const char *errtext(int e)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
	// The table's own English text, whatever the locale; null outside it.
	const char *s = strerrordesc_np(e);
	return s ? s : "Unknown error";
#else
	return strerror(e);
#endif
}

void report(const char *name, size_t n, const char *text)
{
	dwriteraw(name, n, derr);
	dputs(": ", derr);
	dputs(text, derr);
	dputc('\n', derr);
	dflush(derr);
}
