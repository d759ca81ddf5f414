# SPDX-License-Identifier: MIT
# The Windows build, cross-compiled with mingw-w64, and the end-to-end cases
# run against its perekod.exe under wine: the same exact bytes of standard
# output, the new file, the error line and the status. Then what only
# Windows has, as a Windows user meets it: device names, \\?\ names, NUL as
# standard output, and sessions on wine's console read back from the
# screen (typed names in any script, Ctrl-C, a console of its own).
set -euo pipefail
source tests/need.sh
t0=$SECONDS
need g++-mingw-w64-x86-64 wine64
t1=$SECONDS

cmake --preset windows >/dev/null
cmake --build --preset windows
cmake --build --preset windows --target wincon winscan winhook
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
unset WAYLAND_DISPLAY

# The prefix is made once and left to settle: a console started while the
# services of its first boot are still coming up waits about ten seconds.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
	"$wine" wineboot -i >build/wineboot.log 2>&1 || { cat build/wineboot.log; exit 1; }
	"$server" -w
fi
# A console of its own is a window: a display of our own, for the whole run,
# since wine's desktop starts once, with the display of its first process.
need xvfb
scr=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$scr/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$scr"' EXIT
for _ in $(seq 100); do [ -s "$scr/display" ] && break; sleep 0.1; done
[ -s "$scr/display" ] || { echo "Xvfb gave no display"; exit 1; }
export DISPLAY=":$(cat "$scr/display")"
rm "$scr/display"
# One server for the whole run, so that each case does not start its own.
"$server" -p
trap '"$server" -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$scr"' EXIT
t3=$SECONDS

PEREKOD_CMD="$wine $PWD/build/windows/perekod.exe" build/ci/tests/e2e_tests
t4=$SECONDS

exe="$PWD/build/windows/perekod.exe"
wincon="$PWD/build/windows/wincon.exe"
winscan="$PWD/build/windows/winscan.exe"
native="$PWD/build/ci/perekod"
fail() { echo "$@" >&2; exit 1; }

# The AVX2 scanner on Windows, whose stack GCC does not keep aligned to 32
# bytes: no aligned vector move is left in it (the assembler writes them
# unaligned), and under wine every scanner this processor runs holds to the
# plain rules on every shape, offset and room, against an unreadable page.
obj=$(find build/windows -name 'scan_avx2.cpp.obj')
[ -n "$obj" ] || fail "the Windows build has no AVX2 scanner"
moves=$(x86_64-w64-mingw32-objdump -d "$obj" | grep -E 'vmov(dqa|aps|apd)' || true)
[ -z "$moves" ] || fail "aligned vector moves in the Windows AVX2 scanner: $moves"
held=$("$wine" "$winscan" | tr -d '\r') || fail "$held"
echo "$held"
if grep -qw avx2 /proc/cpuinfo; then
	grep -q '^avx2: ' <<<"$held" || fail "this processor has AVX2, and the Windows build did not run its scanner"
fi
# And the whole program through it: a long text of every shape, converted
# and echoed byte for byte as the native build does it.
long=$(mktemp -d)
"$wine" "$winscan" text "$long/shapes.txt"
printf 'shapes.txt\r\nwin.out\r\n' >"$long/win.ans"
printf 'shapes.txt\nnative.out\n' >"$long/native.ans"
(cd "$long" && "$wine" "$exe" <win.ans >win.echo) || fail "perekod.exe failed on the text of every shape"
(cd "$long" && "$native" <native.ans >native.echo)
cmp "$long/win.out" "$long/native.out" || fail "perekod.exe wrote another file than the native build"
cmp "$long/win.echo" "$long/native.echo" || fail "perekod.exe echoed otherwise than the native build"
echo "a text of every shape, $(stat -c %s "$long/shapes.txt") bytes: perekod.exe wrote and echoed it as the native build"
rm -rf "$long"
need tmux
sock="perekod-win-$$-0"
trap '"$server" -k 2>/dev/null || true; tmux -L "$sock" kill-server 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$scr"' EXIT
text=$(printf 'Да\r\nнет^' | iconv -t CP866)
want1251=$(printf 'Да\r\nнет^' | iconv -t CP1251)

# Piped answers, as the e2e cases: "cd DIR; answers | perekod" and the
# status, standard error and new file checked.
piped() {
	local answers=$1 status=$2 err=$3 new=$4 bytes=$5 got=0
	(cd "$scr" && printf '%b' "$answers" | "$wine" "$exe" >/dev/null 2>"$scr/err") || got=$?
	[ "$got" = "$status" ] || fail "answers '$answers': status $got, not $status"
	[ "$(cat "$scr/err")" = "$(printf '%s\r' "$err")" ] || [ -z "$err" -a ! -s "$scr/err" ] ||
		fail "answers '$answers': standard error was: $(cat "$scr/err")"
	if [ "$bytes" = - ]; then
		[ ! -e "$scr/$new" ] || fail "answers '$answers': $new was written"
	else
		cmp -s <(printf '%s' "$bytes") "$scr/$new" || fail "answers '$answers': $new is wrong"
	fi
	rm -f "$scr/$new" "$scr/err"
}

