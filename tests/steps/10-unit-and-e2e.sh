# SPDX-License-Identifier: MIT
# The unit tests and the end-to-end tests, warnings as errors. The build
# edits answers typed at a terminal through libedit, which the terminal
# step tests.
set -euo pipefail
source tests/need.sh
need cmake ninja-build g++ libgtest-dev libsimde-dev libedit-dev pkg-config locales bindfs
cmake --workflow --preset ci
# Whether the AVX-512 scanner's tests ran on this processor as well as in
# their emulated build, which runs everywhere.
if build/ci/tests/unit_tests --gtest_filter='scanner_choice.*' | grep -q 'lacks AVX-512'; then
	echo "avx512: native scanner SKIPPED: this processor lacks AVX-512 BW, VL, VBMI, VBMI2 or BMI2; the emulated build was tested"
else
	echo "avx512: native scanner tested, and its emulated build"
fi
