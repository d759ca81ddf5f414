// SPDX-License-Identifier: MIT
// libFuzzer target: arbitrary standard input through the dialogue's answer
// reader, against the model of the two answers.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string raw((const char *)data, size);
	// The dialogue's own limit, and small ones that short inputs overrun.
	for (size_t limit : {(size_t)PATH_MAX + 1, (size_t)0, (size_t)1, (size_t)5})
		for (size_t cap : answer_sizes(size)) {
			std::string why = check_answers(raw, cap, limit);
			if (!why.empty()) {
				fprintf(stderr, "divergence from the model: %s\n", why.c_str());
				abort();
			}
		}
	return 0;
}
