#!/bin/bash
# Measures the desktop program in a real window under Xvfb:
#   - process start to first frame shown (median and worst of 5 starts),
#   - CPU while idling 10 s at the title menu, and 10 s at the high-score screen, which polls
#     the keyboard,
#   - peak resident memory (VmHWM),
#   - the machine benchmarks' presents, on the same X display.
# Usage: bench/measure.sh [BUILD_DIR]   (default: build; needs zorbik and zorbik_bench in it)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(readlink -f "${1:-$HERE/../build}")
BIN="$BUILD/zorbik"
[ -x "$BIN" ] || { echo "no $BIN" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorbik-measure-XXXXXX")
XVFB_PID=
GAME_PID=
cleanup() {
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 200); do [ -s "$WORK/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$WORK/display")"
# Audio as on a machine with a sound device: the dummy driver runs its thread at real pace.
export SDL_AUDIODRIVER=dummy
cd "$WORK" || exit 1

. "$HERE/cpu.sh"

echo "== start to first frame (ms), 5 starts"
firsts=()
for i in 1 2 3 4 5; do
  read -r window_ms frame_ms pid < <(python3 "$HERE/first_frame.py" "$BIN")
  echo "  run $i: window $window_ms, first frame $frame_ms"
  firsts+=("$frame_ms")
  kill "$pid" 2>/dev/null
  while kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
  rm -f zorbik.scr
done
printf '%s\n' "${firsts[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "  median %d, worst %d\n", v[int((NR + 1) / 2)], v[NR] }'

echo "== idle CPU and memory"
read -r _ _ GAME_PID < <(python3 "$HERE/first_frame.py" "$BIN")
sleep 2  # the title has risen in
echo "  title menu, 10 s: $(cpu_percent "$GAME_PID" 10) % of a core"
WID=$(xdotool search --name '^Zorbik$' | head -n1)
timeout 5 xdotool windowfocus --sync "$WID"
xdotool key s
sleep 2  # the score screen has risen in and waits for a key
echo "  high-score screen, 10 s: $(cpu_percent "$GAME_PID" 10) % of a core"
echo "  peak RSS: $(awk '/VmHWM/ { print $2, $3 }' /proc/"$GAME_PID"/status)"
kill "$GAME_PID"
GAME_PID=

if [ -x "$BUILD/zorbik_bench" ]; then
  echo "== machine benchmarks on this X display"
  "$BUILD/zorbik_bench" --benchmark_filter='Wait|Present' 2>/dev/null | grep BM_
fi
