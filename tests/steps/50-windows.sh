# The Windows build, cross-compiled with mingw-w64, and the end-to-end cases
# run against its perekod.exe under wine: the same exact bytes of standard
# output, the new file, the error line and the status.
set -euo pipefail
source tests/need.sh
t0=$SECONDS
need g++-mingw-w64-x86-64 wine64
t1=$SECONDS

cmake --preset windows >/dev/null
cmake --build --preset windows
# The test program itself is native: the ci build of the earlier step.
cmake --preset ci >/dev/null
cmake --build --preset ci --target e2e_tests
t2=$SECONDS

wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
export WINEPREFIX="$PWD/build/wine-prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d"
# Wine keeps Windows names as Unix names in the locale's encoding: UTF-8.
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

# One server for the whole run, so that each case does not start its own.
mkdir -p "$WINEPREFIX"
"$server" -p
trap '"$server" -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
	"$wine" wineboot -i >build/wineboot.log 2>&1 || { cat build/wineboot.log; exit 1; }
fi
t3=$SECONDS

PEREKOD_CMD="$wine $PWD/build/windows/perekod.exe" build/ci/tests/e2e_tests
t4=$SECONDS

"$server" -k 2>/dev/null || true
trap - EXIT
echo "windows step: install $((t1 - t0)) s, build $((t2 - t1)) s, wine prefix $((t3 - t2)) s, wine cases $((t4 - t3)) s"
