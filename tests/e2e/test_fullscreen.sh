#!/bin/bash
# Alt+Enter under an X server with no window manager: the window covers the screen and shows the
# whole 4:3 picture, letterboxed; a second Alt+Enter brings back the place and size from before,
# with the whole picture again. "The whole picture" is what the X server shows in the window's
# letterboxed area, shrunk to 640x350 and compared with the game's own F12 screenshot: a picture
# zoomed for another size, or cropped, differs from it several times more than the sharp
# bilinear smoothing does.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

# The title menu's text screen (as in test_title.sh): its red panel behind the menu lines.
title_shown() {
  local p
  for p in "70 240" "100 300" "320 190"; do
    # shellcheck disable=SC2086
    [ "$(pixel "$1" $p)" = "srgb(170,0,0)" ] || return 1
  done
}

# How far the window's picture is from the screenshot: the normalised RMSE, 0 to 1.
picture_distance() {
  local shot=$1 PW PH PX PY
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  import -window root "$WORK/root.png" 2>/dev/null || return 1
  if [ $((WIDTH * 3)) -gt $((HEIGHT * 4)) ]; then
    PH=$HEIGHT
    PW=$((HEIGHT * 4 / 3))
  else
    PW=$WIDTH
    PH=$((WIDTH * 3 / 4))
  fi
  PX=$((X + (WIDTH - PW) / 2))
  PY=$((Y + (HEIGHT - PH) / 2))
  convert "$WORK/root.png" -crop "${PW}x${PH}+${PX}+${PY}" +repage -filter Box \
    -resize '640x350!' "$WORK/picture.png" 2>/dev/null || return 1
  compare -metric RMSE "$WORK/picture.png" "$shot" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p'
}

# Waits until the window has the given geometry and shows the whole picture.
wait_whole_picture() {  # what x y width height
  local what=$1 want="$2 $3 $4 $5" deadline=$(($(now_ms) + 15000)) got distance
  while [ "$(now_ms)" -lt "$deadline" ]; do
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended ($what)"
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    got="$X $Y $WIDTH $HEIGHT"
    if [ "$got" = "$want" ]; then
      distance=$(picture_distance "$SHOT")
      if [ -n "$distance" ] && awk -v d="$distance" 'BEGIN { exit !(d < 0.15) }'; then
        echo "$what: window $got, picture distance $distance"
        return 0
      fi
    fi
    sleep 0.1
  done
  fail "$what: window $got (want $want), picture distance ${distance:-none}"
}

start_xvfb
read -r SCREEN_W SCREEN_H < <(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
start_game
wait_window
shoot_until title_shown
eval "$(xdotool getwindowgeometry --shell "$WID")"
BEFORE="$X $Y $WIDTH $HEIGHT"
# shellcheck disable=SC2086
wait_whole_picture "before Alt+Enter" $BEFORE

xdotool key alt+Return
wait_whole_picture "after Alt+Enter" 0 0 "$SCREEN_W" "$SCREEN_H"
xdotool key alt+Return
# shellcheck disable=SC2086
wait_whole_picture "after Alt+Enter twice" $BEFORE

# And the game still takes its keys.
xdotool key Escape
wait_exit 3000
[ "$GAME_RC" -eq 0 ] || fail "Esc on the title: exit code $GAME_RC"
echo PASS
