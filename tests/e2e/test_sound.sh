#!/bin/bash
# The speaker, recorded: SDL's disk audio driver writes what the device played. The title rises
# on a tone that climbs 4 Hz a row for 25 rows of 30 ms; the first four rows (4 to 16 Hz) are
# below the speaker's floor and stay silent, so 21 rows sound, from 20 Hz up to 100 Hz.
# The disk driver takes its buffers a little slower than 48 kHz, so the recording runs a few
# percent short of the 630 ms the game sounded.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

title_up() {
  [ "$(pixel "$1" 70 240)" = "srgb(170,0,0)" ] && [ "$(pixel "$1" 100 300)" = "srgb(170,0,0)" ]
}

start_xvfb
export SDL_AUDIODRIVER=disk
GAME_DIR_RAW="$WORK/speaker.raw"
export SDL_DISKAUDIOFILE="$GAME_DIR_RAW"
start_game
wait_window
shoot_until title_up
# The title's tone must be in the recording whole before the program ends: wait until the
# recording holds sound followed by a fifth of a second of silence.
deadline=$(($(now_ms) + 20000))
until python3 - "$GAME_DIR_RAW" <<'PY'
import sys
from array import array

samples = array("h")
try:
    with open(sys.argv[1], "rb") as f:
        samples.frombytes(f.read())
except OSError:
    sys.exit(1)
last = max((i for i, v in enumerate(samples) if v != 0), default=-1)
sys.exit(0 if last >= 0 and len(samples) - last > 48000 // 5 else 1)
PY
do
  [ "$(now_ms)" -lt "$deadline" ] || fail "the recording never held the whole tone"
  sleep 0.1
done
xdotool key Escape
wait_exit 3000
[ "$GAME_RC" -eq 0 ] || fail "exit code $GAME_RC"
[ -s "$GAME_DIR_RAW" ] || fail "nothing recorded"

# 48 kHz, mono, signed 16-bit little-endian, as the device was opened.
python3 - "$GAME_DIR_RAW" <<'PY' || fail "the recording does not hold the title's tone"
import sys
from array import array

samples = array("h")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read())
if sys.byteorder != "little":
    samples.byteswap()
rate = 48000
sounding = [i for i, v in enumerate(samples) if v != 0]
if not sounding:
    sys.exit("silence throughout")
first, last = sounding[0], sounding[-1]
span_ms = (last - first + 1) * 1000 / rate

def half_periods(begin, end):
    """Sign changes of the square wave between two sample positions."""
    return sum(1 for k in range(begin + 1, end)
               if samples[k] and samples[k - 1] and (samples[k] > 0) != (samples[k - 1] > 0))

window = rate * 90 // 1000  # three rows
low = half_periods(first, first + window)      # 20, 24 and 28 Hz: about 4
high = half_periods(last - window, last + 1)   # 92, 96 and 100 Hz: about 17
print(f"tone sounds {span_ms:.1f} ms; half periods in its first 90 ms {low}, last 90 ms {high}")
ok = 580 <= span_ms <= 700 and low <= 8 and 14 <= high <= 20
sys.exit(0 if ok else "not the rising 20-100 Hz tone of 21 rows of 30 ms")
PY
echo PASS
