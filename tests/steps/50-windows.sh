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

# The prefix is made once and left to settle: a console started while the
# services of its first boot are still coming up waits about ten seconds.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
	"$wine" wineboot -i >build/wineboot.log 2>&1 || { cat build/wineboot.log; exit 1; }
	"$server" -w
fi
# One server for the whole run, so that each case does not start its own.
"$server" -p
trap '"$server" -k 2>/dev/null || true' EXIT
t3=$SECONDS

PEREKOD_CMD="$wine $PWD/build/windows/perekod.exe" build/ci/tests/e2e_tests
t4=$SECONDS

# On a console the program sets the console to code page 866, so that the
# Cyrillic shows: a session on wine's console in a terminal, read back from
# the screen in tmux.
need tmux
scr=$(mktemp -d)
sock="perekod-win-$$"
trap '"$server" -k 2>/dev/null || true; tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$scr"' EXIT
printf 'Да\r\nнет^' | iconv -t CP866 >"$scr/L.TXT"
tmux -L "$sock" new-session -d -x 100 -y 30 -c "$scr" \
	"$wine $PWD/build/windows/perekod.exe; echo status=\$?; sleep 600"
screen() { tmux -L "$sock" capture-pane -p | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
waitfor() {
	for _ in $(seq 600); do
		screen | grep -q "$1" && return 0
		sleep 0.1
	done
	echo "the console never showed: $1"; screen; exit 1
}
waitfor 'Введите имя файла:'
tmux -L "$sock" send-keys L.TXT Enter
waitfor 'Введите имя нового файла для записи'
tmux -L "$sock" send-keys L.WIN Enter
waitfor 'status='
want="---------Программа для перекодировки---------
---------------русского текста---------
---------------из DOS в Windows---------

Перед запуском программы рекомендуется добавить в конец обрабатываемого текста символ ^ .

Введите имя файла:

L.TXT
Введите имя нового файла для записи

L.WIN
Да
нет^                            Перекодировку выполнила программа perekod
                                        из DOS (866) в Windows (1251)
status=0"
[ "$(screen)" = "$want" ] || { echo "the console showed:"; screen; exit 1; }
echo "the console showed the session in Cyrillic"
t5=$SECONDS

echo "windows step: install $((t1 - t0)) s, build $((t2 - t1)) s, wine prefix $((t3 - t2)) s, wine cases $((t4 - t3)) s, console $((t5 - t4)) s"
