#!/bin/bash
# The road of a whole run with the real program in a real window under Xvfb: the title, the
# demonstration, the high scores, the sign-in, level 1, level 2, the bonus round, a lost life,
# ESC and N. The speaker is recorded with SDL's disk audio driver, and the level-end fanfare's
# rising run of 180, 240, 300 and 360 Hz must be in the recording.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

# Milliseconds per movement step: the speed typed at the sign-in (the delay unit is 1 here).
SPEED=30

start_xvfb
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE="$WORK/road.raw"
start_game
wait_window

/usr/bin/python3 "$E2E_DIR/road.py" "$GAME_DIR" "$SPEED" || fail "the road was not played to its end"
wait_exit 5000
[ "$GAME_RC" -eq 0 ] || fail "N on the play-again menu: exit code $GAME_RC"
echo "N: exit 0 after $GAME_MS ms"

# The result is in the score file, at the top.
[ -f "$GAME_DIR/zorbik.scr" ] || fail "no score file"
[ "$(wc -l <"$GAME_DIR/zorbik.scr")" -eq 21 ] || fail "the score file does not hold 21 lines"
[ "$(head -n1 "$GAME_DIR/zorbik.scr" | tr -d '\r')" = "ROAD" ] || fail "ROAD is not first in the score file"
echo "score file: $(head -n3 "$GAME_DIR/zorbik.scr" | tr -d '\r' | tr '\n' ' ')"

# The fanfare: short windows of the recording, each one's strongest frequency by FFT, joined into
# runs of one tone. A loaded machine records each tone's pitch faithfully, but the disk driver
# may lose a stretch of the timeline now and then (the speaker then skips ahead to the game's
# time), so a whole fanfare of sixteen tones is too much to ask. What stays is the fanfare's own
# mark: a 360 Hz tone followed at once by 180 Hz, three times in each fanfare, in no other sound
# of the game (the capture's fill rises from 120 to 480 Hz, the other runs fall or climb by 60 Hz
# from elsewhere). Each level end must show the mark at least once.
[ -s "$SDL_DISKAUDIOFILE" ] || fail "nothing recorded"
[ -n "${E2E_KEEP:-}" ] && cp "$SDL_DISKAUDIOFILE" "$E2E_KEEP/"
/usr/bin/python3 - "$SDL_DISKAUDIOFILE" <<'PY' || fail "the recording does not hold the level-end fanfare"
import sys
import numpy as np

rate = 48000
samples = np.fromfile(sys.argv[1], dtype="<i2").astype(np.float64)
window = rate * 20 // 1000  # 20 ms: within one 40 ms tone of the fanfare
hop = rate * 5 // 1000
padded = rate  # 1 Hz bins
peaks = []
for start in range(0, len(samples) - window, hop):
    chunk = samples[start:start + window]
    if np.abs(chunk).max() < 1000:
        peaks.append(0)
        continue
    spectrum = np.abs(np.fft.rfft((chunk - chunk.mean()) * np.hanning(window), padded))
    peaks.append(int(np.argmax(spectrum[20:2000])) + 20)

# Runs of windows that agree within a few hertz: (median frequency, first window, length).
# A run's frequency is the median of its windows: the ones that straddle a change of tone blur.
runs = []
for i, f in enumerate(peaks):
    if runs and abs(runs[-1][2][-1] - f) <= 6:
        runs[-1][2].append(f)
    else:
        runs.append((i, None, [f]))
runs = [(float(np.median(r)), i) for i, _, r in runs if len(r) >= 3]  # 15 ms or more of one tone

def near(f, want):
    return abs(f - want) <= want * 0.04

marks = [runs[k][1] * hop / rate for k in range(len(runs) - 1)
         if near(runs[k][0], 360) and near(runs[k + 1][0], 180)]
# Marks less than two seconds apart belong to one fanfare.
fanfares = []
for t in marks:
    if fanfares and t - fanfares[-1][-1] < 2.0:
        fanfares[-1].append(t)
    else:
        fanfares.append([t])
fanfare = (180, 240, 300, 360) * 4
whole = sum(1 for i in range(len(runs) - len(fanfare) + 1)
            if all(near(runs[i + k][0], want) for k, want in enumerate(fanfare)))
print(f"{len(samples) / rate:.1f} s recorded; fanfares marked: {len(fanfares)} "
      f"(marks {[len(f) for f in fanfares]}), whole: {whole}; three level ends")
sys.exit(0 if len(fanfares) == 3 else "not three fanfares in the recording")
PY

echo PASS
