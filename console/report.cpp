// SPDX-License-Identifier: MIT
#include "console.h"

#include <cerrno>
#include <cstring>

const char *errtext(int e)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
	// The table's own English text, whatever the locale; null outside it.
	const char *s = strerrordesc_np(e);
	return s ? s : "Unknown error";
#elif defined(_WIN32)
	// The runtime's table, and the texts for what only the Windows layer
	// finds.
	static const struct {
		int e;
		const char *text;
	} own[] = {
		{ENODEV, "Is a device, not a file"},
	};
	for (const auto &o : own)
		if (o.e == e)
			return o.text;
	return strerror(e);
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
