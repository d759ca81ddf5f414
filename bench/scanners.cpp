// SPDX-License-Identifier: MIT
// Each block scanner this processor can run, on each shape of text that
// bench/run writes out: bytes of input taken per second. Run by bench/run
// as `scanners NAME=FILE...`, after Google Benchmark's own flags; and as
// `scanners --chosen`, which names the scanners this processor runs, the
// one the program takes first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "transcode/scan.h"
#include "transcode/table.h"

namespace {

std::string slurp(const char *path)
{
	std::string s;
	if (FILE *f = fopen(path, "rb")) {
		char b[65536];
		for (size_t n; (n = fread(b, 1, sizeof b, f)) > 0;)
			s.append(b, n);
		fclose(f);
	}
	return s;
}

// The pass's own windows: the input a stream buffer at a time, the output
// into windows of the same size, written out (here: dropped) when full.
void run(benchmark::State &st, scanfn scan, const std::string *text)
{
	const size_t window = sys_bufsize;
	const scan_tables t = {recode_table(), recode_nibbles()};
	std::vector<unsigned char> out(window), echo(window);
	const unsigned char *in = (const unsigned char *)text->data();
	size_t n = text->size();
	for (auto _ : st) {
		size_t i = 0, made = 0, at = 0;
		while (i < n) {
			size_t w = n - i < window ? n - i : window;
			if (at == window)
				at = 0;
			size_t k = scan(in + i, w, out.data() + at, echo.data() + at, window - at, &t, &made);
			at += made;
			// Nothing taken: no room left (the next window), or a byte
			// that ends the pass, which the run steps over.
			if (k == 0 && at == 0)
				k = 1;
			else if (k == 0)
				at = window;
			i += k;
		}
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	st.SetBytesProcessed((int64_t)(st.iterations() * n));
}

} // namespace

int main(int argc, char **argv)
{
	// The scanner the program takes on this processor (the first, as
	// recode_file takes it), then the others it could run: for bench/run,
	// which judges the targets of that scanner.
	if (argc == 2 && std::string(argv[1]) == "--chosen") {
		for (const scanner &sc : scanners())
			printf("%s%s", sc.name, &sc + 1 == scanners().end() ? "\n" : " ");
		return 0;
	}
	benchmark::Initialize(&argc, argv);
	// The texts live as long as the benchmarks that read them.
	static std::vector<std::string> texts;
	texts.reserve((size_t)argc);
	for (int a = 1; a < argc; a++) {
		std::string arg = argv[a];
		size_t eq = arg.find('=');
		if (eq == std::string::npos) {
			fprintf(stderr, "scanners: expected NAME=FILE, not %s\n", argv[a]);
			return 2;
		}
		texts.push_back(slurp(arg.c_str() + eq + 1));
		if (texts.back().empty()) {
			fprintf(stderr, "scanners: %s is empty or unreadable\n", arg.c_str() + eq + 1);
			return 2;
		}
		for (const scanner &sc : scanners())
			benchmark::RegisterBenchmark((arg.substr(0, eq) + "/" + sc.name).c_str(), run, sc.scan,
			                             &texts.back());
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
