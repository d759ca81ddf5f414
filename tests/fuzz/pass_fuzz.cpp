// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary input files through the real pass, against
// the model: a short one at every buffer size that behaves differently for
// it, a longer one at those that matter most (see sizes).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Up to here every buffer size is checked (pass_sizes).
const size_t every = 96;

// The buffer sizes for an input of n bytes. A short input gets all that
// behave differently. A longer one, of several 32-byte blocks, gets those
// that make the windows of the block pass hold a block or two (the pass
// takes none under 64 bytes of input and 96 of room), hold several, or the
// whole input, or split it over several buffers; and one that the input
// picks, so that the fuzzer steers it too. A long one, past long_text,
// gets the windows it crosses (pass_sizes). Each is among pass_sizes(n),
// which the corpus replays.
std::vector<size_t> sizes(const uint8_t *data, size_t n)
{
	if (n <= every || n > long_text)
		return pass_sizes(n);
	// Past 2n + 2 all sizes behave alike; past 600 pass_sizes has only those
	// around n and 2n.
	size_t top = std::min(2 * n + 2, (size_t)600);
	std::vector<size_t> v;
	for (size_t c : {2, 63, 64, 65, 95, 96, 97, 98, 127, 128, 129, 160, 200, 257, 400, 600})
		if (c <= top)
			v.push_back(c);
	v.push_back(2 + (data[0] | (size_t)data[1] << 8) % (top - 1));
	for (size_t c : {n - 1, n, n + 1, 2 * n, 2 * n + 1, 2 * n + 2})
		v.push_back(c);
	v.push_back(0);
	return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string raw((const char *)data, size);
	for (size_t cap : sizes(data, size)) {
		std::string why = check_pass(raw, cap);
		if (!why.empty()) {
			fprintf(stderr, "divergence from the model: %s\n", why.c_str());
			abort();
		}
	}
	return 0;
}
