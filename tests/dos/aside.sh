#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tests/dos/aside.sh BUILD: how PEREKOD.COM (in folder BUILD, with ERRTO.COM
# and FAULT.COM) replaces a new file, in DOSBox, on disk images made here
# with mtools, genisoimage and dosfstools:
# - one floppy image on two drives, A: and B:, whose full names differ: a
#   text of each size is refused as the same file either way, and left as
#   it was, byte for byte, with no file of the program's left beside it;
# - the same, with a Ctrl-C or a critical error at one of the probe's
#   writes (FAULT.COM);
# - an existing file on a CD-ROM as the new file: its write is refused;
# - an existing hidden file replaced whole by the conversion, still hidden;
# - a floppy that fills up part-way: the old new file stays as it was, and
#   nothing is left beside it;
# - a root folder with no room for a second file: the file is written in
#   place;
# - a small image on two drives, where DOSBox hides the probe's change: each
#   text refused and whole, or replaced whole by its conversion.
# PEREKOD_KEEP=1 keeps the sessions' folders, for a look at what a case left.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
# Three sessions, each with its own drive A: (see dosbox.sh): DOSBox 0.74
# keeps one block of a FAT for all the images it has mounted, so that one
# written on could be written on with another's FAT. The first has one
# image on A: and B: and a CD-ROM, the second a floppy to fill, the third
# a floppy whose root folder is full.
ws=$(mktemp -d)
fs=$(mktemp -d)
rs=$(mktemp -d)
[ -n "${PEREKOD_KEEP:-}" ] || trap 'rm -rf "$ws" "$fs" "$rs"' EXIT
for d in "$ws" "$fs" "$rs"; do
	cp "$build/PEREKOD.COM" "$build/ERRTO.COM" "$build/FAULT.COM" "$d/"
	mkdir "$d/R"
done
u2d() { iconv -f UTF-8 -t CP866; }
samefile=$(printf 'Файл для записи совпадает с исходным' | u2d)

