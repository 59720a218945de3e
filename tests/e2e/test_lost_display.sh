#!/bin/bash
# The X server killed in play and on the play-again menu: the game saves the run's result as N
# does, says why in one line on stderr and ends with exit code 1, without Xlib's own exit.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

SPEED=20
export SDL_AUDIODRIVER=dummy

# The play-again menu: the blue above the rising panel, and the panel's black shadow.
on_menu() {
  [ "$(pixel "$1" 300 60)" = "srgb(0,0,170)" ] && [ "$(pixel "$1" 562 200)" = "srgb(0,0,0)" ]
}

for where in play menu; do
  start_xvfb
  name="X$where"
  start_game
  wait_window
  PYTHONPATH="$E2E_DIR" /usr/bin/python3 "$E2E_DIR/score_then_leave.py" "$GAME_DIR" "$SPEED" "$name" ||
    fail "$where: no game with a score"
  if [ "$where" = menu ]; then
    xdotool key Escape
    SHOT_BASE=$(ls "$GAME_DIR"/zorbik-*.png | wc -l) shoot_until on_menu
  fi
  kill -KILL "$XVFB_PID"
  wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
  wait_exit 15000
  [ "$GAME_RC" -eq 1 ] || fail "$where: exit code $GAME_RC"
  said=$(cat "$GAME_DIR/stderr")
  [ "$said" = "zorbik: the connection to the display was lost" ] ||
    fail "$where: stderr is not the one line: $said"
  first=$(head -n1 "$GAME_DIR/zorbik.scr" | tr -d '\r')
  score=$(sed -n 2p "$GAME_DIR/zorbik.scr" | tr -d '\r')
  [ "$first" = "$name" ] || fail "$where: $name is not first in the score file (it holds $first)"
  [ "$score" != " 0.0000000000E+00" ] || fail "$where: the result was saved without its score"
  echo "$where: exit 1 after $GAME_MS ms; first row $first,$score; stderr: $said"
done
echo PASS
