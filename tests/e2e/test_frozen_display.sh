#!/bin/bash
# An X server that no longer answers (stopped with SIGSTOP), then SIGTERM: the game saves the
# run's result and ends, with code 0, within 3 s of the save, though the server never answers.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

SPEED=20
export SDL_AUDIODRIVER=dummy

start_xvfb
name=FROZEN
start_game
wait_window
PYTHONPATH="$E2E_DIR" /usr/bin/python3 "$E2E_DIR/score_then_leave.py" "$GAME_DIR" "$SPEED" "$name" ||
  fail "no game with a score"
kill -STOP "$XVFB_PID"
kill -TERM "$GAME_PID"
# The save: the result's row appears in the score file.
deadline=$(($(now_ms) + 10000))
until [ -f "$GAME_DIR/zorbik.scr" ] && [ "$(head -n1 "$GAME_DIR/zorbik.scr" | tr -d '\r')" = "$name" ]; do
  [ "$(now_ms)" -lt "$deadline" ] || { kill -CONT "$XVFB_PID"; fail "not saved within 10 s"; }
  sleep 0.02
done
saved_at=$(now_ms)
ended=yes
while kill -0 "$GAME_PID" 2>/dev/null; do
  if [ $(($(now_ms) - saved_at)) -gt 3000 ]; then
    ended=no
    break
  fi
  sleep 0.02
done
kill -CONT "$XVFB_PID"
[ "$ended" = yes ] || fail "the game still runs 3 s after the save"
after=$(($(now_ms) - saved_at))
wait_exit 5000
[ "$GAME_RC" -eq 0 ] || fail "exit code $GAME_RC"
echo "saved, then ended about $after ms later with exit code 0"
echo PASS
