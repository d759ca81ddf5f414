# The dialogue as a person sees it at a UTF-8 terminal: perekod runs inside
# tmux, the two names are typed with send-keys and the screen is read back
# with capture-pane. The screen must read as Russian; the new file must hold
# the exact code page 1251 bytes. Uses the ci build of the step before.
set -euo pipefail
source tests/need.sh
need tmux

bin=$PWD/build/ci/perekod
[ -x "$bin" ] || { echo "no $bin: the ci build comes first"; exit 1; }

# A UTF-8 terminal; perekod itself reads none of this.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
work=$(mktemp -d)
sock=$work/tmux.sock
tm() { tmux -u -S "$sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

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
# tmux may report the pane dead before it has reaped the program and learned
# its status, so a shell around perekod writes the status down itself.
ended() { [ -s "$work/$1/status" ]; }

# dialogue NAME ANSWER1 ANSWER2 STATUS: runs perekod in $work/NAME, types the
# answers once each question is on the screen, waits for the end and checks
# the exit status and the screen against $work/NAME.screen.
dialogue() {
	local s=$1 dir=$work/$1
	tm new-session -d -s "$s" -x 100 -y 40 -c "$dir" \
		"'$bin'; echo \$? >'$dir/status.new' && mv '$dir/status.new' '$dir/status'" \; \
		set-option -g remain-on-exit on
	within shows "$s" 'Введите имя файла:' || fail "$s: no first question"
	tm send-keys -t "$s" -l "$2"
	tm send-keys -t "$s" Enter
	within shows "$s" 'Введите имя нового файла для записи' || fail "$s: no second question"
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
