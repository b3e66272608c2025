#!/usr/bin/env bash
# One speed-up in the real program against a loopback service (nginx) that gives the
# reply of one case; the window must show that case's outcome:
#   e2e_outcome.sh success|already-done|error|endless PROGRAM ARTEFACT-DIRECTORY
# In the endless case the service's reply never ends (a script behind nginx sends digits
# until the program hangs up): the program must stay up, show the error text without a
# code, and close as usual.
# The caption is read back through the accessibility bus, the icon from the screen; the
# result page's screenshot is kept as result-CASE.png.
case_name=$1
program=$2
artefacts=$3
source "$(dirname "$0")/e2e_lib.sh"
mkdir -p "$artefacts"

case $case_name in
  success) code=0 caption="提速成功，请不要重复提速" look=tick ;;
  already-done) code=-21523 caption="您已经提速过了，请不要重复提速" look=cross ;;
  error) code=7 caption="未知错误，代码为：7,请于博客反馈" look=text ;;
  endless) caption="未知错误，代码为：,请于博客反馈" look=text ;;
  *) fail "unknown case $case_name" ;;
esac

if [ "$case_name" = endless ]; then
  # Digits after '{"code":' for as long as anyone reads them.
  mkfifo "$work/endless"
  exec 9<>"$work/endless"
  /usr/bin/python3 "$(dirname "$0")/loopback_service.py" endless >&9 2>>"$work/endless.log" &
  remember $!
  read -r -t 30 -u 9 ready || fail "the endless service did not start"
  service="location = /jsts/ebit/start { proxy_pass http://127.0.0.1:18081; proxy_buffering off; }"
else
  service="location = /jsts/ebit/start { default_type application/json; return 200 '{\"code\":$code}'; }"
fi

start_service "
    location = /Index/encrypchar.html { default_type text/plain; return 200 '\"somekey\"'; }
    $service"
start_x
start_session_bus
start_program "$program" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
find_window
tick_and_start

# The result button's caption, once it has one: the button is at 140,254, 320 x 72.
shown=$(read_caption "$app_pid" 140 254 320 72) || fail "no caption on the result button"
echo "caption: $shown"
[ "$shown" = "$caption" ] || fail "caption \"$shown\", not \"$caption\""

shot_file="$artefacts/result-$case_name.png"
until_true 60 settled_result "$shot_file" ||
  fail "the result page never settled: $(result_measures "$shot_file")"
seen=$(result_look "$shot_file")
echo "icon box: $seen"
[ "$seen" = "$look" ] || fail "the result button shows $seen, not $look"

if [ "$case_name" = endless ]; then
  read -r -t 60 -u 9 request || fail "the service request never came"
  read -r -t 60 -u 9 hangup || fail "the program never hung up on the endless reply"
  echo "the service: $hangup bytes"
  running || fail "the program ended"
fi

# Closing ends the program; then the service, whose log then holds every request it served.
click 586 14
status=$(program_exit 30)
[ "$status" = 0 ] || fail "exit status $status"
requests=$(stop_service)
expected=$'POST /Index/encrypchar.html\nGET /jsts/ebit/start?k=somekey'
[ "$requests" = "$expected" ] || fail "the service saw:"$'\n'"$requests"
echo "PASS: $case_name"
