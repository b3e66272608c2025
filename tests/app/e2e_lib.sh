# Shared by the end-to-end scripts (sourced): a private X server, the program and its
# window, screenshots and their pixels, waiting for conditions, and ending at exit what
# the script started.
set -euo pipefail

work=$(mktemp -d)
started=()  # pids to end at exit, newest first
window=""

cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/program.log" ] && sed 's/^/program: /' "$work/program.log" >&2
  exit 1
}

# remember PID: end it with the script.
remember() { started=("$1" "${started[@]}"); }

# until_true SECONDS COMMAND...: runs COMMAND until it succeeds; false when it has not
# after SECONDS. The deadline is generous: it only bounds a hang.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# start_service LOCATIONS: nginx as the speed-up service, where the tests' build of the
# program looks for it (127.0.0.1:18080), with these location blocks. Its access log
# gets one line per request: "METHOD URI".
start_service() {
  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
$([ "$(id -u)" = 0 ] && echo "user root;")
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log notice;
events { worker_connections 64; }
http {
  log_format requests '\$request_method \$request_uri';
  access_log $work/nginx/access.log requests;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:18080;
$1
  }
}
EOF
  nginx -p "$work/nginx/" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" \
    2>>"$work/nginx/error.log" &
  nginx_pid=$!
  remember "$nginx_pid"
  until_true 30 nginx_ready || fail "nginx did not start: $(cat "$work/nginx/error.log")"
}

# The pid file comes once nginx listens.
nginx_ready() {
  kill -0 "$nginx_pid" 2>/dev/null || fail "nginx ended: $(cat "$work/nginx/error.log")"
  [ "$(cat "$work/nginx/nginx.pid" 2>/dev/null)" = "$nginx_pid" ]
}

# stop_service: ends nginx and prints its access log, complete once nginx has ended.
stop_service() {
  kill "$nginx_pid"
  wait "$nginx_pid" || true
  cat "$work/nginx/access.log"
}

# start_x: a private X server. Each takes a display number of its own, which its lock
# file in /tmp guards across the tests' network namespaces (a server started with
# -displayfd takes no lock, and parallel ones then share :0 and their keymap file).
start_x() {
  local display=$((100 + RANDOM % 800)) deadline=$((SECONDS + 60)) pid
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  while :; do
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log" &
    pid=$!
    # Serving, or ended at once because another server holds the number.
    until DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null 2>&1; do
      kill -0 "$pid" 2>/dev/null || break
      [ "$SECONDS" -lt "$deadline" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
      sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
      remember "$pid"
      export DISPLAY=":$display"
      return
    fi
    wait "$pid" || true
    [ "$SECONDS" -lt "$deadline" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    display=$((display + 1))
  done
}

# start_session_bus: a session bus of the script's own, and on it the accessibility bus
# (AT-SPI), started now so that the program joins it as it starts.
start_session_bus() {
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  dbus-daemon --session --address="unix:dir=$work" --nofork --print-address=3 \
    3>"$work/session-bus" >>"$work/dbus.log" 2>&1 &
  remember $!
  until_true 30 test -s "$work/session-bus" || fail "the session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/session-bus")
  export DBUS_SESSION_BUS_ADDRESS
  read_caption bus >/dev/null || fail "no accessibility bus: $(cat "$work/dbus.log")"
}

# read_caption ARGUMENTS: read_caption.py, run by Debian's python3, which has the D-Bus
# module (python3-dbus).
read_caption() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/read_caption.py" "$@"; }

# start_program PROGRAM [NAME=VALUE...]: starts the program with those variables set;
# app_pid is its pid. "exit STATUS" arrives on fd 7 when it ends (program_exit).
start_program() {
  local program=$1 word
  shift
  mkfifo "$work/program-events"
  exec 7<>"$work/program-events"
  (
    env "$@" "$program" 2>>"$work/program.log" 7>&- &
    echo "pid $!" >&7
    status=0
    wait $! || status=$?
    echo "exit $status" >&7
  ) &
  remember $!
  read -r -t 30 -u 7 word app_pid || fail "the program did not start"
  remember "$app_pid"
}

# program_exit SECONDS: waits for the program to end; prints its exit status. Fails when
# it is still running after SECONDS.
program_exit() {
  local word status
  read -r -t "$1" -u 7 word status || fail "the program still runs after $1 s"
  echo "$status"
}

running() { kill -0 "$app_pid" 2>/dev/null; }

# find_window: the program's window once it is mapped.
find_window() {
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app_pid" | head -1) || true
  [ -n "$window" ] || fail "no window"
}

geometry() { xdotool getwindowgeometry --shell "$window"; }

# click X Y: the left button at X,Y of the window.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# tick_and_start: ticks the agreement box, waits for the start button to take its enabled
# skin and presses it.
tick_and_start() {
  click 256 253
  until_true 30 start_enabled || fail "the box did not enable the start button"
  click 302 304
}

start_enabled() {
  local r g b
  shot "$work/ticked.png"
  read -r r g b <<<"$(rgb "$work/ticked.png" 302 318)"
  [ "$b" -gt 180 ] && [ "$r" -lt 120 ]
}

# shot FILE: the window's area of the screen.
shot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(geometry)"
  import -window root -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage "$1"
}

