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

title_shown() { [ "$(pixel "$1" $PANEL_X $PANEL_Y)" = "srgb(170,0,0)" ]; }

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

echo PASS