# A new file that the system takes for a device is refused unless it is
# named as one: the text would vanish with status 0.
printf '%s' "$text" >"$scr/in.txt"
piped 'in.txt\nnul.txt\n' 2 'nul.txt: Is a device, not a file' nul.txt -
piped 'in.txt\nNUL\n' 0 '' NUL -
piped 'in.txt\n\\\\.\\NUL\n' 0 '' NUL -
echo "a new file that is a device: nul.txt refused with status 2, NUL and \\\\.\\NUL written to"

# Files of answers made by Windows' own tools: Notepad's UTF-8 with its byte
# order mark, PowerShell's UTF-16 with its own. The names reach the file
# system as the letters written, and a report to a file is in code page 866
# as any other. (esc turns bytes into printf's \x form, for piped.)
esc() { od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/ /\\x/g; s/^/\\x/'; }
utf16() { printf '\xff\xfe'; printf '%s' "$1" | iconv -t UTF-16LE; }
printf '%s' "$text" >"$scr/вход.txt"
piped '\xef\xbb\xbfin.txt\r\nbom.win\r\n' 0 '' bom.win "$want1251"
piped '\xef\xbb\xbfвход.txt\r\nвыход.win\r\n' 0 '' выход.win "$want1251"
piped "$(utf16 $'вход.txt\r\nвыход.win\r\n' | esc)" 0 '' выход.win "$want1251"
piped "$(utf16 $'вход.txt\nвыход.win' | esc)" 0 '' выход.win "$want1251"
piped "$(utf16 $'нет.txt\r\nвыход.win\r\n' | esc)" 1 "$(printf 'нет.txt' | iconv -t CP866): No such file or directory" выход.win -
piped "$(utf16 $'\x1a' | esc)" 1 "$(printf 'Имя файла не введено' | iconv -t CP866)" выход.win -
# Without a mark the names are code page 866, as DOS wrote them.
piped "$(printf 'вход.txt\r\nвыход.win\r\n' | iconv -t CP866 | esc)" 0 '' выход.win "$want1251"
# What lies past the answers is left as it is: the next run of a batch
# reads its own answers there, in code page 866.
{ utf16 $'вход.txt\r\nпервый.win\r\n'; printf 'вход.txt\r\nвторой.win\r\n' | iconv -t CP866; } >"$scr/batch.ans"
(cd "$scr" && { "$wine" "$exe" && "$wine" "$exe"; } <batch.ans >/dev/null 2>"$scr/err") ||
	fail "two runs on one file of answers, the first pair in UTF-16: $(cat "$scr/err")"
for f in первый.win второй.win; do
	cmp -s <(printf '%s' "$want1251") "$scr/$f" || fail "two runs on one file of answers: $f is wrong"
done
rm -f "$scr/err" "$scr/batch.ans" "$scr/первый.win" "$scr/второй.win" "$scr/вход.txt"
echo "answers after Notepad's UTF-8 mark and in PowerShell's UTF-16: Cyrillic names converted, reported in code page 866, the next run's answers left as they were; without a mark, code page 866"

# A pipe as the new file is opened once, by the open that writes to it:
# a look at its name before would be a connection of its own, and take the
# one the other program serves.
got=0
(cd "$scr" && printf 'in.txt\n\\\\.\\pipe\\perekod-%s\n' $$ |
	"$wine" "$wincon" pipe "perekod-$$" piped.out "$exe" >"$scr/log" 2>"$scr/err") || got=$?
[ "$got" = 0 ] && [ "$(tail -1 "$scr/log")" = "$(printf 'connections 1, status 0x0\r')" ] ||
	fail "a pipe as the new file: $(tail -1 "$scr/log") $(cat "$scr/err")"
cmp -s <(printf '%s' "$want1251") "$scr/piped.out" || fail "the pipe was sent: $(od -c "$scr/piped.out")"
rm -f "$scr/log" "$scr/err" "$scr/piped.out"
echo "a pipe of another program's as the new file: one connection, which took the text, status 0"

# A new file another program holds open with no sharing cannot be opened:
# the reason is that, not that it were a folder.
got=0
(cd "$scr" && printf 'in.txt\nlocked.txt\n' | "$wine" "$wincon" lock locked.txt "$exe" >/dev/null 2>"$scr/err") || got=$?
[ "$got" = 2 ] || fail "a locked new file: status $got, not 2"
[ "$(cat "$scr/err")" = "$(printf 'locked.txt: Permission denied\r')" ] || fail "a locked new file: standard error was: $(cat "$scr/err")"
rm -f "$scr/err" "$scr/locked.txt"
echo "a new file held open by another program: Permission denied, status 2"

# The new file is written aside, into a file of its own in its folder, and
# put in place of the old one whole once the last byte is written. Each
# case runs in a folder of its own, and the folder holds exactly the files
# named afterwards: nothing is left beside the new file, whatever the end.
# The text is some 200 KB, so that a write fails part-way.
printf 'Да\r\nнет\r\n%.0s' {1..20000} | iconv -t CP866 >"$scr/aside.txt"
printf '^' >>"$scr/aside.txt"
aside1251=$(mktemp)
iconv -f CP866 -t CP1251 "$scr/aside.txt" >"$aside1251"
# aside CASE ANSWERS STATUS ERR FILES...: runs the program in the folder
# $at with ANSWERS piped in and standard error to err (not kept, and not a
# file of the folder); ERR is a pattern for the whole of it, FILES what
# the folder holds afterwards. $pre is run before the program, in the same
# subshell ("ulimit -f 64").
aside() {
	local what=$1 answers=$2 status=$3 err=$4 got=0
	shift 4
	(cd "$at" && eval "${pre:-:}" && printf '%b' "$answers" | "$wine" "$exe" >/dev/null 2>"$scr/err") || got=$?
	[ "$got" = "$status" ] || fail "$what: status $got, not $status: $(cat "$scr/err")"
	[[ "$(cat "$scr/err")" == $err ]] || fail "$what: standard error was: $(cat "$scr/err")"
	[ "$(ls -A "$at" | sort | tr '\n' ' ')" = "$* " ] || fail "$what: the folder holds $(ls -A "$at" | tr '\n' ' ')"
}
at=
fresh() { [ -z "$at" ] || rm -rf "$at"; at=$(mktemp -d); cp "$scr/aside.txt" "$at/in.txt"; }
oldtext=$'the old file\r\n'
holds() { cmp -s <(printf '%s' "$2") "$1"; }

fresh
head -c 100000 /dev/zero | tr '\0' x >"$at/out.txt"
aside "an existing new file" 'in.txt\nout.txt\n' 0 '' in.txt out.txt
cmp -s "$aside1251" "$at/out.txt" || fail "an existing new file: out.txt is not the conversion"
# A write that fails part-way (the file size limit, past 64 KiB): the old
# file stays whole, and a new name is never made. (Wine's reason for a
# write past the limit is not Windows' "disk full", and varies; the status
# and the name are what is held.)
printf '%s' "$oldtext" >"$at/out.txt"
pre="trap '' XFSZ; ulimit -f 64" aside "a write failing part-way" 'in.txt\nout.txt\n' 3 'out.txt: *' in.txt out.txt
holds "$at/out.txt" "$oldtext" || fail "a write failing part-way: out.txt is not the old file"
pre="trap '' XFSZ; ulimit -f 64" aside "a write failing part-way, no old file" 'in.txt\nnew.txt\n' 3 'new.txt: *' in.txt out.txt
echo "the new file written aside: replaced whole with status 0; a write failing part-way left the old file, status 3; nothing left beside it"

# A read-only new file is not replaced, whoever runs the program (root may
# write it on the host).
fresh
printf '%s' "$oldtext" >"$at/out.txt"
chmod 444 "$at/out.txt"
aside "a read-only new file" 'in.txt\nout.txt\n' 2 $'out.txt: Permission denied\r' in.txt out.txt
holds "$at/out.txt" "$oldtext" || fail "a read-only new file: out.txt was changed"
chmod 644 "$at/out.txt"
# The old file's attributes stay, as the hidden one here.
(cd "$at" && "$wine" cmd /c attrib +h out.txt)
aside "a hidden new file" 'in.txt\nout.txt\n' 0 '' in.txt out.txt
cmp -s "$aside1251" "$at/out.txt" || fail "a hidden new file: out.txt is not the conversion"
(cd "$at" && "$wine" cmd /c attrib out.txt) | grep -q '^A *H ' || fail "a hidden new file is no longer hidden"
echo "a read-only new file refused, Permission denied, status 2; a hidden one replaced and still hidden"

# A symbolic link stays a link, and the file it leads to is replaced, in its
# own folder. A file of two links is written in place: each name is the
# file the user means.
fresh
mkdir "$at/sub"
printf '%s' "$oldtext" >"$at/sub/real.txt"
ln -s sub/real.txt "$at/link.txt"
aside "a symbolic link" 'in.txt\nlink.txt\n' 0 '' in.txt link.txt sub
[ -L "$at/link.txt" ] || fail "the symbolic link is no longer one"
cmp -s "$aside1251" "$at/sub/real.txt" || fail "the file the link leads to is not the conversion"
[ "$(ls -A "$at/sub")" = real.txt ] || fail "a symbolic link: the folder of its file holds $(ls -A "$at/sub")"
printf '%s' "$oldtext" >"$at/one.txt"
ln "$at/one.txt" "$at/two.txt"
aside "a file of two links" 'in.txt\ntwo.txt\n' 0 '' in.txt link.txt one.txt sub two.txt
cmp -s "$aside1251" "$at/one.txt" || fail "a file of two links: one.txt is not the conversion"
[ "$at/one.txt" -ef "$at/two.txt" ] || fail "a file of two links: the links were parted"
# A device's own name is written as it is: nothing is made beside it.
for dev in NUL '\\\\.\\NUL'; do
	aside "$dev" "in.txt\n$dev\n" 0 '' in.txt link.txt one.txt sub two.txt
done
echo "a symbolic link kept, its file replaced; a file of two links and NUL written in place"

# Killed while it waits for the rest of its text (fed through a pipe): the
# old file stays, and no file is left beside it. A move that fails (another
# program holds the old file open with no sharing) leaves it too, status 3.
fresh
printf '%s' "$oldtext" >"$at/out.txt"
for act in kill 'lock out.txt'; do
	got=0
	(cd "$at" && printf '\\\\.\\pipe\\perekod-%s-%s\nout.txt\n' $$ ${act%% *} |
		"$wine" "$wincon" feed perekod-$$-${act%% *} "$scr/aside.txt" $act "$exe" >/dev/null 2>"$scr/err") || got=$?
	want=$([ "$act" = kill ] && echo 137 || echo 3)
	[ "$got" = "$want" ] || fail "$act part-way: status $got, not $want: $(cat "$scr/err")"
	[ "$act" = kill ] || [ "$(cat "$scr/err")" = $'out.txt: Permission denied\r' ] ||
		fail "a move that fails: standard error was: $(cat "$scr/err")"
	holds "$at/out.txt" "$oldtext" || fail "$act part-way: out.txt is not the old file"
	[ "$(ls -A "$at")" = "$(printf 'in.txt\nout.txt')" ] || fail "$act part-way: the folder holds $(ls -A "$at" | tr '\n' ' ')"
done
echo "killed part-way, and a move refused by another program's open: the old file stayed, nothing beside it"

# Standard output or standard error sent into the new file, or standard
# output into the input: refused, as the same file. The null device may
# take every role.
samein=$(printf 'Исходный файл совпадает с выводом программы' | iconv -t CP866)
sameout=$(printf 'Файл для записи совпадает с выводом программы' | iconv -t CP866)
# roles WHAT WHERE ANSWERS STATUS ERR: WHERE is what the program's standard
# output and error go into: out.txt, >>; out.txt, 2>>; in.txt, >>; NUL.
roles() {
	local what=$1 where=$2 answers=$3 status=$4 err=$5 got=0
	(
		cd "$at"
		case $where in
		out) printf '%b' "$answers" | "$wine" "$exe" >>out.txt 2>err ;;
		err) printf '%b' "$answers" | "$wine" "$exe" >/dev/null 2>>out.txt ;;
		in) printf '%b' "$answers" | "$wine" "$exe" >>in.txt 2>err ;;
		null) printf '%b' "$answers" | "$wine" "$exe" >/dev/null 2>/dev/null ;;
		esac
	) || got=$?
	[ "$got" = "$status" ] || fail "$what: status $got, not $status: $(cat "$at/err" 2>/dev/null)"
	[ -z "$err" ] || [ "$(cat "$at/err")" = "$err"$'\r' ] || fail "$what: standard error was: $(cat "$at/err")"
	rm -f "$at/err"
}
fresh
printf '%s' "$oldtext" >"$at/out.txt"
roles "standard output as the new file" out 'in.txt\nout.txt\n' 2 "out.txt: $sameout"
holds <(head -c ${#oldtext} "$at/out.txt") "$oldtext" || fail "standard output as the new file: its old text is gone"
printf '%s' "$oldtext" >"$at/out.txt"
roles "standard error as the new file" err 'in.txt\nout.txt\n' 2 ""
holds "$at/out.txt" "${oldtext}out.txt: $sameout"$'\r\n' || fail "standard error as the new file: out.txt holds $(cat "$at/out.txt")"
roles "standard output as the input" in 'in.txt\nnew.txt\n' 1 "in.txt: $samein"
cmp -s "$scr/aside.txt" <(head -c "$(stat -c %s "$scr/aside.txt")" "$at/in.txt") || fail "standard output as the input: its text changed"
[ ! -e "$at/new.txt" ] || fail "standard output as the input: new.txt was made"
roles "the null device in every role" null 'NUL\nNUL\n' 0 ""
[ "$(ls -A "$at")" = "$(printf 'in.txt\nout.txt')" ] || fail "the roles: the folder holds $(ls -A "$at" | tr '\n' ' ')"
echo "standard output or error as the new file refused, status 2; standard output as the input, status 1; NUL in every role"

# The null device is told as such as standard output, however it was
# opened, so that no echo is made for it; a file named as the new file is
# written whatever device it is (NUL, and a serial port, are devices).
kind() { "$wine" "$winscan" look "$@" 2>&1 >/dev/null | tr -d '\r'; }
[ "$("$wine" "$winscan" look 2>&1 >/dev/null | tr -d '\r')" = null ] || fail "standard output on /dev/null is not told as the null device"
told=$(cd "$scr" && "$wine" cmd /c "$(winepath -w "$winscan") look >NUL" 2>&1 | tr -d '\r')
[ "$told" = null ] || fail "standard output on NUL is told as $told"
[ "$(kind NUL)" = chardev ] || fail "NUL as the new file is told as $(kind NUL)"
# (A machine with no first serial port has no COM1 to open.)
case "$(kind COM1)" in chardev | "not looked at") ;; *) fail "COM1 is told as $(kind COM1)" ;; esac
echo "the null device told as standard output, from /dev/null and from NUL; NUL and COM1 as new files written"

