# SPDX-License-Identifier: MIT
# Installing: `cmake --install` and the Debian package that cpack builds.
# lintian must find neither an error nor a warning in the package. The
# package goes into a throwaway root, not into this machine; its
# dependencies (found by dpkg-shlibdeps) are checked against this machine,
# its gzipped manual pages must be found by man in section 1 (English and
# Russian) and format without a warning, and its perekod must convert a file
# to the byte. Then the same for the ARM64 package, cross-built: lintian,
# its files and Depends, and, unpacked, its perekod converting the file
# under qemu-user.
set -euo pipefail
source tests/need.sh
need cmake ninja-build g++ libedit-dev pkg-config dpkg-dev groff-base man-db lintian \
	g++-aarch64-linux-gnu qemu-user
t0=$SECONDS

cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/release/perekod_*.deb
(cd build/release && cpack -G DEB >cpack.log 2>&1) || { cat build/release/cpack.log; exit 1; }
deb=$(echo build/release/perekod_*.deb)
t1=$SECONDS

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "60-package: $*" >&2; exit 1; }

# cmake --install: the program in bin/, the pages in the manual's trees.
cmake --install build/release --prefix "$tmp/inst" >/dev/null
for f in bin/perekod share/man/man1/perekod.1.gz share/man/ru/man1/perekod.1.gz \
	share/doc/perekod/copyright share/doc/perekod/changelog.gz; do
	[ -f "$tmp/inst/$f" ] || fail "cmake --install did not put $f"
done

# The package's files, and lintian on it: info tags are only hints; an
# error or a warning fails the step.
checkdeb() {  # checkdeb DEB
	local list
	list=$(dpkg-deb -c "$1")
	for f in ./usr/bin/perekod ./usr/share/man/man1/perekod.1.gz ./usr/share/man/ru/man1/perekod.1.gz \
		./usr/share/doc/perekod/copyright ./usr/share/doc/perekod/changelog.gz; do
		grep -q " $f\$" <<<"$list" || fail "$1 lacks $f"
	done
	lintian --fail-on error,warning "$1" >"$tmp/lintian.log" 2>&1 || { cat "$tmp/lintian.log"; fail "lintian: $1"; }
	if grep -E '^[EW]: ' "$tmp/lintian.log"; then fail "lintian: $1"; fi
}
checkdeb "$deb"

# Every dependency is met on this machine, at the version asked for; the C
# library is among them, so dpkg-shlibdeps did read the binary.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q '^libc6 \|, libc6 ' <<<"$depends" || fail "Depends lacks libc6: '$depends'"
IFS=',' read -ra deps <<<"$depends"
for d in "${deps[@]}"; do
	read -r pkg op ver <<<"$(tr -d '()' <<<"$d")"
	have=$(dpkg-query -W -f='${Version}' "$pkg" 2>/dev/null) || fail "dependency $pkg is not installed"
	[ -z "${op:-}" ] || dpkg --compare-versions "$have" "$op" "$ver" || fail "$pkg $have is not $op $ver"
done

# Installed into an empty root of its own.
root="$tmp/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends -i "$deb" >/dev/null 2>&1 || fail "dpkg -i into $root failed"
dpkg --root="$root" -s perekod | grep -q '^Status: install ok installed' || fail "not installed"

# man finds both pages, and they format without a warning.
export MANPATH="$root/usr/share/man"
[ "$(man -w perekod)" = "$root/usr/share/man/man1/perekod.1.gz" ] || fail "man -w: $(man -w perekod)"
[ "$(man -w -L ru perekod)" = "$root/usr/share/man/ru/man1/perekod.1.gz" ] || fail "man -w -L ru: $(man -w -L ru perekod)"
for page in "$root/usr/share/man/man1/perekod.1.gz" "$root/usr/share/man/ru/man1/perekod.1.gz"; do
	warn=$(zcat "$page" | groff -k -man -Tutf8 -ww -z 2>&1)
	[ -z "$warn" ] || fail "$page: $warn"
