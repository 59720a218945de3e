#!/bin/bash
# Keys through a real X server, seen in the score file: a lower-case letter typed through text
# input opens the score screen, Delete there leaves the table alone, F1 (a key without a
# character: 0, then 59) resets and saves it, and F12 (the window's screenshot key) never reaches
# the game.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

title_shown() {
  [ "$(pixel "$1" 70 240)" = "srgb(170,0,0)" ] && [ "$(pixel "$1" 100 300)" = "srgb(170,0,0)" ] &&
    [ "$(pixel "$1" 320 190)" = "srgb(170,0,0)" ]
}

# The score screen, listed in full: its yellow "Press F1" line under the blue list.
score_shown() {
  [ "$(pixel "$1" 320 190)" = "srgb(0,0,170)" ] && [ "$(pixel "$1" 211 324)" = "srgb(255,255,85)" ]
}

# A table whose first row is ANN, 500 points, level 3; the other six are empty.
{
  printf 'ANN\n 5.0000000000E+02\n3\n'
  for _ in 1 2 3 4 5 6; do printf 'NoName\n 0.0000000000E+00\n0\n'; done
} >"$WORK/zorbik.scr"
# The name on the first row (the game writes its lines with CR LF).
first_name() { head -n1 "$GAME_DIR/zorbik.scr" 2>/dev/null | tr -d '\r'; }

start_xvfb
start_game "$WORK/zorbik.scr"
wait_window
shoot_until title_shown
[ "$(first_name)" = ANN ] || fail "the prepared table did not load: $(first_name)"

# s opens the score screen, which reads one key: a key without a character there (0, then its
# scan code) would reset the table. The screenshots taken while it waits press F12 again and again;
# x then leaves it, and the title rises in again.
scores_shown() {
  [ "$(pixel "$1" 300 150)" = "srgb(0,0,170)" ] && [ "$(pixel "$1" 100 300)" = "srgb(0,0,170)" ]
}
xdotool key s
SHOT_BASE=$(find "$GAME_DIR" -name 'zorbik-*.png' | wc -l) shoot_until scores_shown
xdotool key F12 x
SHOT_BASE=$(find "$GAME_DIR" -name 'zorbik-*.png' | wc -l) shoot_until title_shown
[ "$(first_name)" = ANN ] || fail "F12 reached the game: the table was reset"
echo "s, F12 on the score screen, x: the score screen came and went, table kept"

# Delete on the score screen (a key without a character too: 0, then 83) only leaves it.
xdotool key s
SHOT_BASE=$(find "$GAME_DIR" -name 'zorbik-*.png' | wc -l) shoot_until score_shown
xdotool key Delete
SHOT_BASE=$(find "$GAME_DIR" -name 'zorbik-*.png' | wc -l) shoot_until title_shown
[ "$(first_name)" = ANN ] || fail "Delete on the score screen reset the table"
echo "s, Delete: the score screen came and went, table kept"

# F1 on the score screen resets and saves the table.
xdotool key s F1
deadline=$(($(now_ms) + 10000))
while [ "$(first_name)" != NoName ] && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
[ "$(first_name)" = NoName ] || fail "F1 on the score screen did not reset the table"
echo "s, F1: table reset and saved"

SHOT_BASE=$(find "$GAME_DIR" -name 'zorbik-*.png' | wc -l) shoot_until title_shown
xdotool key Escape
wait_exit 2000
[ "$GAME_RC" -eq 0 ] || fail "Esc: exit code $GAME_RC"
echo PASS
