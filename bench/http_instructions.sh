#!/usr/bin/env bash
# Instructions per call of each request routine and of plain libcurl with a fresh easy
# handle (callgrind, inclusive counts; the first round is left out as warm-up):
#   bench/http_instructions.sh build/default/bench/bench_http_instructions [ROUNDS]
set -euo pipefail
program=$1
rounds=${2:-20}
out=$(mktemp -d)
mkfifo "$out/stdin"
"$program" serve <"$out/stdin" >"$out/base" &
server=$!
exec 3>"$out/stdin"  # nginx runs until this closes
trap 'exec 3>&-; wait $server; rm -rf "$out"' EXIT
until [ -s "$out/base" ]; do
  kill -0 $server 2>/dev/null || { echo "nginx did not start" >&2; exit 1; }
  sleep 0.1
done
base=$(head -1 "$out/base")
run() {  # run ROUNDS FILE
  valgrind --tool=callgrind --callgrind-out-file="$2" "$program" "$1" "$base" >/dev/null \
    2>"$out/log" || { cat "$out/log" >&2; exit 1; }
}
# Two runs, so that the difference is the cost of (rounds - 1) calls without start-up.
run 1 "$out/one"
run "$rounds" "$out/many"
count() {  # count FILE FUNCTION
  callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null |
    awk -v f="$2" '!done && index($0, f "(") { gsub(",", "", $1); print $1; done = 1 }'
}
printf '%-18s %12s\n' call instructions
for f in oneWinHttpCall onePlainCurlPost oneWinInetCall onePlainCurlGet; do
  a=$(count "$out/one" "$f"); b=$(count "$out/many" "$f")
  per=$(( (b - a) / (rounds - 1) ))
  printf '%-18s %12d\n' "$f" "$per"
  eval "ir_$f=$per"
done
awk -v a="$ir_oneWinHttpCall" -v b="$ir_onePlainCurlPost" -v c="$ir_oneWinInetCall" \
  -v d="$ir_onePlainCurlGet" \
  'BEGIN { printf "winHttpRequest / plain POST: %.2f\nwinInetRequest / plain GET:  %.2f\n", a / b, c / d }'