done

# The installed perekod converts a file; iconv gives the bytes to expect.
mkdir "$tmp/work"
printf 'Привет, мир!\r\nДа\nнет^ хвост\r\n' | iconv -f UTF-8 -t CP866 >"$tmp/work/in.txt"
printf 'Привет, мир!\r\nДа\r\nнет^' | iconv -f UTF-8 -t CP1251 >"$tmp/want"
status=0
(cd "$tmp/work" && printf 'in.txt\nout.txt\n' | "$root/usr/bin/perekod" >/dev/null) || status=$?
[ "$status" -eq 0 ] || fail "installed perekod ended with status $status"
cmp "$tmp/want" "$tmp/work/out.txt" || fail "installed perekod converted wrongly"
t2=$SECONDS

echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, Depends: $depends; lintian clean; installs into a throwaway root, man finds perekod(1) in English and Russian, the installed perekod converts a file"

# The ARM64 package: Depends read off the program against the ARM64 C
# library's package, which cmake/arm64-libs.sh fetches and takes apart.
bash cmake/arm64-libs.sh build/arm64-libs
cmake --preset arm64-release >/dev/null
cmake --build --preset arm64-release
rm -f build/arm64-release/perekod_*.deb
(cd build/arm64-release && cpack -G DEB >cpack.log 2>&1) || { cat build/arm64-release/cpack.log; exit 1; }
armdeb=build/arm64-release/perekod_1.0_arm64.deb
[ -f "$armdeb" ] || fail "cpack made no $armdeb: $(ls build/arm64-release/*.deb 2>&1)"
t3=$SECONDS
checkdeb "$armdeb"
[ "$(dpkg-deb -f "$armdeb" Architecture)" = arm64 ] || fail "$armdeb: Architecture $(dpkg-deb -f "$armdeb" Architecture)"
armdepends=$(dpkg-deb -f "$armdeb" Depends)
grep -q '^libc6 (>= [0-9.]*)$' <<<"$armdepends" || fail "$armdeb: Depends is '$armdepends', not the C library's"
[ "$(dpkg-deb -f "$armdeb" Recommends)" = "$(dpkg-deb -f "$deb" Recommends)" ] ||
	fail "$armdeb: Recommends '$(dpkg-deb -f "$armdeb" Recommends)', not the amd64 package's"
# Unpacked: the program is an ARM64 one, its pages format, and it converts
# the file under qemu-user as the amd64 one did.
dpkg-deb -x "$armdeb" "$tmp/arm64"
aarch64-linux-gnu-readelf -h "$tmp/arm64/usr/bin/perekod" | grep -q 'Machine: *AArch64' ||
	fail "$armdeb: usr/bin/perekod is not an ARM64 program"
for page in "$tmp/arm64/usr/share/man/man1/perekod.1.gz" "$tmp/arm64/usr/share/man/ru/man1/perekod.1.gz"; do
	cmp -s "$page" "$root/${page#"$tmp/arm64/"}" || fail "$page differs from the amd64 package's"
done
rm -f "$tmp/work/out.txt"
status=0
(cd "$tmp/work" && printf 'in.txt\nout.txt\n' |
	qemu-aarch64 -L /usr/aarch64-linux-gnu "$tmp/arm64/usr/bin/perekod" >/dev/null) || status=$?
[ "$status" -eq 0 ] || fail "the unpacked ARM64 perekod ended with status $status"
cmp "$tmp/want" "$tmp/work/out.txt" || fail "the unpacked ARM64 perekod converted wrongly"
t4=$SECONDS
echo "package: $(basename "$armdeb"), $(stat -c %s "$armdeb") bytes, Depends: $armdepends; lintian clean; unpacked, its perekod is an ARM64 program and converts a file under qemu-user"
echo "package step: build and cpack $((t1 - t0)) s, checks $((t2 - t1)) s; ARM64: build and cpack $((t3 - t2)) s, checks $((t4 - t3)) s"
