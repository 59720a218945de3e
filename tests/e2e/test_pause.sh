#!/bin/bash
# The pause in a real window: the Pause key, and another window taking the focus, dim the picture
# in the window and write PAUSED over it, while F12 still saves the game's own picture; a key
# resumes and never reaches the game. A game that starts normally prints nothing on stderr.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

# The title's red menu panel, in the game's pixels and in the 1280x960 window's (2 x 960/350).
PANEL_X=100 PANEL_Y=300
WIN_PANEL_X=201 WIN_PANEL_Y=823
# The middle of the window, where the word goes (about a third of the width).
WORD_AREA=420x130+430+415

# The title has risen all the way in: the panel reaches up to its top row (13) too. A pause that
# came while the title still rose would hold it a row low, the subtitle where the checks below
# expect none of its white.
title_shown() {
  [ "$(pixel "$1" $PANEL_X $PANEL_Y)" = "srgb(170,0,0)" ] && [ "$(pixel "$1" $PANEL_X 183)" = "srgb(170,0,0)" ]
}

SHOTS=0
# Saves what the window shows now, as the X server has it; sets WIN_SHOT.
window_shot() {
  SHOTS=$((SHOTS + 1))
  WIN_SHOT="$WORK/window-$SHOTS.png"
  import -window "$WID" "$WIN_SHOT" 2>/dev/null
}

white_pixels() {
  convert "$1" -crop "$WORD_AREA" +repage -fill black +opaque '#FFFFFF' -format '%[fx:w*h*mean]' \
    info: 2>/dev/null | cut -d. -f1
}

# The picture dimmed to three eighths, and the word in pure white (the dimmed title has none).
window_paused() {
  [ "$(pixel "$1" $WIN_PANEL_X $WIN_PANEL_Y)" = "srgb(63,0,0)" ] && [ "$(white_pixels "$1")" -gt 2000 ]
}
# Any picture: the word is there (nothing else in a dimmed picture is pure white).
window_word() { [ "$(white_pixels "$1")" -gt 2000 ]; }
window_running() { [ "$(pixel "$1" $WIN_PANEL_X $WIN_PANEL_Y)" = "srgb(170,0,0)" ]; }

# Takes window shots until one passes the check named in $1.
window_until() {
  local check=$1 deadline=$(($(now_ms) + 10000))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for the window"
    window_shot
    "$check" "$WIN_SHOT" && return 0
    sleep 0.05
  done
  fail "the window never passed $check"
}

# Escape at the title ends the game; had the resuming key reached the game, it would be on the
# score screen (s), and Escape would only take it back to the title.
expect_exit_on_escape() {
  xdotool key Escape
  wait_exit 3000
  [ "$GAME_RC" -eq 0 ] || fail "Esc: exit code $GAME_RC"
}

start_xvfb

# 1. The Pause key.
start_game
wait_window
shoot_until title_shown
[ -s "$GAME_DIR/stderr" ] && fail "a normal start printed on stderr: $(head -c 300 "$GAME_DIR/stderr")"
echo "started with nothing on stderr"
window_until window_running

xdotool key Pause
window_until window_paused
echo "Pause: the window dims and says PAUSED"

# F12 in the pause saves the game's picture, undimmed and without the word, and keeps the pause.
SHOT_BASE=$(find "$GAME_DIR" -name 'zorbik-*.png' | wc -l) shoot_until title_shown
# The word's place above and below the white subtitle: white there is the word's alone.
for area in 192x12+224+155 192x12+224+184; do
  [ -z "$(colours_in "$SHOT" "$area" | grep -i '^#FFFFFF$')" ] || fail "F12 saved the word ($area)"
done
window_shot
window_paused "$WIN_SHOT" || fail "F12 ended the pause"
echo "F12 in the pause: the game's own picture, and still paused"

xdotool key s
window_until window_running
echo "s resumed"
expect_exit_on_escape
echo "the resuming s never reached the game"

# 2. Another window takes the focus.
start_game
wait_window
shoot_until title_shown
window_until window_running
python3 "$E2E_DIR/take_focus.py" >"$WORK/focus.out" 2>&1 &
FOCUS_PID=$!
deadline=$(($(now_ms) + 10000))
until grep -q focused "$WORK/focus.out"; do
  kill -0 "$FOCUS_PID" 2>/dev/null || fail "the second client failed: $(cat "$WORK/focus.out")"
  [ "$(now_ms)" -lt "$deadline" ] || fail "the second client never took the focus"
  sleep 0.05
