#!/bin/bash
# A player with only a game controller, in a real window: the game runs in the pad driver, which
# plugs SDL's virtual joystick into its process and works it from commands. A on the title starts
# a game, the sign-in is answered with the D-pad and A, the D-pad and the stick steer the marker
# along the bottom lane, Start pauses (the window dims, the game stands still), a button resumes
# and does nothing else, B opens the play-again menu, Down and A start a new game, and Up, Up and
# A leave. Pulled out and plugged in again, the pad still steers.
set -u
BIN=$(readlink -f "$1")
DRIVER="$(dirname "$BIN")/zorbik_pad_driver"
source "$(dirname "$0")/lib.sh"
[ -x "$DRIVER" ] || fail "no $DRIVER"

HOLDER=
trap '[ -n "$HOLDER" ] && kill "$HOLDER" 2>/dev/null; cleanup' EXIT

# The title's red menu panel; the sign-in form's title unrolled (the name is asked next); play:
# the red field and the blue frame.
title_shown() { [ "$(pixel "$1" 100 300)" = "srgb(170,0,0)" ] && [ "$(pixel "$1" 100 183)" = "srgb(170,0,0)" ]; }
form_ready() { colours_in "$1" 8x14+272+56 | grep -qi '^#FFFF55$'; }
playing() {
  # The frame's blue on both sides, never crossed by a meanie (a pause may freeze one anywhere on
  # the red), and the marker on the bottom lane.
  [ "$(pixel "$1" 20 200)" = "srgb(0,0,170)" ] && [ "$(pixel "$1" 605 100)" = "srgb(0,0,170)" ] &&
    [ -n "$(marker_x "$1")" ]
}
# The play-again menu: its red panel, and the green question on it.
menu_shown() {
  [ "$(pixel "$1" 115 85)" = "srgb(170,0,0)" ] && colours_in "$1" 300x20+190+110 | grep -qi '^#00AA00$'
}
# The leftmost column of the marker on the bottom lane (Yellow over Blue), empty when it is not
# there.
marker_x() {
  convert "$1" -crop 640x3+0+326 +repage txt:- 2>/dev/null | grep -i '#FFFF55' | head -n1 |
    cut -d, -f1
}
# The name field's first cell holds a letter: some white in it.
field_letter() { colours_in "$1" 8x14+328+98 | grep -qi '^#FFFFFF$'; }

# The window as the X server has it: the pause dims it to three eighths.
WIN_SHOTS=0
window_shot() {
  WIN_SHOTS=$((WIN_SHOTS + 1))
  WIN_SHOT="$WORK/window-$WIN_SHOTS.png"
  import -window "$WID" "$WIN_SHOT" 2>/dev/null
}
# The left frame's blue, at window (30, 548): dimmed in a pause.
window_paused() { [ "$(pixel "$1" 30 548)" = "srgb(0,0,63)" ]; }
window_running() { [ "$(pixel "$1" 30 548)" = "srgb(0,0,170)" ]; }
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
shots() { find "$GAME_DIR" -name 'zorbik-*.png' | wc -l; }
shoot() { SHOT_BASE=$(shots) shoot_until "$@"; }

# Commands to the driver, and its answers on the game's stderr.
say() { echo "$1" >"$GAME_DIR/pad"; }
answered() {
  local deadline=$(($(now_ms) + 20000))
  until [ "$(grep -c "^pad: $1\$" "$GAME_DIR/stderr")" -ge "$2" ]; do
    grep -q '^pad: error' "$GAME_DIR/stderr" && fail "the driver: $(grep '^pad: error' "$GAME_DIR/stderr")"
    [ "$(now_ms)" -lt "$deadline" ] || fail "the driver never said '$1' ($2 times)"
    sleep 0.02
  done
}
declare -A TAPPED  # taps sent so far, by button
tap() {
  TAPPED[$1]=$((${TAPPED[$1]:-0} + 1))
  say "tap $1"
  answered "tap $1" "${TAPPED[$1]}"
}

