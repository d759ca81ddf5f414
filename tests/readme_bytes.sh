#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's table of the bytes that stay and read as other characters in
# code page 1251, held to iconv's IBM866 and CP1251 maps: every byte that
# does not move (0xB0-0xDF, 0xF0-0xFF) is there once, with both of its
# characters. Prints each wrong or missing cell; fails if there is one.
set -u
cd "${1:-$(dirname "$0")/..}"
export LC_ALL=C.UTF-8
bad=0
# The table's rows: four cells of byte, 866, 1251 to a row.
cells=$(grep -E '^\| [0-9A-F]{2} \|' README.md | tr '|' '\n' | sed 's/^ *//; s/ *$//' | grep -v '^$')
seen=" "
while read -r byte && read -r c866 && read -r c1251; do
	seen+="$byte "
	for pair in "IBM866:$c866" "CP1251:$c1251"; do
		set="${pair%%:*}" got="${pair#*:}"
		want=$(printf "\\x$byte" | iconv -f "$set" -t UTF-8)
		[ "$want" = $'\u00a0' ] && want=NBSP
		[ "$got" = "$want" ] || { echo "README: byte $byte in $set is $want, not $got"; bad=1; }
	done
done <<<"$cells"
for b in $(seq 176 223) $(seq 240 255); do
	h=$(printf '%02X' "$b")
	[[ "$seen" == *" $h "* ]] || { echo "README: byte $h is not in the table"; bad=1; }
done
exit $bad
