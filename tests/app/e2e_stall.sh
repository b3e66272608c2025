#!/usr/bin/env bash
# The close button while the speed-up service stalls: the program ends at once, with
# exit status 0, without waiting for the worker's request to time out:
#   e2e_stall.sh PROGRAM ARTEFACT-DIRECTORY
# nginx answers the key page and hands the service request to a listener that takes it
# and never answers. The window as it was closed is kept as stalled.png.
program=$1
artefacts=$2
source "$(dirname "$0")/e2e_lib.sh"
mkdir -p "$artefacts"

# The stalling service: reports "ready" once it listens, then the request line it got.
mkfifo "$work/stall"
exec 9<>"$work/stall"
/usr/bin/python3 "$(dirname "$0")/loopback_service.py" stall >&9 2>>"$work/stall.log" &
stall_pid=$!
remember "$stall_pid"
read -r -t 30 -u 9 ready || fail "the stalling service did not start"

start_service "
    location = /Index/encrypchar.html { default_type text/plain; return 200 '\"somekey\"'; }
    location = /jsts/ebit/start {
      proxy_pass http://127.0.0.1:18081;
      proxy_read_timeout 1h;
      proxy_send_timeout 1h;
    }"
start_x
start_program "$program"
find_window
tick_and_start

# The worker now waits on the service.
read -r -t 30 -u 9 request || fail "the service request never came"
[ "$request" = "GET /jsts/ebit/start?k=somekey HTTP/1.0" ] || fail "the service got: $request"
shot "$artefacts/stalled.png"

click 586 14
status=$(program_exit 20)
[ "$status" = 0 ] || fail "exit status $status"
kill -0 "$stall_pid" 2>/dev/null || fail "the stalling service ended before the program"
echo "PASS: the program ended with status 0 while the service stalled"
