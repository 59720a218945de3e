#!/bin/bash
# F12 where no picture can be saved (the folder it goes to was removed under the game): the game
# says so with a line on stderr and a short low tone, 150 ms of 220 Hz, and plays on.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

title_up() {
  [ "$(pixel "$1" 70 240)" = "srgb(170,0,0)" ] && [ "$(pixel "$1" 100 300)" = "srgb(170,0,0)" ]
}

# The recording holds sound and then a fifth of a second of silence: the last tone is whole.
RAW="$WORK/speaker.raw"
tone_done() {
  python3 - "$RAW" "$1" <<'PY'
import sys
from array import array

samples = array("h")
try:
    with open(sys.argv[1], "rb") as f:
        samples.frombytes(f.read())
except OSError:
    sys.exit(1)
since = int(sys.argv[2])
last = max((i for i in range(since, len(samples)) if samples[i] != 0), default=-1)
sys.exit(0 if last >= 0 and len(samples) - last > 48000 // 5 else 1)
PY
}

wait_tone() {
  local deadline=$(($(now_ms) + 20000))
  until tone_done "$1"; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "$2"
    sleep 0.1
  done
}

start_xvfb
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE="$RAW"
GAME_DIR=$(mktemp -d "$WORK/run-XXXXXX")
(cd "$GAME_DIR" && exec "$BIN") >"$WORK/stdout" 2>"$WORK/stderr" &
GAME_PID=$!
wait_window
shoot_until title_up
wait_tone 0 "the title's tone never ended"
before=$(($(stat -c %s "$RAW") / 2))

rm -rf "$GAME_DIR"
xdotool key F12
deadline=$(($(now_ms) + 5000))
line="zorbik: the screenshot could not be saved: the folder is gone"
until grep -qxF "$line" "$WORK/stderr"; do
  [ "$(now_ms)" -lt "$deadline" ] || fail "no word of the failed screenshot: $(cat "$WORK/stderr")"
  sleep 0.05
done
wait_tone "$before" "no tone after the failed screenshot"

python3 - "$RAW" "$before" <<'PY' || fail "the recording does not hold the failure's tone"
import sys
from array import array

samples = array("h")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read())
if sys.byteorder != "little":
    samples.byteswap()
rate = 48000
since = int(sys.argv[2])
sounding = [i for i in range(since, len(samples)) if samples[i] != 0]
if not sounding:
    sys.exit("silence after the failed screenshot")
first, last = sounding[0], sounding[-1]
span_ms = (last - first + 1) * 1000 / rate
halves = sum(1 for k in range(first + 1, last + 1)
             if samples[k] and samples[k - 1] and (samples[k] > 0) != (samples[k - 1] > 0))
hz = halves / 2 / ((last - first + 1) / rate)
print(f"failure tone: {span_ms:.1f} ms at about {hz:.0f} Hz")
sys.exit(0 if 120 <= span_ms <= 170 and 200 <= hz <= 240 else "not 150 ms of 220 Hz")
PY
xdotool key Escape
wait_exit 3000
[ "$GAME_RC" -eq 0 ] || fail "exit code $GAME_RC"
echo PASS
