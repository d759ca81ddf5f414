# SPDX-License-Identifier: MIT
# The archives a Windows and a DOS user download: perekod-1.0-win64.zip and
# PEREKOD.ZIP, made by the `archive` target, unpacked as a user would, their
# texts checked for their code pages and CR LF, and the programs run from
# the unpacked files: the .exe under wine, the .COM under DOSBox, where one
# file of answers drives a batch of runs.
set -euo pipefail
source tests/need.sh
t0=$SECONDS
need g++-mingw-w64-x86-64 wine64 clang binutils dosbox unzip
t1=$SECONDS

# Build folders of this step's own, so that it runs beside the Windows and
# DOS steps, which build theirs.
cmake --preset windows -B build/archive-windows >/dev/null
cmake --build build/archive-windows --target archive
cmake --preset dos -B build/archive-dos >/dev/null
cmake --build build/archive-dos --target archive
t2=$SECONDS

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "$@" >&2; exit 1; }

# Exactly these members, in this order.
members() {
	[ "$(unzip -Z1 "$1" | tr '\n' ' ')" = "$2" ] || fail "$1 holds: $(unzip -Z1 "$1" | tr '\n' ' ')"
}
# A text in code page $3 with CR LF line ends, and nothing else: every line
# ends in CR LF, no CR stands alone, and read back in UTF-8 it is its source.
text() {
	local file=$1 src=$2 cp=$3
	[ -s "$file" ] || fail "$file is missing or empty"
	[ "$(tr -cd '\n' <"$file" | wc -c)" = "$(grep -c $'\r$' "$file")" ] || fail "$file has a line without CR LF"
	[ "$(tr -cd '\r' <"$file" | wc -c)" = "$(tr -cd '\n' <"$file" | wc -c)" ] || fail "$file has a lone CR"
	[ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$file does not end in CR LF"
	cmp -s <(iconv -f "$cp" -t UTF-8 "$file" | tr -d '\r') "$src" || fail "$file is not $src in $cp"
}

# Windows.
win=$tmp/win
mkdir "$win"
zip=build/archive-windows/perekod-1.0-win64.zip
members "$zip" "perekod.exe README.txt LICENSE.txt "
unzip -q "$zip" -d "$win"
text "$win/README.txt" cmake/win/README.txt CP1251
text "$win/LICENSE.txt" LICENSE ASCII
# The README is written for Windows: Explorer, cmd, batch use, what stays,
# the exit statuses, and no manual page. Each text is converted once and
# searched as a whole: with pipefail, a grep -q that stops reading at its
# match would fail the pipeline when the writer meets the closed pipe.
readme=$(iconv -f CP1251 -t UTF-8 "$win/README.txt")
for w in 'Проводник' 'cmd' 'Пакетная работа' 'Ё и ё' 'Коды завершения' 'perekod /?' 'chcp 866' \
	'echo ПИСЬМО.TXT> ОТВЕТЫ.TXT' 'Блокнот' 'UTF-8 с BOM' 'в текущей папке'; do
	grep -qF -- "$w" <<<"$readme" || fail "README.txt does not tell of: $w"
done
! grep -q 'man ' <<<"$readme" || fail "README.txt names a manual page"
# A name without a folder is the current folder's, which from cmd is not
# the program's.
! grep -qF 'с программой (в текущей папке)' <<<"$readme" ||
	fail "README.txt says a name without a folder is found beside the program"
echo "$zip: perekod.exe, README.txt (code page 1251, CR LF), LICENSE.txt (CR LF)"

server=/usr/lib/wine/wineserver
export WINEPREFIX="$PWD/build/wine-prefix-archive"
export WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY DISPLAY
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
	"$wine" wineboot -i >"$tmp/wineboot.log" 2>&1 || { cat "$tmp/wineboot.log"; exit 1; }
	"$server" -w
fi
trap '"$server" -k 2>/dev/null || true; rm -rf "$tmp"' EXIT
printf 'Да\r\nнет^' | iconv -f UTF-8 -t CP866 >"$win/in.txt"
(cd "$win" && printf 'in.txt\r\nout.txt\r\n' | "$wine" ./perekod.exe >/dev/null) || fail "perekod.exe: status $?"
cmp -s <(printf 'Да\r\nнет^' | iconv -f UTF-8 -t CP1251) "$win/out.txt" || fail "perekod.exe wrote: $(od -c "$win/out.txt")"
# A file of answers as Notepad saves it, UTF-8 with its mark, and as
# PowerShell 5's > writes it, UTF-16 with its own: Cyrillic names.
printf 'Да\r\nнет^' | iconv -f UTF-8 -t CP866 >"$win/письмо.txt"
printf '\xef\xbb\xbfписьмо.txt\r\nписьмо.win\r\n' >"$win/notepad.ans"
{ printf '\xff\xfe'; printf 'письмо.txt\r\nписьмо.utf16\r\n' | iconv -f UTF-8 -t UTF-16LE; } >"$win/ps.ans"
for a in notepad.ans:письмо.win ps.ans:письмо.utf16; do
	(cd "$win" && "$wine" ./perekod.exe <"${a%%:*}" >/dev/null) || fail "perekod.exe <${a%%:*}: status $?"
	cmp -s <(printf 'Да\r\nнет^' | iconv -f UTF-8 -t CP1251) "$win/${a#*:}" || fail "perekod.exe <${a%%:*} did not write ${a#*:}"
done
help=$(cd "$win" && "$wine" ./perekod.exe '/?' | iconv -f CP866 -t UTF-8) || fail "perekod.exe /?: status $?"
grep -qF 'README.txt' <<<"$help" || fail "perekod.exe /? does not name README.txt"
echo "the unpacked perekod.exe converted in.txt under wine, with names from Notepad's UTF-8 and PowerShell's UTF-16 too, and /? named README.txt"
t3=$SECONDS

# DOS.
dos=$tmp/dos
mkdir "$dos"
zip=build/archive-dos/PEREKOD.ZIP
members "$zip" "PEREKOD.COM PEREKOD.TXT LICENSE.TXT APPINFO/PEREKOD.LSM "
unzip -Z1 "$zip" | tr '/' '\n' | grep -vxE '[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?' &&
	fail "$zip has a name that is not 8.3 in capitals"
unzip -q "$zip" -d "$dos"
text "$dos/PEREKOD.TXT" cmake/dos/PEREKOD.TXT CP866
text "$dos/LICENSE.TXT" LICENSE ASCII
# The package description: Begin3, the fields FreeDOS reads, End.
lsm=$(tr -d '\r' <"$dos/APPINFO/PEREKOD.LSM")
[ "$(echo "$lsm" | head -1)" = Begin3 ] && [ "$(echo "$lsm" | tail -1)" = End ] || fail "PEREKOD.LSM is not Begin3 ... End"
for f in Title Version Entered-date Description Keywords Author Maintained-by Primary-site Platforms Copying-policy; do
	grep -qE "^$f: +[^ ]" <<<"$lsm" || fail "PEREKOD.LSM has no $f"
done
grep -qx 'Version: *1\.0' <<<"$lsm" || fail "PEREKOD.LSM has another version"
[ "$(tr -cd '\r' <"$dos/APPINFO/PEREKOD.LSM" | wc -c)" = "$(tr -cd '\n' <"$dos/APPINFO/PEREKOD.LSM" | wc -c)" ] ||
	fail "PEREKOD.LSM is not CR LF"
echo "$zip: 8.3 names, PEREKOD.TXT (code page 866, CR LF), LICENSE.TXT, APPINFO\\PEREKOD.LSM"

# The unpacked PEREKOD.COM in DOSBox. One file of answers through a whole
# batch file takes pair after pair; through PEREKOD alone, each run opens
# it anew and takes the first pair again.
for f in A B; do printf 'Да\r\nнет^' | iconv -f UTF-8 -t CP866 >"$dos/$f.TXT"; done
printf 'A.TXT\r\nA.WIN\r\nB.TXT\r\nB.WIN\r\n' >"$dos/ANS.TXT"
printf '@ECHO OFF\r\nC:\\PEREKOD.COM >NUL\r\nC:\\PEREKOD.COM >NUL\r\n' >"$dos/RUNS.BAT"
printf '%s\r\n' '@ECHO OFF' 'COMMAND /C RUNS.BAT <ANS.TXT' 'MD TWICE' 'COPY A.TXT TWICE >NUL' \
	'COPY B.TXT TWICE >NUL' 'COPY ANS.TXT TWICE >NUL' 'CD TWICE' 'C:\PEREKOD.COM <ANS.TXT >NUL' \
	'DEL A.WIN' 'C:\PEREKOD.COM <ANS.TXT >NUL' 'CD \' 'C:\PEREKOD.COM /? >HELP.OUT' \
	'C:\PEREKOD.COM <WILD.ANS >NUL' 'IF ERRORLEVEL 2 ECHO refused>WILD.OUT' >"$dos/CHECK.BAT"
# A wildcard in the new file's name: refused, nothing made.
printf 'A.TXT\r\n*.WIN\r\n' >"$dos/WILD.ANS"
tests/dos/dosbox.sh "$dos" CHECK.BAT || fail "DOSBox did not end"
want=$(printf 'Да\r\nнет^' | iconv -f UTF-8 -t CP1251)
for f in A.WIN B.WIN TWICE/A.WIN; do
	cmp -s <(printf '%s' "$want") "$dos/$f" || fail "$f is not the conversion: $(ls -R "$dos")"
done
[ ! -e "$dos/TWICE/B.WIN" ] || fail "PEREKOD < ANS.TXT run twice took the second pair"
grep -qF 'PEREKOD.TXT' <<<"$(iconv -f CP866 -t UTF-8 "$dos/HELP.OUT")" || fail "PEREKOD /? does not name PEREKOD.TXT"
[ "$(tr -d '\r' <"$dos/WILD.OUT" 2>/dev/null)" = refused ] && [ ! -e "$dos/*.WIN" ] ||
	fail "PEREKOD made a new file named *.WIN: $(ls "$dos")"
echo "the unpacked PEREKOD.COM in DOSBox: COMMAND /C RUNS.BAT < ANS.TXT converted A and B, PEREKOD < ANS.TXT twice converted A twice, /? named PEREKOD.TXT, *.WIN refused"
t4=$SECONDS

echo "archives step: install $((t1 - t0)) s, build $((t2 - t1)) s, Windows $((t3 - t2)) s, DOS $((t4 - t3)) s"
