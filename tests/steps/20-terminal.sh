# SPDX-License-Identifier: MIT
# The dialogue as a person sees it at a UTF-8 terminal: perekod runs inside
# tmux, the two names are typed with send-keys and the screen is read back
# with capture-pane. The screen must read as Russian; the new file must hold
# the exact code page 1251 bytes. Then answers are edited and completed in
# the line editor as a person would, with the arrows, Tab, Up and Ctrl-D.
# Uses the ci build of the step before, which has the line editor.
set -euo pipefail
source tests/need.sh
need tmux

bin=$PWD/build/ci/perekod
[ -x "$bin" ] || { echo "no $bin: the ci build comes first"; exit 1; }
grep -q '^PEREKOD_LINE_EDITING:BOOL=ON' build/ci/CMakeCache.txt ||
	{ echo "the ci build has no line editing: libedit-dev and pkg-config come first"; exit 1; }

# A UTF-8 terminal; perekod itself reads none of this.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
work=$(mktemp -d)
# Each session has a tmux server of its own, on a socket named after it: a
# server that is still going away after its last session ended cannot meet
# the next session on the same socket.
sock=
tm() { tmux -u -S "$sock" -f /dev/null "$@"; }
stopall() {
	for sock in "$work"/*.sock; do
		[ -S "$sock" ] && tm kill-server 2>/dev/null || true
	done
}
trap 'stopall; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Waits up to 10 s for the command "$@" to succeed.
within() {
	for _ in $(seq 100); do
		"$@" && return 0
		sleep 0.1
	done
	return 1
}

# The whole pane, as text (a tab is the blanks it moved over): no trailing
# blanks, no blank lines at the end, without tmux's note on the ended pane.
screen() {
	tm capture-pane -p -S - -t "$1" | grep -v '^Pane is dead' |
		sed 's/[[:space:]]*$//' | sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}'
}
shows() { screen "$1" | grep -qF -- "$2"; }
# The screen's last line is $2: the answer typed so far, at a question.
last() { [ "$(screen "$1" | tail -1)" = "$2" ]; }
# The line editor has the terminal: it reads keys one by one, unechoed.
editing() { stty -F "$(tm display-message -p -t "$1" '#{pane_tty}')" -a | grep -qw -- -icanon; }
# tmux may report the pane dead before it has reaped the program and learned
# its status, so a shell around perekod writes the status down itself.
ended() { [ -s "$work/$1/status" ]; }

# begin NAME [SHELL-TEXT]: starts perekod in $work/NAME, on a tmux server
# of its own, and waits until the first question is on the screen and the
# line editor has the terminal. A shell around it runs SHELL-TEXT first
# (variables to set, a command), and writes the status to $work/NAME/status.
begin() {
	local s=$1 dir=$work/$1 before=${2:-}
	sock=$work/$s.sock
	tm new-session -d -s "$s" -x 100 -y 40 -c "$dir" \
		"$before '$bin'; echo \$? >'$dir/status.new' && mv '$dir/status.new' '$dir/status'" \; \
		set-option -g remain-on-exit on
	within shows "$s" 'Введите имя файла:' || fail "$s: no first question"
	within editing "$s" || fail "$s: no line editor at the first question"
}

# dialogue NAME ANSWER1 ANSWER2 STATUS: runs perekod in $work/NAME, types the
# answers once each question is on the screen, waits for the end and checks
# the exit status and the screen against $work/NAME.screen.
dialogue() {
	local s=$1 dir=$work/$1
	begin "$s"
	tm send-keys -t "$s" -l "$2"
	tm send-keys -t "$s" Enter
	within shows "$s" 'Введите имя нового файла для записи' || fail "$s: no second question"
	within editing "$s" || fail "$s: no line editor at the second question"
	tm send-keys -t "$s" -l "$3"
	tm send-keys -t "$s" Enter
	within ended "$s" || fail "$s: perekod did not end"
	local st
	st=$(cat "$dir/status")
	[ "$st" = "$4" ] || fail "$s: exit status $st, not $4"
	screen "$s" >"$dir/got.screen"
	diff -u "$work/$s.screen" "$dir/got.screen" || fail "$s: the screen differs"
	tm kill-session -t "$s"
	echo "ok: $s"
}

# A letter in code page 866 with DOS line ends, and a tail after the ^.
letter='Добрый день!
В чащах юга жил бы цитрус? Да, но фальшивый экземпляр!
СЪЕШЬ ЖЕ ЭТИХ БУЛОК^ хвост'
for s in completed missing same; do
	mkdir "$work/$s"
	printf '%s\n' "$letter" | sed 's/$/\r/' | iconv -f UTF-8 -t CP866 >"$work/$s/вход.txt"
done

head='---------Программа для перекодировки---------
---------------русского текста---------
---------------из DOS в Windows---------

Перед запуском программы рекомендуется добавить в конец обрабатываемого текста символ ^ .

Введите имя файла:
'

cat >"$work/completed.screen" <<END
${head}
вход.txt
Введите имя нового файла для записи

выход.txt
Добрый день!
В чащах юга жил бы цитрус? Да, но фальшивый экземпляр!
СЪЕШЬ ЖЕ ЭТИХ БУЛОК^                            Перекодировку выполнила программа perekod
                                        из DOS (866) в Windows (1251)
END
dialogue completed 'вход.txt' 'выход.txt' 0
# The Cyrillic name typed in UTF-8 named the new file; the oracle is iconv.
printf '%s' "${letter%% хвост}" | sed 's/$/\r/' | head -c -1 | iconv -f UTF-8 -t CP1251 >"$work/want.1251"
cmp "$work/want.1251" "$work/completed/выход.txt" || fail "completed: выход.txt is not the code page 1251 text"

# The typed name comes back readable in the report, as typed.
cat >"$work/missing.screen" <<END
${head}
нет.txt
Введите имя нового файла для записи

выход.txt
нет.txt: No such file or directory
END
dialogue missing 'нет.txt' 'выход.txt' 1
[ ! -e "$work/missing/выход.txt" ] || fail "missing: выход.txt was created"

# The typed name as typed, the program's own text shown from code page 866.
cat >"$work/same.screen" <<END
${head}
вход.txt
Введите имя нового файла для записи

вход.txt
вход.txt: Файл для записи совпадает с исходным
END
dialogue same 'вход.txt' 'вход.txt' 2
printf '%s\n' "$letter" | sed 's/$/\r/' | iconv -f UTF-8 -t CP866 | cmp - "$work/same/вход.txt" ||
	fail "same: вход.txt was changed"

# The editor reads the next key quoted (after Ctrl-V): it has turned the
# terminal's signals off, so that Ctrl-Z or Ctrl-C is a key.
quoting() { stty -F "$(tm display-message -p -t "$1" '#{pane_tty}')" -a | grep -qw -- -isig; }

# Answers edited and completed as in a shell. keys SESSION KEY...: types
# each KEY: "=text" as text, any other word as the tmux key of that name.
# After Ctrl-V the next key waits until the editor reads it quoted.
keys() {
	local s=$1 k
	shift
	for k in "$@"; do
		if [ "${k:0:1}" = "=" ]; then
			tm send-keys -t "$s" -l "${k:1}"
		else
			tm send-keys -t "$s" "$k"
		fi
		if [ "$k" = C-v ]; then
			within quoting "$s" || fail "$s: Ctrl-V does not quote the next key"
		fi
	done
}

# edited NAME STATUS FIRST-KEYS... [-- SECOND-KEYS...]: runs perekod in
# $work/NAME and types the keys at each question once the line editor has
# the terminal; without a second group the program must end at the first.
edited() {
	local s=$1 dir=$work/$1 want=$2 first=() second=() two=
	shift 2
	while [ $# -gt 0 ] && [ "$1" != -- ]; do first+=("$1"); shift; done
	[ $# -gt 0 ] && { shift; two=1; second=("$@"); }
	begin "$s"
	keys "$s" "${first[@]}"
	if [ -n "$two" ]; then
		within shows "$s" 'Введите имя нового файла для записи' || fail "$s: no second question"
		within editing "$s" || fail "$s: no line editor at the second question"
		keys "$s" "${second[@]}"
	fi
	within ended "$s" || fail "$s: perekod did not end"
	local st
	st=$(cat "$dir/status")
	[ "$st" = "$want" ] || { screen "$s"; fail "$s: exit status $st, not $want"; }
	screen "$s" >"$dir/got.screen"
	tm kill-session -t "$s"
}

# The converted letter, for the new files below.
converted() { cmp "$work/want.1251" "$1" || fail "$1 is not the code page 1251 text"; }
fresh() {
	mkdir -p "$(dirname "$work/$1/$2")"
	printf '%s\n' "$letter" | sed 's/$/\r/' | iconv -f UTF-8 -t CP866 >"$work/$1/$2"
}

# A typo mended with the left arrow: the screen reads as if typed right.
fresh mended вход.txt
edited mended 0 =вхд.txt Left Left Left Left Left =о Enter -- =выход.txt Enter
diff -u "$work/completed.screen" "$work/mended/got.screen" || fail "mended: the screen differs"
converted "$work/mended/выход.txt"
echo "ok: mended"

# A Cyrillic name completed with Tab from its first letter.
fresh tabbed вход.txt
touch "$work/tabbed/другой.txt"
edited tabbed 0 =в Tab Enter -- =выход.txt Enter
diff -u "$work/completed.screen" "$work/tabbed/got.screen" || fail "tabbed: the screen differs"
converted "$work/tabbed/выход.txt"
echo "ok: tabbed"

# A folder completed, then a file in it; where two names go on differently
# Tab lists them, and the answer goes on from the list.
fresh folder папка/письмо.txt
touch "$work/folder/папка/письмо-2.txt" "$work/folder/прочее.txt"
edited folder 0 =па Tab =п Tab Tab =.txt Enter -- =папка/ответ.txt Enter
grep -qx 'письмо-2.txt  письмо.txt' "$work/folder/got.screen" || fail "folder: no list of the two names"
grep -qx 'папка/письмо.txt' "$work/folder/got.screen" || fail "folder: the answer is not on its own line"
converted "$work/folder/папка/ответ.txt"
echo "ok: folder"

# Up at the second question brings back the first answer, to be changed.
fresh recalled вход.txt
edited recalled 0 =вход.txt Enter -- Up BSpace BSpace BSpace =win Enter
converted "$work/recalled/вход.win"
echo "ok: recalled"

# Ctrl-D on the empty line at the first question is the end of input.
mkdir "$work/ended"
cat >"$work/ended.screen" <<END
${head}
Имя файла не введено
END
edited ended 1 C-d
diff -u "$work/ended.screen" "$work/ended/got.screen" || fail "ended: the screen differs"
[ -z "$(ls "$work/ended" | grep -vx -e status -e got.screen)" ] || fail "ended: a file was created"
echo "ok: ended"

# The program at the session's question, and whether it waits in read(2)
# on the terminal for a key, its system call 0 on x86-64. Where the system
# call cannot be read (another machine, or no right to trace the program),
# asleep is enough: its only wait is for a key.
perekod_of() { pgrep -P "$(tm display-message -p -t "$1" '#{pane_pid}')" -x perekod; }
reading() {
	local nr st
	if [ "$(uname -m)" = x86_64 ] && read -r nr _ 2>/dev/null <"/proc/$pid/syscall"; then
		[ "$nr" = 0 ]
	else
		st=$(sed 's/.*) //' "/proc/$pid/stat" | cut -d' ' -f1)
		[ "$st" = S ]
	fi
}

# How many writes the program has made: once a signal has broken its read
# off, it draws the line again before it waits for the next key. Empty
# where the count cannot be read.
writes() { sed -n 's/^syscw: //p' "/proc/$pid/io" 2>/dev/null; }
# The program has drawn the line again since it had made $w writes, and
# waits for a key; where the writes cannot be counted, waiting is enough.
redrawn() {
	local n
	n=$(writes)
	{ [ -z "$n" ] || [ -z "$w" ] || [ "$n" -gt "$w" ]; } && reading
}

# Ctrl-Z where no job control can stop the program: the typed text stays
# in the answer, and the screen shows the answer used, once. Ctrl-Z goes
# once the a is read: a Ctrl-Z that reached the terminal first would have
# the kernel flush the a; and the b once the line is drawn again after the
# Ctrl-Z, which sets the terminal's own modes back meanwhile, echoing what
# comes then.
fresh suspended ab.txt
s=suspended dir=$work/suspended
begin "$s"
keys "$s" =a
within last "$s" 'a' || { screen "$s"; fail "$s: no echo of a on the answer's line"; }
pid=$(perekod_of "$s")
within reading || fail "$s: the editor does not wait for a key"
w=$(writes)
keys "$s" C-z
within redrawn || fail "$s: the editor does not wait for a key after Ctrl-Z"
keys "$s" =b.txt Enter
within shows "$s" 'Введите имя нового файла для записи' || fail "$s: no second question"
within editing "$s" || fail "$s: no line editor at the second question"
keys "$s" =выход.txt Enter
within ended "$s" || fail "$s: perekod did not end"
[ "$(cat "$dir/status")" = 0 ] || { screen "$s"; fail "$s: exit status $(cat "$dir/status"), not 0"; }
screen "$s" >"$dir/got.screen"
tm kill-session -t "$s"
grep -qx 'ab.txt' "$dir/got.screen" || { cat "$dir/got.screen"; fail "suspended: the screen does not show ab.txt"; }
converted "$dir/выход.txt"
echo "ok: suspended"

# Ctrl-D at the end of an answer that is not empty is no end of input.
fresh ctrld вход.txt
edited ctrld 0 =вход.txt C-d Enter -- =выход.txt Enter
converted "$work/ctrld/выход.txt"
echo "ok: ctrld"

# Two names that share the first letter and the first byte of the second:
# what they share is cut to whole characters, so Tab lists them.
fresh shared вход.txt
fresh shared выход.txt
edited shared 0 =в Tab =х Tab Enter -- =новый.txt Enter
grep -qx 'вход.txt   выход.txt' "$work/shared/got.screen" || fail "shared: no list of the two names"
converted "$work/shared/новый.txt"
echo "ok: shared"

# Tab on an empty answer offers no hidden names.
fresh hidden вход.txt
touch "$work/hidden/.скрытый"
edited hidden 0 Tab Enter -- =выход.txt Enter
converted "$work/hidden/выход.txt"
echo "ok: hidden"

# A Ctrl-Z typed at the end of an answer (Ctrl-V Ctrl-Z) ends the input
# there: the second question finds no answer; as the whole answer, the
# first finds none. With more typed after it, which the Ctrl-Z would drop
# unseen, the answer is refused.
for q in 'quoted 2 =вход.txt C-v C-z Enter|Имя файла не введено' \
	'quotedfirst 1 C-v C-z Enter|Имя файла не введено' \
	'quotedmid 1 =вход.txt C-v C-z =.bak Enter|-: Invalid argument'; do
	read -r s want k <<<"${q%%|*}"
	fresh "$s" вход.txt
	# shellcheck disable=SC2086
	edited "$s" "$want" $k
	grep -qx -- "${q#*|}" "$work/$s/got.screen" || { cat "$work/$s/got.screen"; fail "$s: no ${q#*|}"; }
	[ -z "$(ls "$work/$s" | grep -vx -e вход.txt -e status -e got.screen)" ] || fail "$s: a file was created"
	echo "ok: $s"
done

# Stopped and continued from outside, with nothing written in between: the
# line is drawn again once, not twice. The signals come while the editor
# waits in read(2) on the terminal, its system call 0 on x86-64.
fresh continued in.txt
s=continued dir=$work/continued
begin "$s"
keys "$s" =in
within last "$s" 'in' || { screen "$s"; fail "$s: no echo of in on the answer's line"; }
pid=$(perekod_of "$s")
within reading || fail "$s: the editor does not wait for a key"
kill -STOP "$pid"
kill -CONT "$pid"
keys "$s" =.txt Enter
within shows "$s" 'Введите имя нового файла для записи' || fail "$s: no second question"
keys "$s" =out.txt Enter
within ended "$s" || fail "$s: perekod did not end"
screen "$s" >"$dir/got.screen"
tm kill-session -t "$s"
grep -qx 'in.txt' "$dir/got.screen" || { cat "$dir/got.screen"; fail "$s: the line is not drawn once"; }
converted "$dir/out.txt"
echo "ok: continued"

# Tab on more names than the screen holds asks first: y lists them, n not.
fresh many f000.txt
for i in $(seq -w 1 999); do : >"$work/many/f$i.txt"; done
edited many 0 =f Tab =y Tab =n =000.txt Enter -- =выход.txt Enter
[ "$(grep -c '^Показать все имена (1000)? (y/n)' "$work/many/got.screen")" = 2 ] ||
	fail "many: not asked twice before the lists"
[ "$(grep -c 'f999\.txt' "$work/many/got.screen")" = 1 ] || fail "many: not listed once"
converted "$work/many/выход.txt"
echo "ok: many"

# Bracketed paste that the shell left on: the marks around a pasted name
# are taken, and the name is typed as pasted.
fresh pasted вход.txt
s=pasted dir=$work/pasted
begin "$s" "printf '\\033[?2004h';"
tm set-buffer -b name 'вход.txt'
tm paste-buffer -p -b name -t "$s"
within last "$s" 'вход.txt' || { screen "$s"; fail "$s: the pasted name is not the line"; }
keys "$s" Enter
within shows "$s" 'Введите имя нового файла для записи' || fail "$s: no second question"
within editing "$s" || fail "$s: no line editor at the second question"
keys "$s" =выход.txt Enter
within ended "$s" || fail "$s: perekod did not end"
[ "$(cat "$dir/status")" = 0 ] || { screen "$s"; fail "$s: exit status $(cat "$dir/status"), not 0"; }
tm kill-session -t "$s"
converted "$dir/выход.txt"
echo "ok: pasted"

# Home, End and Delete as tmux sends them, where TERM names a terminal
# whose entry has other sequences for Home and End: each does its work;
# and Insert and the page keys do nothing. None inserts a ~.
fresh homeend вход.txt
s=homeend dir=$work/homeend
begin "$s" "TERM=xterm-256color"
keys "$s" =ход.txtq Home IC PPage NPage =в End Left DC
within last "$s" 'вход.txt' || { screen "$s"; fail "$s: Home, End or Delete did not do their work"; }
keys "$s" Enter
within shows "$s" 'Введите имя нового файла для записи' || fail "$s: no second question"
within editing "$s" || fail "$s: no line editor at the second question"
keys "$s" =выход.txt Enter
within ended "$s" || fail "$s: perekod did not end"
[ "$(cat "$dir/status")" = 0 ] || { screen "$s"; fail "$s: exit status $(cat "$dir/status"), not 0"; }
tm kill-session -t "$s"
converted "$dir/выход.txt"
echo "ok: homeend"

# A window resized while a long answer is typed: tmux rewraps the line,
# and the editor draws it again from its start at the new width, with no
# stale copy above it. Each part of the answer is typed once the line is
# drawn again, and its echo shows that tmux has the drawing.
long=длинное-имя-файла-для-проверки-перерисовки-строчки
[ ${#long} = 50 ] || fail "resized: the name is not 50 characters"
fresh resized "${long}2.txt"
s=resized dir=$work/resized
begin "$s"
keys "$s" "=$long"
within last "$s" "$long" || { screen "$s"; fail "$s: no echo of the name"; }
pid=$(perekod_of "$s")
within reading || fail "$s: the editor does not wait for a key"
# The rows the screen should end with, after the question and the line
# holding one blank.
rows() { [ "$(screen "$s" | tail -$(($# + 2)))" = "$(printf '%s\n' 'Введите имя файла:' '' "$@")" ]; }
for step in '30 2' '100 .txt'; do
	read -r x more <<<"$step"
	w=$(writes)
	tm resize-window -t "$s" -x "$x"
	within redrawn || fail "$s: the line is not drawn again at $x columns"
	keys "$s" "=$more"
	if [ "$x" = 30 ]; then
		within rows "${long:0:30}" "${long:30}2" || { screen "$s"; fail "$s: the screen at 30 columns"; }
	else
		within rows "${long}2.txt" || { screen "$s"; fail "$s: the screen at 100 columns"; }
	fi
	[ "$(screen "$s" | grep -c -- "${long:0:10}")" = 1 ] || { screen "$s"; fail "$s: a stale copy of the line at $x columns"; }
done
keys "$s" Enter
within shows "$s" 'Введите имя нового файла для записи' || fail "$s: no second question"
within editing "$s" || fail "$s: no line editor at the second question"
keys "$s" =выход.txt Enter
within ended "$s" || fail "$s: perekod did not end"
[ "$(cat "$dir/status")" = 0 ] || { screen "$s"; fail "$s: exit status $(cat "$dir/status"), not 0"; }
tm kill-session -t "$s"
converted "$dir/выход.txt"
echo "ok: resized"
