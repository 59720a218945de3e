#!/bin/bash
# The browser game beside the desktop game, played the same way (bench/peers.sh's way: speed 10,
# sound on, game 1; 5 s in play without keys, then 5 s of 6 and 4, or Right and Left, in turn
# every 250 ms). The desktop game runs under Xvfb and its CPU is all its threads' (schedstat);
# the browser's is Chromium's own process counters, by process type. The browser's figures also
# give the site's size, page load to the first picture and the longest hold of the page by the
# game in play.
#
# Usage: bench/web.sh [BUILD_DIR]  (needs `make build web web-test-deps`)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
BUILD=$(readlink -f "${1:-$ROOT/build}")
[ -x "$BUILD/zorbik" ] || { echo "no $BUILD/zorbik" >&2; exit 1; }
. "$HERE/xvfb.sh"
. "$HERE/cpu.sh"

bench_xvfb web 3
unset SDL_AUDIODRIVER
cd "$WORK"
"$BUILD/zorbik" >/dev/null 2>&1 &
GAME_PID=$!
for _ in $(seq 200); do
  WID=$(xdotool search --name '^Zorbik$' 2>/dev/null | head -n1)
  [ -n "$WID" ] && xdotool windowfocus --sync "$WID" 2>/dev/null && break
  sleep 0.05
done
sleep 1
xdotool key space
sleep 1
for answer in BENCH 10 Y 1; do
  xdotool type --delay 30 "$answer"
  xdotool key Return
  sleep 0.4
done
# In play once F12 shows the blue frame and the red area (the stopwatch comes first).
n=0
for _ in $(seq 60); do
  xdotool key F12
  n=$((n + 1))
  shot=$(printf 'zorbik-%04d.png' "$n")
  for _ in $(seq 40); do [ -s "$shot" ] && break; sleep 0.05; done
  f=$(convert "$shot" -format '%[pixel:p{5,200}] %[pixel:p{300,150}]' info: 2>/dev/null)
  [ "$f" = "srgb(0,0,170) srgb(170,0,0)" ] && break
  sleep 0.2
done
sleep 2
echo "desktop, CPU in play, no keys (% of a core): $(cpu_percent "$GAME_PID" 5)"
a=$(cpu_ns "$GAME_PID")
start=$(date +%s%N)
for i in $(seq 20); do
  if [ $((i % 2)) -eq 1 ]; then xdotool key 6; else xdotool key 4; fi
  sleep 0.25
done
b=$(cpu_ns "$GAME_PID")
end=$(date +%s%N)
awk -v a="$a" -v b="$b" -v s="$start" -v e="$end" \
  'BEGIN { printf "desktop, CPU in play, keys (%% of a core): %.2f\n", (b - a) / (e - s) * 100 }'
kill "$GAME_PID"
wait "$GAME_PID" 2>/dev/null
GAME_PID=

ZORBIK_WEB_SCRIPT=figures.mjs bash "$ROOT/tests/web/run.sh" "$ROOT/build-web/site" 10 |
  sed 's/^/browser, /'
