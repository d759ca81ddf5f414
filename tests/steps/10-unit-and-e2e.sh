# The unit tests and the end-to-end tests, warnings as errors.
set -euo pipefail
source tests/need.sh
need cmake ninja-build g++ libgtest-dev
cmake --workflow --preset ci