# Two runs that write one new file at once, each from a text of its own,
# while it is read again and again: it holds the old file or one whole
# conversion at every read, and one whole conversion at the end.
fresh
printf 'Привет, мир!\r\n%.0s' {1..100000} | iconv -t CP866 >"$at/a.txt"
printf 'Да, ель\r\n%.0s' {1..100000} | iconv -t CP866 >"$at/b.txt"
iconv -f CP866 -t CP1251 "$at/a.txt" >"$scr/a.win"
iconv -f CP866 -t CP1251 "$at/b.txt" >"$scr/b.win"
printf '%s' "$oldtext" >"$at/out.txt"
(cd "$at" && printf 'a.txt\nout.txt\n' | "$wine" "$exe" >/dev/null) &
pa=$!
(cd "$at" && printf 'b.txt\nout.txt\n' | "$wine" "$exe" >/dev/null) &
pb=$!
reads=0
while kill -0 $pa 2>/dev/null || kill -0 $pb 2>/dev/null; do
	cp "$at/out.txt" "$scr/read"
	reads=$((reads + 1))
	cmp -s "$scr/read" "$scr/a.win" || cmp -s "$scr/read" "$scr/b.win" || holds "$scr/read" "$oldtext" ||
		fail "runs at once: read $reads of out.txt, $(stat -c %s "$scr/read") bytes, is no whole file"
