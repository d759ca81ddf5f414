// SPDX-License-Identifier: MIT
// The Windows build's block scanners held to the rules written out plainly,
// under wine: the unit tests do not run on Windows, and there the stack is
// not kept aligned for the AVX2 scanner's 32-byte values. Every scanner
// this processor runs is given texts of every shape, at every offset and
// with rooms large and small, each text right against a page that cannot
// be read, and with bytes past it that would change the result if read.
// Prints each scanner's name and how many cases held; status 1 on the
// first that does not.
//
//   winscan            the scanners held to the plain rules
//   winscan text FILE  writes a long text of every shape but the last into
//                      FILE, half a MiB each, and a final end mark: for the
//                      whole program, through the fastest scanner
//   winscan look [NAME] prints the kind the seam tells of standard output,
//                      or of NAME opened as the new file
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plain.h"
#include "sys/sys.h"
#include "transcode/scan.h"
#include "transcode/table.h"

namespace {

const unsigned char CTRLZ = 0x1a;

// A fixed sequence, the same on every run.
unsigned next(unsigned *s)
{
	*s = *s * 1103515245u + 12345u;
	return *s >> 8;
}

// Text of one shape: prose words in CR LF, LF or CR lines, LF lines of 1-5
// characters, random bytes, box drawing in CR LF lines, line ends alone;
// the last, every special byte mixed in at random.
std::string shape(int kind, size_t n, unsigned *s)
{
	const char *ends[] = {"\r\n", "\n", "\r", "\n", "", "\r\n"};
	std::string t;
	while (t.size() < n) {
		if (kind == 4) {
			unsigned char r = (unsigned char)next(s);
			t += (char)(r == END_MARK || r == CTRLZ ? r + 1 : r);
			continue;
		}
		if (kind == 6) {
			unsigned r = next(s) % 16;
			t += r < 9 ? '\n' : r < 14 ? '\r' : 'a';
			continue;
		}
		if (kind == 7) {
			const char odd[] = {'\r', '\n', (char)CTRLZ, END_MARK, 'x', (char)0xa0, (char)0xe5, (char)0xb3};
			t += odd[next(s) % sizeof odd];
			continue;
		}
		size_t len = kind == 3 ? 1 + next(s) % 5 : 1 + next(s) % 60;
		for (size_t i = 0; i < len; i++) {
			unsigned r = next(s) % 64;
			t += (char)(kind == 5 ? 0xb0 + r % 0x30 : r < 0x30 ? 0x80 + r : 'a' + r - 0x30);
		}
		t += ends[kind == 5 ? 5 : kind];
	}
	t.resize(n);
	return t;
}

const char *names[] = {"crlf", "lf", "cr", "short_lf", "random", "box", "line_ends", "mixed"};

} // namespace

int main(int argc, char **argv)
{
	if ((argc == 2 || argc == 3) && strcmp(argv[1], "look") == 0) {
		sys_fd f;
		if (argc == 2 ? sys_look(1, &f) != 0 : sys_create(argv[2], nullptr, &f) != 0) {
			fprintf(stderr, "not looked at\n");
			return 1;
		}
		const char *kinds[] = {"regular", "chardev", "null", "blockdev", "fifo", "terminal", "console", "dir", "other"};
		fprintf(stderr, "%s\n", kinds[f.kind]);
		if (argc == 3)
			sys_drop(f, argv[2]);
		return 0;
	}
	if (argc == 3 && strcmp(argv[1], "text") == 0) {
		FILE *f = fopen(argv[2], "wb");
		unsigned seed = 1251;
		for (int kind = 0; f && kind < 7; kind++) {
			std::string t = shape(kind, 1 << 19, &seed);
			fwrite(t.data(), 1, t.size(), f);
		}
		if (!f || fputc(END_MARK, f) == EOF || fclose(f) != 0) {
			fprintf(stderr, "%s: not written\n", argv[2]);
			return 1;
		}
		return 0;
	}
	SYSTEM_INFO si;
	GetSystemInfo(&si);
	size_t page = si.dwPageSize, span = 4 * page;
	// Readable pages, then one that is not.
	unsigned char *mem = (unsigned char *)VirtualAlloc(nullptr, span + page, MEM_COMMIT | MEM_RESERVE,
	                                                   PAGE_READWRITE);
	DWORD old;
	if (!mem || !VirtualProtect(mem + span, page, PAGE_NOACCESS, &old)) {
		fprintf(stderr, "no fenced page\n");
		return 1;
	}
	const scan_tables tabs = {recode_table(), recode_nibbles()};
	const std::string past[] = {"", "\n", "\r", "^", "\x1a"};
	for (const scanner &sc : scanners()) {
		unsigned long cases = 0;
		unsigned seed = 866;
		for (int kind = 0; kind < 8; kind++)
			for (size_t n : {0, 1, 31, 32, 33, 63, 64, 65, 100, 257, 1000, 3000})
				for (size_t off = 0; off < 40; off += (n > 300 ? 13 : 1))
					for (size_t room : {n * 2 + 64, n, n / 2 + 1, (size_t)1, (size_t)2, (size_t)33})
						for (int p = 0; p < 6; p++) {
							std::string t = shape(kind, n, &seed);
							// Against the fence (p == 5), or followed by
							// bytes that would end or change the scan.
							unsigned char *in;
							if (p == 5) {
								in = mem + span - n;
							} else {
								in = mem + off;
								memcpy(in + n, past[p].data(), past[p].size());
							}
							memcpy(in, t.data(), n);
							std::vector<unsigned char> out(room + 128, 0xa5), echo(room + 128, 0x5a);
							size_t made = 99999;
							size_t k = sc.scan(in, n, out.data(), echo.data(), room, &tabs, &made);
							taken want = plain(in, n, room);
							bool ok = k == want.k && made == want.echo.size() &&
							          memcmp(echo.data(), want.echo.data(), made) == 0;
							for (size_t i = 0; ok && i < made; i++)
								ok = out[i] == recode_table()[echo[i]];
							for (size_t i = room; ok && i < room + 128; i++)
								ok = out[i] == 0xa5 && echo[i] == 0x5a;
							if (!ok) {
								printf("%s: %s, %zu bytes at offset %zu, room %zu, past %d: took %zu "
								       "(not %zu), made %zu (not %zu)\n",
								       sc.name, names[kind], n, off, room, p, k, want.k, made,
								       want.echo.size());
								return 1;
							}
							cases++;
						}
		printf("%s: %lu cases held to the plain rules\n", sc.name, cases);
	}
	return 0;
}
