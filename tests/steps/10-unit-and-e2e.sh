# The unit tests and the end-to-end tests, warnings as errors.
set -euo pipefail
cmake --workflow --preset ci
