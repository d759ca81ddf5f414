#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The house's rules, read off the sources: every arrow runs down (console ->
# transcode -> stream -> sys), the terminal's seam (sys/term.h) is the only
# part of sys/ the dialogue sees and the file seam (sys/sys.h) declares
# nothing of the terminal, a system's headers are included only in its own
# folder under sys/, the dialogue touches no stream field, no file of the
# program reaches 400 lines, and no test swaps the standard streams. Prints
# each breach; fails if there is one.
set -u
cd "${1:-$(dirname "$0")/..}"
bad=0
breach() { echo "$1"; bad=1; }

# Lines of files under $1 (C++ sources and headers) that match the regex $2.
hits() { grep -rnE --include='*.cpp' --include='*.h' "$2" $1 2>/dev/null; }

# Each system's headers in its own folder: a header, and where it may be
# included.
while read -r header where; do
	hits "console transcode stream sys" "#include +[<\"]($header)[>\"]" \
		| grep -vE "^$where" | while read -r l; do echo "a system header outside $where: $l"; done
done <<'TABLE' | grep . && bad=1
unistd\.h|termios\.h|dlfcn\.h|iconv\.h|langinfo\.h|dirent\.h|poll\.h|histedit\.h|sys/mman\.h|sys/ioctl\.h sys/posix/
windows\.h|io\.h|conio\.h|malloc\.h sys/win/
fcntl\.h|sys/stat\.h|sys/types\.h sys/(posix|win)/
[a-z/]*int21\.h sys/dos/
TABLE

# Arrows down only; the dialogue reaches past the layers below it to the
# terminal's seam alone.
while read -r dir forbidden; do
	hits "$dir" "#include +\"($forbidden)/" | grep -vE '^console/[^:]*:[0-9]+:#include +"sys/term\.h"' \
		| while read -r l; do echo "an arrow up or past a layer: $l"; done
done <<'TABLE' | grep . && bad=1
console sys
transcode console|sys
stream console|transcode
sys console|transcode|stream
TABLE

# The terminal is the dialogue's: no layer below it shows or asks.
hits "transcode stream" '#include +"sys/term\.h"' \
	| while read -r l; do echo "the terminal's seam below the dialogue: $l"; done | grep . && bad=1

# The file seam is for files: the screen, the keys and the editor have
# their own.
hits sys/sys.h '^[^/]*\b(term_[a-z_]*|sys_[a-z_]*(show|ask|nameout|typed)[a-z_]*)\b' \
	| while read -r l; do echo "a terminal call in the file seam: $l"; done | grep . && bad=1

# Files of one job each, small enough to read whole.
for f in $(find console transcode stream sys -name '*.cpp' -o -name '*.h'); do
	n=$(wc -l <"$f")
	[ "$n" -lt 400 ] || echo "a file of $n lines, 400 or more: $f"
done | grep . && bad=1

# The dialogue goes through the stream layer's calls, never its fields.
hits console '(->|\.)(fd|rd|eof|tty|err|buf|cap|pos|len|tie)\b' | grep -v '^\S*:[0-9]*:\s*//' \
	| while read -r l; do echo "a stream field in console/: $l"; done | grep . && bad=1

# Tests hand the pass streams of their own.
hits tests '\b(dout|din|derr)\s*=[^=]' | while read -r l; do echo "a test assigns a standard stream: $l"; done \
	| grep . && bad=1

[ $bad = 0 ] && echo "the house holds: arrows down, each system in its folder, files small"
exit $bad
