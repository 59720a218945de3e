#!/bin/bash
# Keys typed 20 ms apart from the moment Space is pressed, while the sign-in form slides in and
# draws itself, all reach the name: the name field shows just what it shows when the same name
# is typed slowly into the finished form.
set -u
BIN=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

title_shown() { [ "$(pixel "$1" 100 300)" = "srgb(170,0,0)" ]; }
# The form's title unrolls from its last letter: the S in column 35 comes last (yellow).
form_ready() { colours_in "$1" 8x14+272+56 | grep -qi '^#FFFF55$'; }
# The speed answered: its field (column 42, row 10) and the sound field below it (row 12) are
# white on blue and nothing else (the box's white frame on its way out, and the backdrop, hold
# red or black as well).
field_cell() { [ "$(colours_in "$1" "$2" | tr 'a-f' 'A-F' | grep -v -e '^#0000AA$' -e '^#FFFFFF$')" = "" ] &&
  colours_in "$1" "$2" | grep -qi '^#0000AA$'; }
speed_typed() {
  field_cell "$1" 8x14+328+126 && colours_in "$1" 8x14+328+126 | grep -qi '^#FFFFFF$' &&
    field_cell "$1" 8x14+328+154
}
# The name field's first ten cells (columns 42 to 51, row 8).
NAME_CELLS=80x14+328+98

start_xvfb

# Slowly, into the finished form: the picture of the name to compare with.
start_game
wait_window
shoot_until title_shown
xdotool key space
SHOT_BASE=$(find "$GAME_DIR" -name 'zorbik-*.png' | wc -l) shoot_until form_ready
xdotool type --delay 120 Maximilian
xdotool key Return 9 Return
SHOT_BASE=$(find "$GAME_DIR" -name 'zorbik-*.png' | wc -l) shoot_until speed_typed
convert "$SHOT" -crop "$NAME_CELLS" +repage "$WORK/slow.png"
kill "$GAME_PID"
wait_exit 3000

# At once, 20 ms apart, from Space on: the form is still sliding in when the last key lands.
start_game
wait_window
shoot_until title_shown
xdotool key --delay 20 space M a x i m i l i a n Return 9 Return
SHOT_BASE=$(find "$GAME_DIR" -name 'zorbik-*.png' | wc -l) shoot_until speed_typed
convert "$SHOT" -crop "$NAME_CELLS" +repage "$WORK/fast.png"
differ=$(compare -metric AE "$WORK/slow.png" "$WORK/fast.png" null: 2>&1)
[ "$differ" = 0 ] || fail "the name typed at once differs from the slow one in $differ pixels"
echo "Maximilian typed from Space on, 20 ms a key: all ten letters in the name"
kill "$GAME_PID"
wait_exit 3000
echo PASS
