#!/usr/bin/env bash
# The real program in a real X server (Xvfb), clicked through with xdotool:
#   e2e.sh PROGRAM ARTEFACT-DIRECTORY
# Screenshots of the three pages go to the artefact directory.
set -euo pipefail
program=$1
artefacts=$2
mkdir -p "$artefacts"
work=$(mktemp -d)
xvfb_pid="" app_pid=""

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Xvfb picks a free display itself and reports it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

"$program" 2>"$work/program.log" &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app_pid" | head -1)
[ -n "$window" ] || fail "no window"

geometry() { xdotool getwindowgeometry --shell "$window"; }
eval "$(geometry)"
echo "window at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$WIDTH" = 600 ] && [ "$HEIGHT" = 360 ] || fail "size ${WIDTH}x$HEIGHT"
[ "$X" = 212 ] && [ "$Y" = 204 ] || fail "not centred: $X,$Y"

# shot NAME: the window's area of the screen
shot() {
  eval "$(geometry)"
  import -window root -crop "600x360+$X+$Y" +repage "$artefacts/$1.png"
}
# pixel NAME X Y: "r g b" of a screenshot's pixel
pixel() {
  convert "$artefacts/$1.png" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}
running() { kill -0 "$app_pid" 2>/dev/null; }

shot page1
read -r r g b <<<"$(pixel page1 20 20)"
[ "$b" -gt 150 ] && [ "$r" -lt 100 ] || fail "header not cyan-blue at 20,20: $r $g $b"
read -r r g b <<<"$(pixel page1 302 318)"
[ "$r" -gt 230 ] && [ "$g" -gt 230 ] && [ "$b" -gt 230 ] || fail "start button not disabled-looking: $r $g $b"

# Tick the box: the start button takes its enabled skin.
xdotool mousemove --window "$window" 256 253 click 1
sleep 0.3
shot page1-ticked
read -r r g b <<<"$(pixel page1-ticked 302 318)"
[ "$b" -gt 180 ] && [ "$r" -lt 120 ] || fail "start button not enabled-looking: $r $g $b"

# Start: the progress page, then the result page.
xdotool mousemove --window "$window" 302 304 click 1
sleep 0.2
shot page2
read -r r g b <<<"$(pixel page2 302 318)"
[ "$r" -gt 230 ] && [ "$g" -gt 230 ] && [ "$b" -gt 230 ] || fail "agreement page still showing: $r $g $b"
for _ in $(seq 100); do
  shot page3
  read -r r g b <<<"$(pixel page3 52 290)"
  # The result page has no progress bar where the bar was.
  [ "$r" -gt 230 ] && [ "$g" -gt 230 ] && [ "$b" -gt 230 ] && break
  sleep 0.1
done
[ "$r" -gt 230 ] || fail "result page never showed"
running || fail "the program ended early"

# Drag by the header: the window follows the mouse.
eval "$(geometry)"
x0=$X y0=$Y
xdotool mousemove --window "$window" 100 100 mousedown 1
xdotool mousemove_relative -- 20 10
xdotool mousemove_relative -- 30 20
xdotool mouseup 1
sleep 0.3
eval "$(geometry)"
[ "$X" = $((x0 + 50)) ] && [ "$Y" = $((y0 + 30)) ] || fail "drag moved to $X,$Y from $x0,$y0"
running || fail "the program ended during the drag"

# The close button ends the program.
xdotool mousemove --window "$window" 586 14 click 1
for _ in $(seq 100); do running || break; sleep 0.1; done
running && fail "still running after the close button"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/program.log")"
echo "PASS: screenshots in $artefacts"
