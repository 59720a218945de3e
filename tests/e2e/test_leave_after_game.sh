#!/bin/bash
# Leaving in the middle of a game that has scored: closing the window, SIGTERM, SIGINT and SIGHUP
# (the terminal closed) each save the run's result, as N on the play-again menu does, and end
# with exit code 0. The game
# starts from no score file, so the result is the first row.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

SPEED=20

start_xvfb
export SDL_AUDIODRIVER=dummy
for way in close TERM INT HUP; do
  name="L$way"
  start_game
  wait_window
  PYTHONPATH="$E2E_DIR" /usr/bin/python3 "$E2E_DIR/score_then_leave.py" "$GAME_DIR" "$SPEED" "$name" ||
    fail "$way: no game with a score"
  if [ "$way" = close ]; then
    python3 "$E2E_DIR/close_window.py" "$WID" || fail "could not send the close request"
  else
    kill -s "$way" "$GAME_PID"
  fi
  wait_exit 5000
  [ "$GAME_RC" -eq 0 ] || fail "$way: exit code $GAME_RC"
  [ -f "$GAME_DIR/zorbik.scr" ] || fail "$way: no score file"
  [ "$(wc -l <"$GAME_DIR/zorbik.scr")" -eq 21 ] || fail "$way: the score file does not hold 21 lines"
  first=$(head -n1 "$GAME_DIR/zorbik.scr" | tr -d '\r')
  score=$(sed -n 2p "$GAME_DIR/zorbik.scr" | tr -d '\r')
  [ "$first" = "$name" ] ||
    fail "$way: $name is not first in the score file (it holds $first): $(head -n 6 "$GAME_DIR/zorbik.scr" | tr '\r\n' ' |')"
  [ "$score" != " 0.0000000000E+00" ] || fail "$way: the result was saved without its score"
  echo "$way: exit 0 after $GAME_MS ms; first row $first,$score"
done
echo PASS
