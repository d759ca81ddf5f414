# SPDX-License-Identifier: MIT
# The DOS build, PEREKOD.COM (clang, binutils), and the end-to-end cases run
# against it in one DOSBox session: the same exact bytes of standard output,
# the new file, the error line and the errorlevel. A floppy image for the
# full-disk case is made with mkfs.fat (dosfstools); the images of the
# cases of the new file written aside (tests/dos/aside.sh) with mtools and
# genisoimage as well.
set -euo pipefail
source tests/need.sh
t0=$SECONDS
need clang binutils dosbox dosfstools mtools genisoimage
t1=$SECONDS

cmake --preset dos >/dev/null
cmake --build --preset dos
# The test program itself is native: the ci build of the earlier step,
# configured here only if that step has not run.
[ -f build/ci/build.ninja ] || cmake --preset ci >/dev/null
cmake --build --preset ci --target e2e_tests
t2=$SECONDS

# The table of cases, and the cases of DOS alone; the rest need POSIX.
PATH="$PATH:/usr/sbin:/sbin" PEREKOD_DOS="$PWD/build/dos" build/ci/tests/e2e_tests \
	--gtest_filter='cases/session.*:dos/*'

t3=$SECONDS

# A session at the DOS console, the answers typed into the keyboard buffer,
# read back from the text-mode screen: DOS shows code page 866 as Cyrillic.
scr="$PWD/build/dos/console"
rm -rf "$scr"
mkdir -p "$scr"
cp build/dos/PEREKOD.COM build/dos/KEYS.COM build/dos/SCREEN.COM "$scr/"
printf 'Да\r\nнет^' | iconv -f UTF-8 -t CP866 >"$scr/L.TXT"
printf '@ECHO OFF\r\nCLS\r\nC:\\KEYS.COM L.TXT L.WIN\r\nC:\\PEREKOD.COM\r\n%s\r\nC:\\SCREEN.COM C:\\SCREEN.TXT\r\n' \
	'IF ERRORLEVEL 1 ECHO errorlevel 1 or more' >"$scr/SESSION.BAT"
PEREKOD_DOSBOX_SECONDS=60 tests/dos/dosbox.sh "$scr" SESSION.BAT
screen() { iconv -f CP866 -t UTF-8 "$scr/SCREEN.TXT" | tr -d '\r' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
want="---------Программа для перекодировки---------
---------------русского текста---------
---------------из DOS в Windows---------

Перед запуском программы рекомендуется добавить в конец обрабатываемого текста с
имвол ^ .

Введите имя файла:

L.TXT
Введите имя нового файла для записи

L.WIN
Да
нет^                            Перекодировку выполнила программа perekod
                                        из DOS (866) в Windows (1251)"
[ "$(screen)" = "$want" ] || { echo "the DOS screen showed:"; screen; exit 1; }
[ "$(iconv -f CP1251 -t UTF-8 "$scr/L.WIN")" = "$(printf 'Да\r\nнет^')" ] ||
	{ echo "the console session wrote:"; od -c "$scr/L.WIN"; exit 1; }
echo "the DOS screen showed the session in Cyrillic"

# Ctrl-C at a question ends the program, as DOS's own line input does,
# with nothing opened; DOSBox hands it over as the key 03h, which would
# otherwise be part of the answer.
rm -f "$scr"/SCREEN.TXT "$scr"/L.WIN
printf '@ECHO OFF\r\nCLS\r\nC:\\KEYS.COM a^Cn\r\nC:\\PEREKOD.COM\r\n%s\r\nC:\\SCREEN.COM C:\\SCREEN.TXT\r\n' \
	'IF ERRORLEVEL 1 ECHO errorlevel 1 or more' >"$scr/CTRLC.BAT"
PEREKOD_DOSBOX_SECONDS=30 tests/dos/dosbox.sh "$scr" CTRLC.BAT || { echo "DOSBox did not end: the program went on after Ctrl-C"; exit 1; }
# DOSBox shows the 03h it echoes as its character, a heart.
want="${want%%L.TXT*}a"$'\003'"n
^C
-: Interrupted
errorlevel 1 or more"
[ "$(screen)" = "$want" ] || { echo "the DOS screen showed:"; screen; exit 1; }
[ ! -e "$scr/AN" ] && [ ! -e "$scr/L.WIN" ] || { echo "a file was written after Ctrl-C"; exit 1; }
echo "Ctrl-C at the first question: ^C shown, the program ended with errorlevel 1, nothing opened"
t4=$SECONDS

# The new file written aside and put in place, on disk images: one image on
# two drives, a CD-ROM, a floppy that fills up.
bash tests/dos/aside.sh build/dos
t5=$SECONDS

echo "dos step: PEREKOD.COM $(stat -c %s build/dos/PEREKOD.COM) bytes;" \
	"install $((t1 - t0)) s, build $((t2 - t1)) s, DOSBox cases $((t3 - t2)) s, console $((t4 - t3)) s," \
	"images $((t5 - t4)) s"
