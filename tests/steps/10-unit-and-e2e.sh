# The unit tests and the end-to-end tests, warnings as errors. The build
# edits answers typed at a terminal through libedit, which the terminal
# step tests.
set -euo pipefail
source tests/need.sh
need libedit-dev pkg-config
cmake --workflow --preset ci
