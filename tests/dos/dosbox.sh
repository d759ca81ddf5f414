#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tests/dos/dosbox.sh DIR BATCH: runs the DOS batch file BATCH in DOSBox, with
# folder DIR as drive C: and C: as the current drive, headless and in one
# session, then quits. A floppy image DIR/A.IMG, if there is one, is drive A:. DOSBox's own messages go to DIR/DOSBOX.LOG. Fails if
# DOSBox does not end within PEREKOD_DOSBOX_SECONDS (300 by default), as when
# a program waits on a console that no one types at.
set -euo pipefail
dir=$(cd "$1" && pwd)
batch=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# The fastest emulated processor, no sound, no window: only the programs'
# files are of use here.
cat >"$home/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$dir"
$([ -f "$dir/A.IMG" ] && echo "imgmount a \"$dir/A.IMG\" -t floppy")
c:
call $batch
exit
CONF
# DOSBox writes its default settings under HOME on its first start.
HOME="$home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
	timeout "${PEREKOD_DOSBOX_SECONDS:-300}" dosbox -conf "$home/dosbox.conf" -noconsole \
	>"$dir/DOSBOX.LOG" 2>&1
