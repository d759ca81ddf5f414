# SPDX-License-Identifier: MIT
# The whole suite, unit, corpus, end-to-end and fault tests, built with
# AddressSanitizer and UndefinedBehaviorSanitizer (the default compiler;
# the fuzz step builds with clang). A report ends the process that meets
# it, and so fails its test: the program's reports land on the standard
# error that the end-to-end tests compare byte for byte. Then the same
# suite under ThreadSanitizer, for the thread that writes the new file.
set -euo pipefail
source tests/need.sh
need cmake ninja-build g++ libgtest-dev libsimde-dev
cmake --workflow --preset asan
cmake --workflow --preset tsan
