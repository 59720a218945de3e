#!/bin/bash
# The real program in a real window under Xvfb: the title comes up and F12 saves it as shown;
# Esc, closing the window, SIGTERM and SIGINT each end the program with exit code 0.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

# The title menu as the text screen draws it: 640x350; a white subtitle on row 13; the red
# panel behind the menu lines (their backgrounds do not blink); a blue banner background.
title_shown() {
  local f=$1
  [ "$(convert "$f" -format '%wx%h' info: 2>/dev/null)" = 640x350 ] || return 1
  [ "$(colours_in "$f" 640x350+0+0 | wc -l)" -ge 2 ] || return 1
  local p
  for p in "70 240" "100 300" "320 190"; do
    # shellcheck disable=SC2086
    [ "$(pixel "$f" $p)" = "srgb(170,0,0)" ] || return 1
  done
  colours_in "$f" 640x14+0+168 | grep -qi '^#FFFFFF$' || return 1
  colours_in "$f" 640x112+0+28 | grep -qi '^#0000AA$' || return 1
}

start_xvfb

# 1. The title, then Esc.
start_game
wait_window
shoot_until title_shown
echo "title shown: $(basename "$SHOT")"
first_shot=$SHOT
xdotool key Escape
wait_exit 2000
[ "$GAME_RC" -eq 0 ] || fail "Esc on the title: exit code $GAME_RC"
echo "Esc: exit 0 after $GAME_MS ms"
grep -q "Graphics error" "$GAME_DIR/stdout" && fail "Graphics error with a display"

# 2. Closing the window, as a window manager's close button asks. Screenshots already in the
# directory are kept: the next one is numbered after the highest (42 here, or the wait fails).
cp "$first_shot" "$WORK/zorbik-0041.png"
start_game "$WORK/zorbik-0041.png"
wait_window
SHOT_BASE=41 shoot_until title_shown
python3 "$E2E_DIR/close_window.py" "$WID" || fail "could not send the close request"
wait_exit 3000
[ "$GAME_RC" -eq 0 ] || fail "closing the window: exit code $GAME_RC"
echo "window closed: exit 0 after $GAME_MS ms"

# 3 and 4. SIGTERM and SIGINT, once the title is up.
for sig in TERM INT; do
  start_game
  wait_window
  shoot_until title_shown
  kill -s "$sig" "$GAME_PID"
  wait_exit 3000
  [ "$GAME_RC" -eq 0 ] || fail "SIG$sig: exit code $GAME_RC"
  echo "SIG$sig: exit 0 after $GAME_MS ms"
done

echo PASS
