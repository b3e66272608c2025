#!/usr/bin/env bash
# The real program in a real X server (Xvfb), clicked through with xdotool:
#   e2e.sh PROGRAM ARTEFACT-DIRECTORY X-WINDOW-PROBE
# No service answers in the test's network: the run ends on the error text without a
# code. Screenshots of the three pages go to the artefact directory.
program=$1
artefacts=$2
probe=$3
source "$(dirname "$0")/e2e_lib.sh"
mkdir -p "$artefacts"

start_x

# The window the moment it is mapped, most often before the program has painted it:
# never black.
mkfifo "$work/first-map"
exec 8<>"$work/first-map"
"$probe" first-map 0 0 600 200 >&8 &
remember $!
read -r -t 30 -u 8 ready || fail "the probe did not start"
start_program "$program"
read -r -t 30 -u 8 mapped black total || fail "the window was not mapped"
exec 8<&-
[ "$black" = 0 ] || fail "$black of $total pixels black as the window first showed"

find_window
[ "$window" = "$mapped" ] || fail "another window ($mapped) mapped first"
eval "$(geometry)"
echo "window at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$WIDTH" = 600 ] && [ "$HEIGHT" = 360 ] || fail "size ${WIDTH}x$HEIGHT"
[ "$X" = 212 ] && [ "$Y" = 204 ] || fail "not centred: $X,$Y"

# An empty caption, as the task bar sees it; the class still names the program.
names=$(xprop -id "$window" _NET_WM_NAME WM_NAME WM_CLASS)
echo "$names"
grep -qx '_NET_WM_NAME(UTF8_STRING) = *' <<<"$names" || fail "_NET_WM_NAME not empty"
grep -qx 'WM_NAME(STRING) = *' <<<"$names" || fail "WM_NAME not empty"
grep -q '^WM_CLASS(STRING) = ".' <<<"$names" || fail "no WM_CLASS"

# What the X server shows wherever the program has not painted: the skin's white.
read -r unpainted total <<<"$("$probe" background "$window")"
[ "$unpainted" = 0 ] || fail "$unpainted of $total background pixels not white"

# The probe cleared the window and exposed it: the program paints it again.
header_and_disabled_start() {
  shot "$artefacts/page1.png"
  read -r r g b <<<"$(rgb "$artefacts/page1.png" 20 20)"
  [ "$b" -gt 150 ] && [ "$r" -lt 100 ] || return 1
  read -r r g b <<<"$(rgb "$artefacts/page1.png" 302 318)"
  [ "$r" -gt 230 ] && [ "$g" -gt 230 ] && [ "$b" -gt 230 ]
}
until_true 30 header_and_disabled_start ||
  fail "page 1: header not cyan-blue at 20,20 or start button not disabled-looking"

# Tick the box: the start button takes its enabled skin.
enabled_start() {
  shot "$artefacts/page1-ticked.png"
  read -r r g b <<<"$(rgb "$artefacts/page1-ticked.png" 302 318)"
  [ "$b" -gt 180 ] && [ "$r" -lt 120 ]
}
click 256 253
until_true 30 enabled_start || fail "start button not enabled-looking: $r $g $b"

# Start: the agreement page goes, the progress page runs, then the result page settles.
agreement_gone() {
  shot "$artefacts/page2.png"
  read -r r g b <<<"$(rgb "$artefacts/page2.png" 302 318)"
  [ "$r" -gt 230 ] && [ "$g" -gt 230 ] && [ "$b" -gt 230 ]
}
click 302 304
until_true 30 agreement_gone || fail "agreement page still showing: $r $g $b"
until_true 60 settled_result "$artefacts/page3.png" ||
  fail "the result page never settled: $(result_measures "$artefacts/page3.png")"
[ "$(result_look "$artefacts/page3.png")" = text ] ||
  fail "result shows $(result_look "$artefacts/page3.png"), not a caption without an icon"
running || fail "the program ended early"

# Drag by the header: the window follows the mouse.
eval "$(geometry)"
x0=$X y0=$Y
moved() {
  eval "$(geometry)"
  [ "$X" = $((x0 + 50)) ] && [ "$Y" = $((y0 + 30)) ]
}
xdotool mousemove --window "$window" 100 100 mousedown 1
xdotool mousemove_relative -- 20 10
xdotool mousemove_relative -- 30 20
xdotool mouseup 1
until_true 30 moved || fail "drag moved to $X,$Y from $x0,$y0"
running || fail "the program ended during the drag"

# The close button ends the program.
click 586 14
status=$(program_exit 30)
[ "$status" = 0 ] || fail "exit status $status"
echo "PASS: screenshots in $artefacts"