start_xvfb
GAME_DIR=$(mktemp -d "$WORK/run-XXXXXX")
mkfifo "$GAME_DIR/pad"
(cd "$GAME_DIR" && exec "$DRIVER" <pad) >"$GAME_DIR/stdout" 2>"$GAME_DIR/stderr" &
GAME_PID=$!
sleep 100000 >"$GAME_DIR/pad" &  # keeps the driver's input open between commands
HOLDER=$!
wait_window
shoot title_shown
say plug
answered plugged 1
echo "a pad plugged in and opened"

# 1. From the title through the sign-in with the pad alone.
tap a
shoot form_ready
tap dpup
tap dpup  # B, shown in the field before it is taken
shoot field_letter
tap a
for t in dpup dpright dpdown dpdown a; do tap "$t"; done  # speed 1, then 0: 10
for t in dpdown dpdown a; do tap "$t"; done                # Y, then N: sound off
for t in dpup a; do tap "$t"; done                         # game type 1
shoot playing 40000
start_x=$(marker_x "$SHOT")
echo "A on the title and the D-pad and A in the form: in play, the marker at x $start_x"

# 2. Steering: the D-pad moves the marker right along the lane, the stick left; A stops it.
tap dpright
moved_right() { x=$(marker_x "$1") && [ -n "$x" ] && [ "$x" -gt $((start_x + 40)) ]; }
shoot moved_right
far_x=$(marker_x "$SHOT")
say "axis leftx -30000"
answered "axis leftx -30000" 1
moved_left() { x=$(marker_x "$1") && [ -n "$x" ] && [ "$x" -lt $((far_x - 40)) ]; }
shoot moved_left
say "axis leftx 0"
answered "axis leftx 0" 1
tap a
# The marker stands: at one place in shots taken over half a second at least.
stopped() {
  local x
  x=$(marker_x "$1")
  if [ -n "${last_x:-}" ] && [ "$x" = "$last_x" ]; then
    [ $(($(now_ms) - since)) -ge 500 ] && return 0
    return 1
  fi
  last_x=$x
  since=$(now_ms)
  return 1
}
shoot stopped
echo "the D-pad steered right, the stick left, A stopped the marker at x $last_x"

# 3. Start pauses: the window dims and the game stands still; a button resumes and does nothing
#    else (Up, had it reached the game, would cut into the field).
tap start
window_until window_paused
shoot playing
first=$SHOT
sleep 0.5
shoot playing
cmp -s <(convert "$first" rgb:-) <(convert "$SHOT" rgb:-) || fail "the game moved in the pause"
tap dpup
window_until window_running
sleep 0.5
shoot playing
now_x=$(marker_x "$SHOT")
[ "$now_x" = "$last_x" ] || fail "the resuming Up moved the marker (x $last_x, now '$now_x')"
echo "Start paused, the picture stood still, Up resumed and did nothing else"

# 4. Pulled out and plugged in again, the pad steers as before.
say unplug
answered unplugged 1
say plug
answered plugged 2
tap dpleft
moved_on() { x=$(marker_x "$1") && [ -n "$x" ] && [ "$x" -lt $((last_x - 40)) ]; }
shoot moved_on
tap a
echo "unplugged and plugged in again: still steering"

# 5. B opens the play-again menu; Down picks Y, A takes it: a new game, the marker at its start.
tap b
shoot menu_shown 20000
tap dpdown
tap a
at_start() { playing "$1" && [ "$(marker_x "$1")" = "$start_x" ]; }
shoot at_start 20000
echo "B: the play-again menu; Down and A: a new game"

# 6. B again, Up twice (N) and A: the program ends, as N ends it.
tap b
shoot menu_shown 20000
tap dpup
tap dpup
tap a
wait_exit 10000
[ "$GAME_RC" -eq 0 ] || fail "exit code $GAME_RC"
echo "Up, Up and A: left with exit code 0"
echo PASS