# A text of n bytes in code page 866, with CR LF line ends and no ^.
text() {
	python3 -c "import sys
s = 'Съешь же этих мягких булок, да выпей чаю.\r\n'.encode('cp866')
sys.stdout.buffer.write((s * ($1 // len(s) + 1))[:$1])"
}

# The cases of a session: a name, FAULT's mode (or none), the two answers,
# the standard error wanted and the status.
cases=()
add() { cases+=("$1|$2|$3|$4|$5|$6"); }
# Runs the cases in a session with folder $1 as C:, after the lines $2.
session() {
	local bat="@ECHO OFF"$'\n'"$2"$'\n' c name mode in out err st run l
	for c in "${cases[@]}"; do
		IFS='|' read -r name mode in out err st <<<"$c"
		printf '%s\r\n%s\r\n' "$in" "$out" >"$1/R/$name.ANS"
		run='C:\PEREKOD.COM'
		[ -n "$mode" ] && run="C:\\FAULT.COM $mode $run"
		bat+="C:\\ERRTO.COM C:\\R\\$name.ERR $run <C:\\R\\$name.ANS >C:\\R\\$name.OUT"$'\n'
		# IF ERRORLEVEL n holds for n and above.
		for l in 9 8 7 6 5 4 3 2 1; do
			bat+="IF ERRORLEVEL $l GOTO ${name}_$l"$'\n'
		done
		bat+="ECHO 0>C:\\R\\$name.ST"$'\n'"GOTO $name"$'\n'
		for l in 1 2 3 4 5 6 7 8 9; do
			bat+=":${name}_$l"$'\n'"ECHO $l>C:\\R\\$name.ST"$'\n'"GOTO $name"$'\n'
		done
		bat+=":$name"$'\n'
	done
	bat+='ECHO done>C:\R\DONE'$'\n'
	printf '%s' "$bat" | sed 's/$/\r/' >"$1/ASIDE.BAT"
	PEREKOD_DOSBOX_SECONDS=60 "$here/dosbox.sh" "$1" ASIDE.BAT || { echo "DOSBox did not end"; exit 1; }
	[ -f "$1/R/DONE" ] || { echo "the batch did not run to its end:"; cat "$1/DOSBOX.LOG"; exit 1; }
}
fails=0
bad() { echo "$1"; fails=$((fails + 1)); }
# Each case's standard error and status, in folder $1.
outcomes() {
	local c name mode in out err st want got gst
	for c in "${cases[@]}"; do
		IFS='|' read -r name mode in out err st <<<"$c"
		want=$err
		[ -n "$want" ] && want+=$'\r\n'
		got=$(cat "$1/R/$name.ERR"; echo .)
		[ "${got%.}" = "$want" ] ||
			bad "$name: standard error $(printf '%s' "${got%.}" | iconv -f CP866 -t UTF-8 | od -c | head -3)"
		gst=$(tr -d '\r\n ' <"$1/R/$name.ST")
		[ "$gst" = "$st" ] || bad "$name: status $gst, not $st"
	done
}
# Whether file $2 on image $1 holds the bytes of host file $3.
holds() {
	mcopy -n -i "$1" "::$2" "$1.got"
	cmp -s "$3" "$1.got" || bad "$2 is not as it should be: $(cmp "$3" "$1.got" 2>&1 | head -1)"
}
# The names on image $1, on one line.
names() { mdir -a -b -i "$1" :: | tr -d ' ' | sort | tr '\n' ' '; }

sizes="8 511 513 2048 8192 20001"
mkfs.fat -C "$ws/A.IMG" 1440 >/dev/null
for f in $sizes; do
	text "$f" >"$ws/S$f.TXT"
	mcopy -i "$ws/A.IMG" "$ws/S$f.TXT" ::
done
for f in C2 E1 E2 K1; do
	text 600 >"$ws/$f.TXT"
	mcopy -i "$ws/A.IMG" "$ws/$f.TXT" ::
done
printf 'Привет, мир!\r\nСъешь же этих булок^' | u2d >"$ws/IN.TXT"
text 3000 >"$ws/OLD.TXT"
mcopy -i "$ws/A.IMG" "$ws/OLD.TXT" ::
mattrib -i "$ws/A.IMG" +h ::OLD.TXT
mkdir "$ws/iso"
text 100 >"$ws/iso/E.TXT"
genisoimage -quiet -o "$ws/CD.ISO" "$ws/iso"
for f in $sizes; do
	add "S$f" "" "A:\\S$f.TXT" "B:\\S$f.TXT" "B:\\S$f.TXT: $samefile" 2
	add "T$f" "" "B:\\S$f.TXT" "A:\\S$f.TXT" "A:\\S$f.TXT: $samefile" 2
done
# The probe writes the new file's first byte twice: changed, then back.
# A Ctrl-C before the second is held over until the byte is back; a drive
# not ready fails the first with its own error, or the second, which is
# tried again.
add C2 c2 'A:\C2.TXT' 'B:\C2.TXT' 'B:\C2.TXT: Interrupted' 2
add E1 e1 'A:\E1.TXT' 'B:\E1.TXT' 'B:\E1.TXT: Drive not ready' 2
add E2 e2 'A:\E2.TXT' 'B:\E2.TXT' "B:\\E2.TXT: $samefile" 2
# A commit that fails after its write went: the byte goes back all the same.
add K1 k1 'A:\K1.TXT' 'B:\K1.TXT' 'B:\K1.TXT: Drive not ready' 2
add CD "" 'C:\IN.TXT' 'E:\E.TXT' 'E:\E.TXT: Access denied' 2
add HIDDEN "" 'C:\IN.TXT' 'A:\OLD.TXT' '' 0
session "$ws" "IMGMOUNT B \"$ws/A.IMG\" -t floppy
IMGMOUNT E \"$ws/CD.ISO\" -t iso"
outcomes "$ws"
runs=${#cases[@]}
# Every text on the image as it was, and only the files put there.
for f in $sizes; do
	holds "$ws/A.IMG" "S$f.TXT" "$ws/S$f.TXT"
done
for f in C2 E1 E2 K1; do
	holds "$ws/A.IMG" "$f.TXT" "$ws/$f.TXT"
done
want=$(for f in $sizes; do echo "::/S$f.TXT"; done; printf '::/%s.TXT\n' C2 E1 E2 K1 OLD)
want=$(echo "$want" | sort | tr '\n' ' ')
[ "$(names "$ws/A.IMG")" = "$want" ] || bad "the image holds: $(names "$ws/A.IMG")"
fsck.fat -n "$ws/A.IMG" >"$ws/fsck.txt" 2>&1 || bad "the image is damaged: $(cat "$ws/fsck.txt")"
# The hidden file replaced whole by the conversion, and hidden still.
iconv -f CP866 -t CP1251 "$ws/IN.TXT" >"$ws/IN.WIN"
holds "$ws/A.IMG" OLD.TXT "$ws/IN.WIN"
mattrib -i "$ws/A.IMG" ::OLD.TXT | sed 's/::.*//' | grep -q H ||
	bad "OLD.TXT is no longer hidden: $(mattrib -i "$ws/A.IMG" ::OLD.TXT)"

# A floppy of 160 KiB with a file on it, and a text longer than the room
# left, written over that file and as a new one: the old file as it was,
# nothing beside it, no new file, the room given back.
mkfs.fat -C "$fs/A.IMG" 160 >/dev/null
text 700 >"$fs/OLD.TXT"
mcopy -i "$fs/A.IMG" "$fs/OLD.TXT" ::
text 200000 >"$fs/BIG.TXT"
free=$(mdir -i "$fs/A.IMG" :: | grep 'bytes free')
cases=()
add FULL "" 'C:\BIG.TXT' 'A:\OLD.TXT' 'A:\OLD.TXT: Disk full' 3
add FULLNEW "" 'C:\BIG.TXT' 'A:\NEW.TXT' 'A:\NEW.TXT: Disk full' 3
session "$fs" ""
outcomes "$fs"
holds "$fs/A.IMG" OLD.TXT "$fs/OLD.TXT"
[ "$(names "$fs/A.IMG")" = "::/OLD.TXT " ] || bad "the full floppy holds: $(names "$fs/A.IMG")"
[ "$(mdir -i "$fs/A.IMG" :: | grep 'bytes free')" = "$free" ] || bad "the full floppy's room was not given back"
runs=$((runs + ${#cases[@]}))

# The steps of putting the new file in place, failed by FAULT.COM: a delete
# of the old file that fails leaves it as it was, and nothing beside it; a
# rename that fails after it leaves the text under the name aside. A fresh
# floppy for them.
rm "$fs/A.IMG"
mkfs.fat -C "$fs/A.IMG" 160 >/dev/null
for f in D R; do
	text 500 >"$fs/$f.TXT"
	mcopy -i "$fs/A.IMG" "$fs/$f.TXT" ::
done
cp "$ws/IN.TXT" "$ws/IN.WIN" "$fs/"
rm "$fs"/R/*
cases=()
add DEL d1 'C:\IN.TXT' 'A:\D.TXT' 'A:\D.TXT: Access denied' 3
add REN r1 'C:\IN.TXT' 'A:\R.TXT' 'A:\R.TXT: Access denied' 3
session "$fs" ""
outcomes "$fs"
holds "$fs/A.IMG" D.TXT "$fs/D.TXT"
tmp=$(mdir -a -b -i "$fs/A.IMG" :: | tr -d ' ' | grep -x '::/PEREK[0-9A-F][0-9A-F][0-9A-F].TMP' || true)
if [ "$(echo "$tmp" | wc -w)" = 1 ]; then
	holds "$fs/A.IMG" "${tmp#::/}" "$fs/IN.WIN"
	[ "$(names "$fs/A.IMG")" = "::/D.TXT $tmp " ] || bad "the floppy holds: $(names "$fs/A.IMG")"
else
	bad "no one file aside holds the text whose rename failed: $(names "$fs/A.IMG")"
fi
fsck.fat -n "$fs/A.IMG" >"$fs/fsck.txt" 2>&1 || bad "the full floppy is damaged: $(cat "$fs/fsck.txt")"
runs=$((runs + ${#cases[@]}))

# A root folder of 16 names, all taken: no file can stand aside, and the
# new file is written in place.
mkfs.fat -C "$rs/A.IMG" -r 16 160 >/dev/null
for f in $(seq -w 1 15); do
	text 50 | mcopy -i "$rs/A.IMG" - "::F$f.TXT"
done
text 3000 >"$rs/OLD.TXT"
mcopy -i "$rs/A.IMG" "$rs/OLD.TXT" ::
cp "$ws/IN.TXT" "$ws/IN.WIN" "$rs/"
before=$(names "$rs/A.IMG")
cases=()
add ROOTFULL "" 'C:\IN.TXT' 'A:\OLD.TXT' '' 0
session "$rs" ""
outcomes "$rs"
holds "$rs/A.IMG" OLD.TXT "$rs/IN.WIN"
[ "$(names "$rs/A.IMG")" = "$before" ] || bad "the full root folder holds: $(names "$rs/A.IMG")"
fsck.fat -n "$rs/A.IMG" >"$rs/fsck.txt" 2>&1 || bad "the full root folder's floppy is damaged: $(cat "$rs/fsck.txt")"
runs=$((runs + ${#cases[@]}))

# One small floppy image on A: and B:, whose data sits in the block of its
# FAT that DOSBox keeps for each drive: a change through one drive may not
# show through the other. Each text is then either refused, and left as it
# was, or replaced whole by its conversion; never half converted, never
# with its first byte changed.
ss=$(mktemp -d)
[ -n "${PEREKOD_KEEP:-}" ] || trap 'rm -rf "$ws" "$fs" "$rs" "$ss"' EXIT
cp "$build/PEREKOD.COM" "$build/ERRTO.COM" "$ss/"
mkdir "$ss/R"
mkfs.fat -C "$ss/A.IMG" 160 >/dev/null
cases=()
for f in $sizes; do
	cp "$ws/S$f.TXT" "$ss/"
	mcopy -i "$ss/A.IMG" "$ss/S$f.TXT" ::
	add "S$f" "" "A:\\S$f.TXT" "B:\\S$f.TXT" "" ""
done
session "$ss" "IMGMOUNT B \"$ss/A.IMG\" -t floppy"
for f in $sizes; do
	mcopy -n -i "$ss/A.IMG" "::S$f.TXT" "$ss/got.txt"
	st=$(tr -d '\r\n ' <"$ss/R/S$f.ST")
	if [ "$st" = 2 ] && [ "$(grep -c . "$ss/R/S$f.ERR")" = 1 ] && cmp -s "$ss/S$f.TXT" "$ss/got.txt"; then
		:
	elif [ "$st" = 0 ] && [ ! -s "$ss/R/S$f.ERR" ] && cmp -s <(iconv -f CP866 -t CP1251 "$ss/S$f.TXT") "$ss/got.txt"; then
		:
	else
		bad "S$f.TXT on the small image: status $st, $(cmp "$ss/S$f.TXT" "$ss/got.txt" 2>&1 | head -1)"
	fi
done
[ "$(names "$ss/A.IMG")" = "$(for f in $sizes; do echo "::/S$f.TXT"; done | sort | tr '\n' ' ')" ] ||
	bad "the small image holds: $(names "$ss/A.IMG")"
# (No fsck.fat here: DOSBox 0.74 gives a file it writes that ends at a
# cluster's end, 2048 or 8192 bytes, one cluster more.)
runs=$((runs + ${#cases[@]}))
[ "$fails" -eq 0 ] || exit 1
echo "the new file written aside: $runs runs on one image on two drives, a CD-ROM, full floppies and a small image on two drives, as expected"
