#!/bin/bash
# A game-controller press against a key press, each timed from the press to the window's pixels
# changing, in play at speed 10 with the marker on the bottom lane. The game runs in the pad
# driver (SDL's virtual joystick plugged into its process), a player with only a pad signs in,
# and bench/pad_probe.cpp presses Right and Left, alternately by XTest and by the pad. Xvfb, the
# game and the probe each get a core of their own; their CPU cost while a pad is plugged in is
# printed too.
# Usage: bench/pad_latency.sh [BUILD_DIR] [PRESSES]   (defaults: build, 60 of each kind; then
# REST_PRESSES, 20 unless given, of each 4 s apart)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(readlink -f "${1:-$HERE/../build}")
PRESSES=${2:-60}
DRIVER="$BUILD/zorbik_pad_driver"
PROBE="$BUILD/zorbik_pad_probe"
[ -x "$DRIVER" ] && [ -x "$PROBE" ] || { echo "no $DRIVER or $PROBE (libxtst-dev?)" >&2; exit 1; }
. "$HERE/xvfb.sh"
CPUS=$(nproc)
bench_xvfb pad-latency $((CPUS - 1))
HOLDER=
trap 'bench_cleanup; [ -n "$HOLDER" ] && kill "$HOLDER" 2>/dev/null' EXIT
cd "$WORK" || exit 1
export SDL_AUDIODRIVER=dummy

mkfifo pad
taskset -c $((CPUS - 2)) "$DRIVER" <pad >out 2>err &
GAME_PID=$!
sleep 100000 >pad &  # keeps the driver's standard input open between commands
HOLDER=$!
say() { echo "$1" >pad; }
# Waits for the driver's answer to the last command that gives it ($1 a pattern).
answered() {
  for _ in $(seq 400); do grep -q "$1" err && return 0; sleep 0.05; done
  echo "the driver never said $1: $(tail -n 3 err)" >&2
  exit 1
}
for _ in $(seq 200); do
  WID=$(xdotool search --name '^Zorbik$' 2>/dev/null | head -n1)
  [ -n "$WID" ] && break
  sleep 0.05
done
xdotool windowfocus --sync "$WID"
sleep 3  # the title has risen
tick=$(getconf CLK_TCK)
cpu_for() {  # what: the game's CPU over 10 s
  local before after
  before=$(awk '{print $14 + $15}' "/proc/$GAME_PID/stat")
  sleep 10
  after=$(awk '{print $14 + $15}' "/proc/$GAME_PID/stat")
  awk -v t=$((after - before)) -v hz="$tick" -v what="$1" \
    'BEGIN { printf "game CPU %s: %.2f %%\n", what, 100 * t / hz / 10 }'
}
cpu_for "at the title, no pad"
say plug
answered "pad: plugged"
sleep 4
cpu_for "at the title, pad plugged in and at rest"
# A on the title; then the form: name A, speed 10 (Up, Right, Down twice, Enter), sound on, game type 1.
taps=(a WAIT dpup a dpup dpright dpdown dpdown a dpup a dpup a)
for t in "${taps[@]}"; do
  if [ "$t" = WAIT ]; then sleep 4; continue; fi
  say "tap $t"
  sleep 0.2
done
sleep 12  # the stopwatch and the rising field

before=$(awk '{print $14 + $15}' "/proc/$GAME_PID/stat")
start=$(date +%s%N)
taskset -c $((CPUS - 3)) "$PROBE" "$WID" pad "$PRESSES" >probe.out
end=$(date +%s%N)
after=$(awk '{print $14 + $15}' "/proc/$GAME_PID/stat")
grep -E '^(key|pad):' probe.out
awk -v t=$((after - before)) -v hz="$tick" -v ns=$((end - start)) \
  'BEGIN { printf "game CPU while probed: %.1f %%\n", 100 * t / hz / (ns / 1e9) }'

# The first press after the pad has rested: presses 4 s apart.
if [ "${REST_PRESSES:-20}" -gt 0 ]; then
  taskset -c $((CPUS - 3)) "$PROBE" "$WID" pad "${REST_PRESSES:-20}" 4000 >rest.out
  sed -n 's/^\(key\|pad\):/\1, presses 4 s apart:/p' rest.out
fi
# In play, no presses: what the looks at a plugged-in pad cost.
sleep 4
cpu_for "in play, pad plugged in and at rest"
say unplug
answered "pad: unplugged"
sleep 1
cpu_for "in play, no pad"
