// SPDX-License-Identifier: MIT
// What the compiler and the layer above need of a C library, for DOS.
#include <cerrno>
#include <cstring>

extern "C" {

int errno;

// The string instructions step SI, DI and CX: the whole program lives in
// one 64 KiB segment, so 16-bit offsets and counts are enough.
void *memcpy(void *d, const void *s, size_t n)
{
	void *r = d;
	asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
	return r;
}

void *memmove(void *d, const void *s, size_t n)
{
	if (d <= s || (const char *)s + n <= (char *)d)
		return memcpy(d, s, n);
	// Overlapping, with the destination above: copy backwards.
	char *dp = (char *)d + n - 1;
	const char *sp = (const char *)s + n - 1;
	asm volatile("std\n\trep movsb\n\tcld" : "+D"(dp), "+S"(sp), "+c"(n) : : "memory");
	return d;
}

void *memset(void *d, int c, size_t n)
{
	void *r = d;
	asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
	return r;
}

int memcmp(const void *a, const void *b, size_t n)
{
	const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
	for (; n; n--, p++, q++)
		if (*p != *q)
			return *p - *q;
	return 0;
}

void *memchr(const void *s, int c, size_t n)
{
	const unsigned char *p = (const unsigned char *)s;
	for (; n; n--, p++)
		if (*p == (unsigned char)c)
			return (void *)p;
	return nullptr;
}

size_t strlen(const char *s)
{
	const char *p = s;
	while (*p)
		p++;
	return (size_t)(p - s);
}

int strcmp(const char *a, const char *b)
{
	while (*a && *a == *b)
		a++, b++;
	return (unsigned char)*a - (unsigned char)*b;
}

// DOS's own texts for its error codes, and the runtime's for the rest.
char *strerror(int e)
{
	static const struct {
		int e;
		const char *text;
	} texts[] = {
		{1, "Invalid function"},
		{ENOENT, "File not found"},
		{ENOPATH, "Path not found"},
		{EMFILE, "Too many open files"},
		{EACCES, "Access denied"},
		{EBADF, "Invalid handle"},
		{ENOMEM, "Insufficient memory"},
		{12, "Invalid access code"},
		{ENODEV, "Invalid drive"},
		{EROFS, "Write protect error"},
		{21, "Drive not ready"},
		{23, "Data error"},
		{25, "Seek error"},
		{27, "Sector not found"},
		{29, "Write fault"},
		{30, "Read fault"},
		{31, "General failure"},
		{32, "Sharing violation"},
		{33, "Lock violation"},
		{EINVAL, "Invalid argument"},
		{EIO, "Input/output error"},
		{ENOSPC, "Disk full"},
		{ENAMETOOLONG, "File name too long"},
		{EISDIR, "Is a directory"},
		{EINTR, "Interrupted"},
		{EPIPE, "Broken pipe"},
		{EDEVICE, "Is a device, not a file"},
		{EBADNAME, "Invalid file name"},
	};
	for (const auto &t : texts)
		if (t.e == e)
			return (char *)t.text;
	return (char *)"Unknown error";
}

} // extern "C"