done
window_until window_paused
echo "focus lost: paused"
kill "$FOCUS_PID"
wait "$FOCUS_PID" 2>/dev/null
timeout 5 xdotool windowfocus --sync "$WID" || fail "the focus did not come back"
# The focus coming back does not resume by itself: once F12 has come through, still paused.
SHOT_BASE=$(find "$GAME_DIR" -name 'zorbik-*.png' | wc -l) shoot_until title_shown
window_shot
window_paused "$WIN_SHOT" || fail "the focus coming back resumed the game"
echo "focus back: still paused until a key"
xdotool key s
window_until window_running
expect_exit_on_escape
echo "the resuming s never reached the game"

# 3. The speaker in a pause, recorded by SDL's disk driver (48 kHz, signed 16-bit, mono). The
# title rises on 21 sounding rows of 30 ms, the sign-in's backdrop on 21 of 50 ms, and its title
# unrolls with 12 clicks of 20 ms: 1920 ms of tone (the driver plays up to a tenth short). A
# pause in the middle of the backdrop's rows is silence in the recording, and the rows after it
# sound on.
start_game_recording() {
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/speaker.raw" start_game
}
# The backdrop's top row, the yellow date on red, has risen to between rows 6 and 18: the first
# column's yellow pixels start between y 70 and 252.
sliding() {
  local top
  top=$(convert "$1" -crop 8x350+0+0 +repage -fill black +opaque '#FFFF55' -format '%@' info: \
    2>/dev/null | sed -n 's/^[0-9]*x[0-9]*+[0-9]*+\([0-9]*\)$/\1/p')
  [ -n "$top" ] && [ "$top" -ge 70 ] && [ "$top" -le 252 ]
}
form_ready() { colours_in "$1" 8x14+272+56 | grep -qi '^#FFFF55$'; }
recorded() { stat -c %s "$WORK/speaker.raw" 2>/dev/null || echo 0; }

start_game_recording
wait_window
shoot_until title_shown
xdotool key space
SHOT_BASE=$(find "$GAME_DIR" -name 'zorbik-*.png' | wc -l) shoot_until sliding
xdotool key Pause
window_until window_word
# Hold the pause while the device plays a second (96000 bytes) of it.
from=$(recorded)
deadline=$(($(now_ms) + 10000))
until [ $(($(recorded) - from)) -ge 96000 ]; do
  [ "$(now_ms)" -lt "$deadline" ] || fail "the recording stopped growing"
  sleep 0.05
done
pause_bytes=$(($(recorded) - from))
xdotool key q
SHOT_BASE=$(find "$GAME_DIR" -name 'zorbik-*.png' | wc -l) shoot_until form_ready
kill "$GAME_PID"
wait_exit 3000
python3 - "$WORK/speaker.raw" "$pause_bytes" <<'PY' || fail "the pause did not silence the slide's tones"
import sys
from array import array

samples = array("h")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read())
if sys.byteorder != "little":
    samples.byteswap()
rate = 48000
held = int(sys.argv[2]) // 2  # samples the device played while the pause was held, at least
sounding = [i for i, v in enumerate(samples) if v != 0]
if not sounding:
    sys.exit("silence throughout")
first, last = sounding[0], sounding[-1]
# The longest silence between the first and the last sounding sample; a square wave is never 0.
gap, run = 0, 0
for v in samples[first:last + 1]:
    run = run + 1 if v == 0 else 0
    gap = max(gap, run)
tones_ms = len(sounding) * 1000 / rate
print(f"silence of {gap * 1000 / rate:.0f} ms among the tones (the pause held for at least "
      f"{held * 1000 / rate:.0f} ms); the tones sound {tones_ms:.0f} ms of 1920")
ok = gap >= held and 1600 <= tones_ms <= 2000
sys.exit(0 if ok else "no pause-long silence, or the tones not their length")
PY
echo "the pause silenced the slide's tones, which sounded their length around it"

echo PASS