done
wait $pa || fail "runs at once: the first failed"
wait $pb || fail "runs at once: the second failed"
cmp -s "$at/out.txt" "$scr/a.win" || cmp -s "$at/out.txt" "$scr/b.win" || fail "runs at once: out.txt is no whole conversion"
[ "$(ls -A "$at" | tr '\n' ' ')" = "a.txt b.txt in.txt out.txt " ] || fail "runs at once: the folder holds $(ls -A "$at" | tr '\n' ' ')"
echo "two runs at once onto one new file: one whole conversion; each of $reads reads saw a whole file"
rm -rf "$at" "$aside1251" "$scr/aside.txt" "$scr/err" "$scr/read" "$scr/a.win" "$scr/b.win"

# A name with the \\?\ prefix may be longer than MAX_PATH; one without it
# may not.
deep="$scr/$(printf 'd%.0s' {1..90})/$(printf 'e%.0s' {1..90})/$(printf 'f%.0s' {1..90})"
mkdir -p "$deep"
printf '%s' "$text" >"$deep/in.txt"
long="Z:${deep//\//\\}\\in.txt"
[ ${#long} -gt 260 ] || fail "the long name is only ${#long} characters"
piped "\\\\\\\\?\\\\${long//\\/\\\\}\nout.txt\n" 0 '' out.txt "$want1251"
piped "${long//\\/\\\\}\nout.txt\n" 1 "$long: File name too long" out.txt -
echo "a \\\\?\\ name of $((${#long} + 4)) characters converted; without the prefix, too long"

# NUL as standard output, and a file: a long text converted whole either
# way. (The times of the runs are shown, and held to nothing: a timing in a
# test can fail by chance.)
printf 'Да\r\nнет\r\n%.0s' {1..10000} | iconv -t CP866 >"$scr/part.txt"
for _ in $(seq 500); do cat "$scr/part.txt"; done >"$scr/big.txt"
printf '^' >>"$scr/big.txt"
printf 'big.txt\r\nbig.out\r\n' >"$scr/big.ans"
# The time of the run alone, without wine's own start-up.
sink() {
	local t
	t=$(cd "$scr" && "$wine" "$wincon" time big.ans "$1" "$exe") || fail "standard output $1: $t"
	cmp -s <(iconv -f CP866 -t CP1251 "$scr/big.txt") "$scr/big.out" ||
		fail "big.out is wrong with standard output $1"
	rm "$scr/big.out"
	echo "${t%$'\r'}"
}
tfile=$(sink echo.out)
tnul=$(sink NUL)
echo "standard output NUL and a file: a text of $(($(stat -c %s "$scr/big.txt") / 1000000)) MB" \
	"converted whole, in $tnul s and $tfile s"
rm -f "$scr"/big.* "$scr/part.txt" "$scr/echo.out"

# Sessions on wine's console in a terminal, read back from the screen in
# tmux. Started by wine from a shell, the program is alone on a console
# that wine made for it, as Explorer does, but that console is the
# terminal, which stays when the program ends; under wincon it shares the
# console, as when started from a command prompt.
# Each wait is for what it names, up to five minutes: on a loaded machine of
# two processors, wine has been seen to take over a minute to show anything.
screen() { tmux -L "$sock" capture-pane -p | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
waitfor() {
	for _ in $(seq 3000); do
		screen | grep -qF -- "$1" && return 0
		sleep 0.1
	done
	echo "the console never showed: $1"; screen; exit 1
}
# Wine's console takes the terminal out of line mode a moment after it
# shows the first text; keys typed before would be the terminal's to echo.
rawtty() {
	local tty
	tty=$(tmux -L "$sock" display -p '#{pane_tty}')
	for _ in $(seq 3000); do
		stty -F "$tty" -a | grep -q -- -icanon && return 0
		sleep 0.1
	done
	fail "wine's console never took the terminal out of line mode"
}
# Starts $1 on the console, then types each further argument at the next
# question.
# Each session has a tmux server of its own.
n=0
session() {
	tmux -L "$sock" kill-server 2>/dev/null || true
	n=$((n + 1))
	sock="perekod-win-$$-$n"
	tmux -L "$sock" new-session -d -x 100 -y 30 -c "$scr" "$1; echo status=\$?; sleep 600"
	shift
	local ask='Введите имя файла:'
	for a in "$@"; do
		waitfor "$ask"
		rawtty
		tmux -L "$sock" send-keys -l -- "$a"
		tmux -L "$sock" send-keys Enter
		ask='Введите имя нового файла для записи'
	done
}
head="---------Программа для перекодировки---------
---------------русского текста---------
---------------из DOS в Windows---------

Перед запуском программы рекомендуется добавить в конец обрабатываемого текста символ ^ .

Введите имя файла:
"
credit="нет^                            Перекодировку выполнила программа perekod
                                        из DOS (866) в Windows (1251)"
pages="input code page 437, output code page 437"
anykey="Нажмите любую клавишу, чтобы закрыть окно"

# The program sets the console to code page 866, so that the Cyrillic
# shows. Alone on wine's console in a terminal, whose window is never
# shown, it asks for no key: the terminal keeps the screen.
printf 'Да\r\nнет^' | iconv -t CP866 >"$scr/L.TXT"
session "$wine $exe" L.TXT L.WIN
waitfor 'status='
want="$head
L.TXT
Введите имя нового файла для записи

L.WIN
Да
$credit
status=0"
[ "$(screen)" = "$want" ] || { echo "the console showed:"; screen; exit 1; }
echo "the console showed the session in Cyrillic; alone on wine's console in a terminal, the program asked for no key and ended with status 0"

# With standard output sent to a file (and the answers from a pipe), the
# reports on the console's standard error are still in code page 866, and
# shown as Cyrillic.
tmux -L "$sock" kill-server 2>/dev/null || true
n=$((n + 1))
sock="perekod-win-$$-$n"
tmux -L "$sock" new-session -d -x 100 -y 30 -c "$scr" \
	"printf 'L.TXT\\nL.TXT\\n' | $wine $exe >log.txt; echo status=\$?; sleep 600"
waitfor 'status='
shown=$(screen)
grep -qxF 'L.TXT: Файл для записи совпадает с исходным' <<<"$shown" && [ "$(tail -1 <<<"$shown")" = status=2 ] ||
	{ echo "the console showed:"; screen; exit 1; }
rm "$scr/log.txt"
echo "standard output to a file: the report on the console read in Cyrillic, status 2"


# A name typed on the console, in a report to a redirected standard error:
# code page 866, as everything else there, '?' for what it lacks.
session "$wine $exe 2>err.txt" нет-é.txt out.txt
waitfor 'status='
[ "$(screen | tail -1)" = status=1 ] || { echo "the console showed:"; screen; exit 1; }
cmp -s <(printf 'нет-?.txt: No such file or directory\r\n' | iconv -t CP866) "$scr/err.txt" ||
	{ od -c "$scr/err.txt"; fail "standard error is not in code page 866"; }
rm "$scr/err.txt"
echo "typed нет-é.txt reported to a redirected standard error in code page 866, as нет-?.txt"

# Alone on its console but with standard error redirected, it is run from
# a script: no key is asked for.
session "$wine $exe 2>err.txt" L.TXT L.WIN
waitfor 'status='
[ "$(screen | tail -3)" = "$credit
status=0" ] || { echo "the console showed:"; screen; exit 1; }
[ ! -s "$scr/err.txt" ] || fail "standard error was: $(cat "$scr/err.txt")"
rm "$scr/err.txt" "$scr/L.WIN"
echo "alone on its console with standard error redirected: no key asked for, status 0"

# A console of its own, made for the program as Explorer makes one: wine
# makes it as a window, on the display of the run. wincon is the user at that
# window: it types the answers, reads the screen, presses a key.
got=$(cd "$scr" && "$wine" "$wincon" own 'L.TXT|L.WIN|' "$anykey" "$exe" | tr -d '\r') ||
	{ echo "$got"; fail "the run on a console of its own failed"; }
want="                                        из DOS (866) в Windows (1251)
$anykey
waiting for a key
status 0x0"
[ "$(echo "$got" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' | tail -4)" = "$want" ] || { echo "the console showed:"; echo "$got"; exit 1; }
cmp -s <(printf '%s' "$want1251") "$scr/L.WIN" || fail "L.WIN is not the conversion of L.TXT"
echo "a console of its own (CREATE_NEW_CONSOLE): the credit, then \"$anykey\"; one key ended the program with status 0"

# At that prompt Ctrl-C is a key like any other: the run's status stands.
# So it is from the moment the prompt is on the screen: hook.dll presses
# Ctrl-C as the prompt's text is written, and holds the program until the
# console's handlers have done with it.
for moment in "" ctrl-c-at-prompt; do
	got=$(cd "$scr" && WINCON_KEY=ctrl-c WINCON_HOOK=$moment "$wine" "$wincon" own 'L.TXT|L.WIN|' "$anykey" "$exe" |
		tr -d '\r') || { echo "$got"; fail "the run on a console of its own failed"; }
	# Without the hook the program waits for the key wincon presses; with
	# it, the Ctrl-C that the hook pressed is the key, and the program may
	# or may not have ended by the time wincon looks.
	[ "$(echo "$got" | tail -1)" = "status 0x0" ] && { [ -n "$moment" ] || echo "$got" | grep -qx 'waiting for a key'; } ||
		{ echo "the console showed:"; echo "$got"; exit 1; }
	cmp -s <(printf '%s' "$want1251") "$scr/L.WIN" || fail "L.WIN is not the conversion of L.TXT"
	rm "$scr/L.WIN"
done
echo "Ctrl-C at the key prompt, and the moment the prompt was written: the wait ended, and the run's status 0 stood"

# Every letter the console can type reaches the file system: names read
# as UTF-16, not through the console's code page 866.
# The names as the console echoes them may be given after the names.
typed() {
	local in=$1 out=$2 shownin=${3:-$1} shownout=${4:-$2}
	printf '%s' "$text" >"$scr/$in"
	session "$wine $wincon share $exe" "$in" "$out"
	waitfor 'status='
	want="before: $pages
$head
$shownin
Введите имя нового файла для записи

$shownout
Да
$credit
status 0x0
after: $pages
status=0"
	[ "$(screen)" = "$want" ] || { echo "the console showed:"; screen; exit 1; }
	cmp -s <(printf '%s' "$want1251") "$scr/$out" || fail "$out is not the conversion of $in"
	rm "$scr/$in" "$scr/$out"
}
typed café.txt résumé.out
typed інший.txt інший.win
typed 日本.txt 日本.win
# Past the 16-bit range, a surrogate pair in UTF-16: wine's console echoes
# each half as a letter it cannot show.
typed 𝄞.txt 𝄞.win ��.txt ��.win
echo "typed on a shared console: café.txt → résumé.out, інший.txt → інший.win, 日本.txt → 日本.win and 𝄞.txt → 𝄞.win converted, status 0, no key asked for"

# A typed name in a report reads as it was typed.
# refused FIRST SECOND REPORT STATUS: the two answers typed on the shared
# console; the console then shows the dialogue, REPORT and the status.
refused() {
	session "$wine $wincon share $exe" "$1" "$2"
	waitfor 'status='
	want="before: $pages
$head
$1
Введите имя нового файла для записи

$2
$3
status 0x$4
after: $pages
status=0"
	[ "$(screen)" = "$want" ] || { echo "the console showed:"; screen; exit 1; }
}
refused немає.і out.txt "немає.і: No such file or directory" 1
echo "typed on the console: немає.і reported as typed, status 1"

# On the console, a device reached through a file name would show the text
# there (con.out) or drop it (nul.txt).
for dev in nul.txt con.out; do
	refused in.txt "$dev" "$dev: Is a device, not a file" 2
	[ ! -e "$scr/$dev" ] || fail "$dev was written"
done
echo "typed on the console: nul.txt and con.out as the new file refused with status 2, nothing written"

# As the input, con.txt would read the keyboard in place of a file, and
# nul.txt an empty text: refused as the new file is, with status 1.
for dev in con.txt nul.txt; do
	refused "$dev" out.txt "$dev: Is a device, not a file" 1
	[ ! -e "$scr/out.txt" ] || fail "out.txt was written"
done
echo "typed on the console: con.txt and nul.txt as the input refused with status 1, nothing written"

# Text typed into the console as the input reaches the new file whatever
# the console's input code page (437 here): read as UTF-16, as the answers
# are, and Ctrl-Z then Enter ends it as in a file.
for dev in CON CONIN\$; do
	session "$wine $wincon share $exe" "$dev" out.txt
	waitfor 'out.txt'
	tmux -L "$sock" send-keys -l -- 'Привет'
	tmux -L "$sock" send-keys Enter
	tmux -L "$sock" send-keys -l -- 'Да^'
	tmux -L "$sock" send-keys Enter
	waitfor 'status='
	[ "$(screen | grep '^status 0x')" = "status 0x0" ] || { echo "the console showed:"; screen; exit 1; }
	cmp -s <(printf 'Привет\r\nДа^' | iconv -t CP1251) "$scr/out.txt" ||
		{ od -c "$scr/out.txt"; fail "the text typed into $dev was lost"; }
	rm "$scr/out.txt"
done
# Ctrl-Z then Enter, as a console of its own is typed at (in tmux the
# terminal would take Ctrl-Z for itself).
got=$(cd "$scr" && "$wine" "$wincon" own "CON|out.txt|Пока|"$'\x1a'"|" "$anykey" "$exe" | tr -d '\r') ||
	{ echo "$got"; fail "the run on a console of its own failed"; }
[ "$(echo "$got" | tail -1)" = "status 0x0" ] || { echo "the console showed:"; echo "$got"; exit 1; }
cmp -s <(printf 'Пока\r\n' | iconv -t CP1251) "$scr/out.txt" ||
	{ od -c "$scr/out.txt"; fail "the text typed into CON up to Ctrl-Z was not converted"; }
rm "$scr/out.txt"
echo "typed into CON and CONIN\$ at input code page 437: the Cyrillic converted, to ^ and to Ctrl-Z"

# The console's text that cannot be handed on in code page 866 (hook.dll
# makes WideCharToMultiByte fail) is a failed read, not the end of the
# text.
got=$(cd "$scr" && WINCON_HOOK=convert-fails "$wine" "$wincon" own "CON|out.txt|Пока|" "$anykey" "$exe" | tr -d '\r') ||
	{ echo "$got"; fail "the run on a console of its own failed"; }
echo "$got" | grep -qx 'CON: Input/output error' && [ "$(echo "$got" | tail -1)" = "status 0x3" ] ||
	{ echo "the console showed:"; echo "$got"; exit 1; }
rm -f "$scr/out.txt"
echo "the console's text not converted to code page 866: CON: Input/output error, status 3"

# The console's two sides in the wrong roles: its input as the new file
# takes no text, and its screen as the input gives none. Each is refused
# at the open, nothing echoed, nothing made.
printf '%s' "$text" >"$scr/in.txt"
refused in.txt 'CONIN$' 'CONIN$: Permission denied' 2
refused 'CONOUT$' out.txt 'CONOUT$: Permission denied' 1
[ ! -e "$scr/out.txt" ] || fail "out.txt was made with CONOUT\$ as the input"
echo "typed on the console: CONIN\$ as the new file refused with status 2, CONOUT\$ as the input with status 1, nothing made"

# Ctrl-Z then Enter at the first question on a console of its own is the
# end of the input: no name.
got=$(cd "$scr" && "$wine" "$wincon" own $'\x1a'"|" "$anykey" "$exe" | tr -d '\r') ||
	{ echo "$got"; fail "the run on a console of its own failed"; }
echo "$got" | grep -qx 'Имя файла не введено' && [ "$(echo "$got" | tail -1)" = "status 0x1" ] ||
	{ echo "the console showed:"; echo "$got"; exit 1; }
echo "Ctrl-Z at the first question on a console of its own: Имя файла не введено, status 1"

# Ctrl-C at the first question: the console's code pages are the ones from
# before, and the program ends as Windows ends it on Ctrl-C.
session "$wine $wincon share $exe"
waitfor 'Введите имя файла:'
rawtty
tmux -L "$sock" send-keys C-c
waitfor 'status='
want="before: $pages
$head
status 0xC000013A
after: $pages
status=0"
[ "$(screen)" = "$want" ] || { echo "the console showed:"; screen; exit 1; }
echo "Ctrl-C at the first question: status 0xC000013A, code pages as before ($pages)"
t5=$SECONDS

echo "windows step: install $((t1 - t0)) s, build $((t2 - t1)) s, wine prefix $((t3 - t2)) s, wine cases $((t4 - t3)) s, console $((t5 - t4)) s"
