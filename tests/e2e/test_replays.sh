#!/bin/bash
# A game played in the window leaves its replay: after a game that scored is cut short by closing
# the window, zorbik-replays/ holds the last game and the row's game, both verify without a window
# to the score the file holds, --replay shows the game in a window until Esc ends it, and the
# score screen offers the row's number.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

SPEED=20
NAME=Rep

start_xvfb
export SDL_AUDIODRIVER=dummy
start_game
wait_window
PYTHONPATH="$E2E_DIR" /usr/bin/python3 "$E2E_DIR/score_then_leave.py" "$GAME_DIR" "$SPEED" "$NAME" ||
  fail "no game with a score"
python3 "$E2E_DIR/close_window.py" "$WID" || fail "could not send the close request"
wait_exit 5000
[ "$GAME_RC" -eq 0 ] || fail "exit code $GAME_RC"

replays=$GAME_DIR/zorbik-replays
[ -f "$replays/last.zrp" ] || fail "no last game in $replays: $(ls "$replays" 2>&1)"
row=$(sed -n 2p "$replays/index" | cut -f1)
[ -n "$row" ] && [ -f "$replays/$row" ] || fail "the index names no row's game: $(cat "$replays/index")"
score=$(sed -n 2p "$GAME_DIR/zorbik.scr" | tr -d '\r' | awk '{ printf "%.0f", $1 }')
level=$(sed -n 3p "$GAME_DIR/zorbik.scr" | tr -d '\r')
for file in "$replays/last.zrp" "$replays/$row"; do
  line=$("$BIN" --verify "$file") || fail "--verify $file exited $?"
  [ "$line" = "$NAME: score $score, level $level" ] ||
    fail "--verify printed '$line', the score file holds $score at level $level"
done
echo "verified: $line"

# Shown in a window: the sign-in form comes first, as the player saw it.
form() { [ "$(pixel "$1" 320 120)" = "srgb(170,0,0)" ]; }
GAME_PID=
(cd "$GAME_DIR" && exec "$BIN" --replay zorbik-replays/last.zrp) >"$GAME_DIR/replay.out" \
  2>"$GAME_DIR/replay.err" &
GAME_PID=$!
wait_window
SHOT_BASE=$(ls "$GAME_DIR"/zorbik-*.png 2>/dev/null | wc -l) shoot_until form
xdotool key Escape
wait_exit 5000
[ "$GAME_RC" -eq 0 ] || fail "--replay ended with exit code $GAME_RC after Esc"
echo "replayed in a window, Esc ended it after $GAME_MS ms"

# The score screen shows the row's number before the row and says what it does; the number plays
# the row's game and the table comes back.
numbered() {
  colours_in "$1" 8x14+72+140 | grep -qi '#FFFFFF' && colours_in "$1" 320x14+184+98 | grep -qi '#FFFF55'
}
(cd "$GAME_DIR" && exec "$BIN") >"$GAME_DIR/again.out" 2>"$GAME_DIR/again.err" &
GAME_PID=$!
wait_window
xdotool key s
SHOT_BASE=$(ls "$GAME_DIR"/zorbik-*.png | wc -l) shoot_until numbered
xdotool key 1
SHOT_BASE=$(ls "$GAME_DIR"/zorbik-*.png | wc -l) shoot_until form
xdotool key Escape
SHOT_BASE=$(ls "$GAME_DIR"/zorbik-*.png | wc -l) shoot_until numbered
echo "the score screen's 1 played the row's game, Esc brought the table back"
title_shown() {
  [ "$(pixel "$1" 70 240)" = "srgb(170,0,0)" ] && [ "$(pixel "$1" 100 300)" = "srgb(170,0,0)" ] &&
    [ "$(pixel "$1" 320 190)" = "srgb(170,0,0)" ]
}
xdotool key x
SHOT_BASE=$(ls "$GAME_DIR"/zorbik-*.png | wc -l) shoot_until title_shown
xdotool key Escape
wait_exit 10000
[ "$GAME_RC" -eq 0 ] || fail "the game ended with exit code $GAME_RC"
echo "Esc on the title ended the game after $GAME_MS ms"
echo PASS
