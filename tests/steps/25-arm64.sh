# SPDX-License-Identifier: MIT
# The ARM64 build, cross-built with Debian's g++-aarch64-linux-gnu, and its
# tests (unit, scanner, pass, corpus, end-to-end, fault, terminal and line
# editor) run by ctest under qemu-user, as natively; the libraries an ARM64
# machine would lend them (libedit, the C library's converters) are taken
# from Debian's ARM64 packages by cmake/arm64-libs.sh, not installed. A test
# that cannot run under qemu-user is skipped, and its reason is printed here.
# Then the program itself, on a long text of every shape, under qemu-aarch64
# with the code it runs logged: it must write and echo the text byte for
# byte as the native build does, and run the NEON scanner to do it.
set -euo pipefail
source tests/need.sh
t0=$SECONDS
need cmake ninja-build g++ g++-aarch64-linux-gnu qemu-user googletest libgtest-dev libedit-dev pkg-config \
	dpkg-dev locales
bash cmake/arm64-libs.sh build/arm64-libs
t1=$SECONDS

cmake --preset arm64 >/dev/null
cmake --build --preset arm64
fail() { echo "25-arm64: $*" >&2; exit 1; }
aarch64-linux-gnu-readelf -h build/arm64/perekod | grep -q 'Machine: *AArch64' ||
	fail "build/arm64/perekod is not an ARM64 program"
# The native program, to compare with: the ci build of the first step,
# left alone where it is there, since other steps use it side by side.
[ -f build/ci/build.ninja ] || cmake --preset ci >/dev/null
[ -x build/ci/perekod ] || cmake --build --preset ci --target perekod >/dev/null
t2=$SECONDS

ctest --preset arm64 -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
# Each test skipped, with the reason it gave.
log=build/arm64/Testing/Temporary/LastTest.log
skipped=$(awk '/: Skipped$/ { grab = 1; why = ""; next }
	/^\[  SKIPPED \]/ && grab { print "  " $4 ": " why; grab = 0; next }
	grab { why = why (why == "" ? "" : " ") $0 }' "$log" | sort -u)
if [ -n "$skipped" ]; then
	echo "skipped under qemu-user, and why:"
	echo "$skipped"
else
	echo "no test skipped under qemu-user"
fi
t3=$SECONDS

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Some 200 KB of each shape: Russian prose in CR LF, LF and CR lines, LF
# lines of 1 to 5 characters, random bytes (no Ctrl-Z or ^), box drawing in
# CR LF lines; then the end mark. A fixed seed: the same text on every run.
words=$(printf 'Съешь же ещё этих мягких французских булок, да выпей чаю. ' | iconv -f UTF-8 -t CP866)
LC_ALL=C awk -v words="$words" 'BEGIN {
	srand(866)
	n = length(words)
	split("\r\n,\n,\r,\n,,\r\n", ends, ",")
	for (kind = 1; kind <= 6; kind++)
		for (size = 0; size < 200000;) {
			if (kind == 5) {
				b = int(rand() * 256)
				if (b == 26 || b == 94)
					b++
				printf "%c", b
				size++
				continue
			}
			len = kind == 4 ? 1 + int(rand() * 5) : 1 + int(rand() * 90)
			at = int(rand() * n)
			line = ""
			for (k = 0; k < len; k++)
				line = line (kind == 6 ? sprintf("%c", 176 + (at + k) % 48) : substr(words, (at + k) % n + 1, 1))
			printf "%s%s", line, ends[kind]
			size += len + length(ends[kind])
		}
	printf "^ tail\r\n"
}' >"$work/shapes.txt"
printf 'shapes.txt\narm64.out\n' >"$work/arm64.ans"
printf 'shapes.txt\nnative.out\n' >"$work/native.ans"
(cd "$work" && qemu-aarch64 -L /usr/aarch64-linux-gnu -d in_asm -D "$work/code.log" \
	"$OLDPWD/build/arm64/perekod" <arm64.ans >arm64.echo) || fail "the ARM64 perekod failed on the text of every shape"
(cd "$work" && "$OLDPWD/build/ci/perekod" <native.ans >native.echo)
cmp "$work/arm64.out" "$work/native.out" || fail "the ARM64 perekod wrote another file than the native build"
cmp "$work/arm64.echo" "$work/native.echo" || fail "the ARM64 perekod echoed otherwise than the native build"
# qemu logs each piece of code it translates under the name of its
# function: the NEON scanner's, with its table lookups, must be among them.
neon=$(awk '/^IN: / { fn = $2 } fn ~ /block_scan.*4neon/ && / tbl / { n++ } END { print n + 0 }' "$work/code.log")
[ "$neon" -gt 0 ] || fail "the ARM64 perekod did not run the NEON scanner (no tbl of block_scan<neon> in $work/code.log)"
t4=$SECONDS
echo "a text of every shape, $(stat -c %s "$work/shapes.txt") bytes: the ARM64 perekod under qemu-aarch64 wrote and echoed it as the native build, through the NEON scanner ($neon table lookups of it translated)"
echo "arm64 step: packages $((t1 - t0)) s, build $((t2 - t1)) s, ctest $((t3 - t2)) s, the program on every shape $((t4 - t3)) s"
