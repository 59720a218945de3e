#!/bin/bash
# A cut that turns at its first step on the red area and runs along the edge, in the real
# window: it parts no ground from the rest, so nothing is filled and the level goes on.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

start_xvfb
export SDL_AUDIODRIVER=dummy
start_game
wait_window
/usr/bin/python3 "$E2E_DIR/first_step_turn.py" "$GAME_DIR" 30 || fail "the cut along the edge"
echo PASS
