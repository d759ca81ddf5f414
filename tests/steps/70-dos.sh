# The DOS build, PEREKOD.COM (clang, binutils), and the end-to-end cases run
# against it in one DOSBox session: the same exact bytes of standard output,
# the new file, the error line and the errorlevel.
set -euo pipefail
source tests/need.sh
t0=$SECONDS
need clang binutils dosbox dosfstools
t1=$SECONDS

cmake --preset dos >/dev/null
cmake --build --preset dos
# The test program itself is native: the ci build of the earlier step.
cmake --preset ci >/dev/null
cmake --build --preset ci --target e2e_tests
t2=$SECONDS

PEREKOD_DOS="$PWD/build/dos" build/ci/tests/e2e_tests
t3=$SECONDS

echo "dos step: PEREKOD.COM $(stat -c %s build/dos/PEREKOD.COM) bytes; install $((t1 - t0)) s, build $((t2 - t1)) s, DOSBox cases $((t3 - t2)) s"
