// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary input files through the real pass, at every
// buffer size that behaves differently for them, against the model.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string raw((const char *)data, size);
	for (size_t cap : pass_sizes(size)) {
		std::string why = check_pass(raw, cap);
		if (!why.empty()) {
			fprintf(stderr, "divergence from the model: %s\n", why.c_str());
			abort();
		}
	}
	return 0;
}