# rgb FILE X Y: "R G B" (0-255) of a pixel.
rgb() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

# darkest FILE X Y W H: the lowest channel value (0-255) in a rectangle: 255 is all white.
darkest() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -format "%[fx:int(255*minima)]" info:
}

# mean FILE X Y W H: "R G B", the rectangle's average colour (0-255).
mean() {
  convert "$1" -crop "$4x$5+$2+$3" +repage \
    -format "%[fx:int(255*mean.r)] %[fx:int(255*mean.g)] %[fx:int(255*mean.b)]" info:
}

# The result button lies at 140,254 (320 x 72) of the window: its icon box, 32 x 32, at
# its left edge and vertically centred (140-171, 274-305), a gap of 20, then the caption
# from x 192.
#
# result_look FILE: what the result button shows in a screenshot once it has settled at
# its place: "tick" (a green disc), "cross" (a red disc), "text" (a caption, no icon),
# or "unsettled" (nothing there yet, or not where the layout puts it).
result_look() {
  local file=$1 r g b
  # White left of the button and in the gap; the caption's ink begins right after the gap.
  if [ "$(darkest "$file" 130 254 10 72)" -lt 240 ] || [ "$(darkest "$file" 172 254 20 72)" -lt 240 ] ||
    [ "$(darkest "$file" 192 254 8 72)" -ge 160 ]; then
    echo unsettled
    return
  fi
  if [ "$(darkest "$file" 140 274 32 32)" -ge 240 ]; then
    echo text
    return
  fi
  # A disc fills the box from edge to edge.
  if [ "$(darkest "$file" 141 289 1 3)" -ge 200 ] || [ "$(darkest "$file" 170 289 1 3)" -ge 200 ]; then
    echo unsettled
    return
  fi
  read -r r g b <<<"$(mean "$file" 141 275 30 30)"
  if [ "$g" -gt $((r + 50)) ] && [ "$g" -gt "$b" ]; then
    echo tick
  elif [ "$r" -gt $((g + 50)) ] && [ "$r" -gt "$b" ]; then
    echo cross
  else
    echo unsettled
  fi
}

# result_measures FILE: the numbers result_look goes by, for a failure's message.
result_measures() {
  echo "darkest left of the button $(darkest "$1" 130 254 10 72)," \
    "in the gap $(darkest "$1" 172 254 20 72), where the caption begins" \
    "$(darkest "$1" 192 254 8 72), in the icon box $(darkest "$1" 140 274 32 32)"
}

# settled_result FILE: true once a screenshot shows the result button settled.
settled_result() {
  shot "$1"
  [ "$(result_look "$1")" != unsettled ]
}
