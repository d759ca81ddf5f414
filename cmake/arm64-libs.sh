#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# arm64-libs.sh DIR [PACKAGE...]: the ARM64 builds of Debian packages, taken
# apart under DIR/root, for what a cross build needs of an ARM64 machine and
# this one lacks: libraries the ARM64 program loads when it runs under
# qemu-user (libedit, the C library's converters) and Google Benchmark for
# bench/scanners. Nothing is installed: apt reads its lists of ARM64
# packages into DIR/apt, from this machine's sources, and fetches the
# packages named and what they depend on there (not the C library and the
# C++ runtime, which the cross compiler's own are). Of libc6, when named,
# only the converters go into DIR/root (usr/lib/aarch64-linux-gnu/gconv),
# which the cross compiler's C library lacks; the whole package, with its
# control files, is in DIR/libc6, for dpkg-shlibdeps to read the ARM64
# program's dependencies against. Does nothing when DIR already holds these
# packages. One at a time: steps that run side by side share DIR.
set -euo pipefail
dir=$1
shift
# What the arm64 preset's tests, its package and bench/scanners use.
[ $# -gt 0 ] || set -- libc6 libedit2 libbenchmark-dev
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
want="$*"
exec 9>"$dir/.lock"
flock 9
[ -f "$dir/root/.packages" ] && [ "$(cat "$dir/root/.packages")" = "$want" ] && exit 0

apt=(apt-get -q -o APT::Architecture=arm64 -o APT::Architectures::=arm64
	-o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache"
	-o Dir::State::status=/dev/null -o Debug::NoLocking=1)
cache=(apt-cache "${apt[@]:2}")
rm -rf "$dir/apt" "$dir/debs" "$dir/root" "$dir/libc6"
mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/debs" "$dir/root"
"${apt[@]}" update >"$dir/apt/update.log" 2>&1 || { cat "$dir/apt/update.log"; exit 1; }

# The packages and, a level at a time, what they depend on, less what the
# cross compiler brings.
cross=" libc6 libgcc-s1 libstdc++6 gcc-12-base "
todo=("$@")
declare -A seen=()
while [ ${#todo[@]} -gt 0 ]; do
	next=()
	for p in "${todo[@]}"; do
		[ -n "${seen[$p]:-}" ] && continue
		seen[$p]=1
		for d in $("${cache[@]}" -o APT::Cache::ShowOnlyFirstOr=true depends --no-recommends \
			--no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances "$p" 2>/dev/null |
			sed -n 's/^ *Depends: *\([^ <]*\).*/\1/p' | sed 's/:arm64$//'); do
			case "$cross" in *" $d "*) continue ;; esac
			next+=("$d")
		done
	done
	todo=("${next[@]+"${next[@]}"}")
done
(cd "$dir/debs" && "${apt[@]}" download "${!seen[@]}" >"$dir/apt/download.log" 2>&1) ||
	{ cat "$dir/apt/download.log"; exit 1; }
for deb in "$dir"/debs/*.deb; do
	case "$(basename "$deb")" in
	libc6_*)
		dpkg-deb -R "$deb" "$dir/libc6"
		mkdir -p "$dir/root/usr/lib/aarch64-linux-gnu"
		cp -a "$dir/libc6/usr/lib/aarch64-linux-gnu/gconv" "$dir/root/usr/lib/aarch64-linux-gnu/"
		;;
	*) dpkg-deb -x "$deb" "$dir/root" ;;
	esac
done
echo "$want" >"$dir/root/.packages"
echo "arm64-libs: $(cd "$dir/debs" && ls | tr '\n' ' ')in $dir/root"
