// SPDX-License-Identifier: MIT
// term_nameout where a name goes out as it was given: every system's for
// names read from a pipe or a file, and POSIX's and DOS's for all of them.
#pragma once

#include <cstddef>
#include <cstring>

inline size_t copyname(const char *in, size_t n, char *out, size_t cap, size_t *used)
{
	size_t k = n < cap ? n : cap;
	memcpy(out, in, k);
	*used = k;
	return k;
}
