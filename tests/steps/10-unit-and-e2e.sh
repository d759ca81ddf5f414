# SPDX-License-Identifier: MIT
# The unit tests and the end-to-end tests, warnings as errors. The build
# edits answers typed at a terminal through libedit, which the terminal
# step tests.
set -euo pipefail
source tests/need.sh
need cmake ninja-build g++ libgtest-dev libedit-dev pkg-config locales bindfs
cmake --workflow --preset ci
