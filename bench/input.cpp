// SPDX-License-Identifier: MIT
// How the pass is best given its input from a regular file: read a window
// at a time into one buffer (as the stream does), or mapped, so that the
// scanner reads the page cache itself with no copy. Each way runs the
// chosen scanner over the whole file, into a window that is then dropped,
// as with the echo to the null device; the ways take turns for ROUNDS
// rounds, and each one's median wall time is printed. This is the input
// side alone: the whole program, which writes the new file as well, is
// what decides, timed by bench/ab (here mapped windows were faster under
// this benchmark, and the whole program read in place was not).
//
//   bench/input FILE [ROUNDS]
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sys/sizes.h"
#include "transcode/scan.h"
#include "transcode/table.h"

namespace {

const size_t window = sys_bufsize;

struct sink {
	std::vector<unsigned char> out = std::vector<unsigned char>(window);
	size_t at = 0, total = 0;
};

// One window of input through the scanner, the output window dropped
// whenever it is full.
void take(scanfn scan, const scan_tables &t, const unsigned char *in, size_t n, sink &s)
{
	size_t i = 0;
	while (i < n) {
		if (s.at == window)
			s.at = 0;
		size_t made, k = scan(in + i, n - i, s.out.data() + s.at, s.out.data() + s.at, window - s.at, &t, &made);
		s.at += made;
		s.total += made;
		if (k == 0 && s.at == 0)
			k = 1;  // a byte that ends the pass: stepped over
		else if (k == 0)
			s.at = window;
		i += k;
	}
}

double seconds(std::chrono::steady_clock::time_point a)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// The ways: 0 read into one buffer; 1 mapped 2 MiB at a time, each
// window's pages put in place by the mapping; 2 mapped whole at once.
const char *ways[] = {"read, 128 KiB windows", "mapped, 2 MiB windows", "mapped whole"};

size_t run(int way, int fd, size_t size, scanfn scan, const scan_tables &t, std::vector<unsigned char> &buf)
{
	sink s;
	if (way == 0) {
		lseek(fd, 0, SEEK_SET);
		for (ssize_t n; (n = read(fd, buf.data(), window)) > 0;)
			take(scan, t, buf.data(), (size_t)n, s);
	} else {
		size_t step = way == 1 ? (size_t)2 << 20 : size;
		for (size_t off = 0; off < size; off += step) {
			size_t n = std::min(step, size - off);
			void *p = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, (off_t)off);
			if (p == MAP_FAILED) {
				perror("mmap");
				exit(1);
			}
			take(scan, t, (const unsigned char *)p, n, s);
			munmap(p, n);
		}
	}
	return s.total;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2 || argc > 3) {
		fprintf(stderr, "usage: input FILE [ROUNDS]\n");
		return 2;
	}
	int rounds = argc == 3 ? atoi(argv[2]) : 9;
	int fd = open(argv[1], O_RDONLY);
	struct stat st;
	if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0 || rounds < 1) {
		perror(argv[1]);
		return 1;
	}
	size_t size = (size_t)st.st_size;
	const scanner &sc = *scanners().begin();
	const scan_tables t = {recode_table(), recode_nibbles()};
	std::vector<unsigned char> buf(window);
	const int n = sizeof ways / sizeof ways[0];
	std::vector<double> walls[n];
	size_t made[n] = {};
	for (int w = 0; w < n; w++)  // untimed: the page cache filled
		made[w] = run(w, fd, size, sc.scan, t, buf);
	for (int r = 0; r < rounds; r++)
		for (int k = 0; k < n; k++) {
			int w = (k + r) % n;
			auto a = std::chrono::steady_clock::now();
			run(w, fd, size, sc.scan, t, buf);
			walls[w].push_back(seconds(a));
		}
	printf("%s: %zu bytes, the %s scanner, %d rounds\n", argv[1], size, sc.name, rounds);
	for (int w = 0; w < n; w++) {
		std::sort(walls[w].begin(), walls[w].end());
		double med = walls[w][walls[w].size() / 2];
		printf("%-26s median %8.2f ms  %7.2f GB/s  (%zu bytes made)\n", ways[w], med * 1e3, size / med / 1e9,
		       made[w]);
	}
	return 0;
}
