#!/bin/bash
# The Debian package: built from this build tree, checked by Debian's own tools, unpacked into a
# scratch root; the installed game starts under Xvfb both as a terminal starts it and as its
# menu entry does, and keeps its files where each way says.
set -u
BIN=$(readlink -f "$1")
BUILD=$(dirname "$BIN")
source "$(dirname "$0")/lib.sh"

# The title menu as the text screen draws it: the red panel behind the menu lines, the white
# subtitle on row 13.
title_shown() {
  local f=$1 p
  [ "$(convert "$f" -format '%wx%h' info: 2>/dev/null)" = 640x350 ] || return 1
  for p in "70 240" "100 300" "320 190"; do
    # shellcheck disable=SC2086
    [ "$(pixel "$f" $p)" = "srgb(170,0,0)" ] || return 1
  done
  colours_in "$f" 640x14+0+168 | grep -qi '^#FFFFFF$'
}

# 1. The package.
cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log" >&2; fail "cpack failed"; }
DEB=$(ls "$WORK"/pkg/zorbik_*.deb 2>/dev/null | head -n1)
[ -n "$DEB" ] || fail "no .deb made"
echo "package: $(basename "$DEB")"
lintian --fail-on error --info "$DEB" >"$WORK/lintian.log" 2>&1 ||
  { cat "$WORK/lintian.log" >&2; fail "lintian found errors"; }
grep -v 'root privileges' "$WORK/lintian.log" | sed 's/^/lintian: /'

ROOT=$WORK/root
dpkg -x "$DEB" "$ROOT" || fail "dpkg -x failed"
GAME=$ROOT/usr/games/zorbik
[ -x "$GAME" ] || fail "no /usr/games/zorbik in the package"

# 2. Its files, each checked by the tool made for it.
desktop-file-validate "$ROOT/usr/share/applications/zorbik.desktop" ||
  fail "desktop-file-validate"
metainfo=$(ls "$ROOT"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q '<launchable type="desktop-id">zorbik.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch zorbik.desktop"
manwarn=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$ROOT/usr/share/man/man6/zorbik.6.gz" 2>&1 >"$WORK/man.txt")
[ -z "$manwarn" ] || fail "the manual page has faults: $manwarn"
for size in 16 22 24 32 48 64 128 256; do
  icon=$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/zorbik.png
  [ "$(convert "$icon" -format '%wx%h' info: 2>/dev/null)" = "${size}x${size}" ] ||
    fail "icon $size is not ${size}x${size}"
done
for f in copyright changelog.gz licenses/hershey-fonts.txt licenses/terminus-font-OFL.txt \
  licenses/console-font.txt; do
  [ -s "$ROOT/usr/share/doc/zorbik/$f" ] || fail "no /usr/share/doc/zorbik/$f"
done

# Depends: exactly the packages that hold the shared libraries the program links.
depends=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $depends"
declared=$(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep . | sort -u)
needed=$(objdump -p "$GAME" | awk '$1 == "NEEDED" {print $2}' | while read -r lib; do
  path=$(ldd "$GAME" | awk -v l="$lib" '$1 == l && $3 ~ /^\// {print $3; exit}')
  [ -n "$path" ] || fail "no $lib on this machine"
  dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path"
done | cut -d: -f1 | sort -u)
[ "$declared" = "$needed" ] ||
  fail "Depends ($(echo $declared)) are not the linked libraries' packages ($(echo $needed))"

# The manual page says what --help and --version say.
"$GAME" --version >"$WORK/version" || fail "--version did not exit 0"
grep -q "^zorbik [0-9]" "$WORK/version" || fail "--version printed: $(cat "$WORK/version")"
grep -q "zorbik $(cut -d' ' -f2 "$WORK/version")" "$WORK/man.txt" ||
  fail "the manual page does not name version $(cat "$WORK/version")"
"$GAME" --help >"$WORK/help" || fail "--help did not exit 0"
for option in $(grep -o -- '--[a-z]*' "$WORK/help" | sort -u); do
  grep -q -- "$option" "$WORK/man.txt" || fail "the manual page does not tell of $option"
done
grep -q 'XDG_DATA_HOME' "$WORK/help" && grep -q 'XDG_DATA_HOME' "$WORK/man.txt" ||
  fail "--help and the manual page should both say where the scores go"

start_xvfb

# 3. From a terminal: the installed game in a directory of its own keeps its files there.
BIN=$GAME
start_game
wait_window
shoot_until title_shown
echo "installed game, terminal: title shown in $(basename "$SHOT")"
# The window's icon is the package's 64-pixel icon, pixel for pixel.
xprop -id "$WID" -notype -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON >"$WORK/icon.prop" ||
  fail "xprop"
convert "$ROOT/usr/share/icons/hicolor/64x64/apps/zorbik.png" -depth 8 rgba:"$WORK/icon64.rgba" ||
  fail "convert the icon"
python3 - "$WORK/icon.prop" "$WORK/icon64.rgba" <<'PY' || fail "the window's icon is not the game's icon"
import re, sys
numbers = [int(n) for n in re.findall(r"\d+", open(sys.argv[1]).read().split("=", 1)[1])]
rgba = open(sys.argv[2], "rb").read()
want = [64, 64] + [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]
                   for i in range(0, len(rgba), 4)]
sys.exit(0 if numbers[:len(want)] == want else 1)
PY
xdotool key Escape
wait_exit 3000
[ "$GAME_RC" -eq 0 ] || fail "Esc on the title: exit code $GAME_RC"
[ -f "$GAME_DIR/zorbik.scr" ] || fail "from a terminal, no zorbik.scr in the current directory"

# 4. As the menu entry starts it: its Exec line, from the home folder. Sets GAME_PID and
# GAME_DIR (where the screenshots should land: $1).
exec_line=$(sed -n 's/^Exec=//p' "$ROOT/usr/share/applications/zorbik.desktop")
exec_path=${exec_line%% *}
case $exec_path in
  /*) ;;
  *) fail "Exec names no absolute path: $exec_line" ;;
esac
start_from_menu() {
  GAME_DIR=$1
  (cd "$HOME" && exec "$ROOT$exec_path") >"$WORK/menu.stdout" 2>"$WORK/menu.stderr" &
  GAME_PID=$!
}
# Title up, F12 into the folder named, Esc; the scores in the folder named.
play_from_menu() {
  local shots=$1 scores=$2
  start_from_menu "$shots"
  wait_window
  shoot_until title_shown
  echo "installed game, menu entry: title shown, screenshot in ${shots#"$WORK"/}"
  xdotool key Escape
  wait_exit 3000
  [ "$GAME_RC" -eq 0 ] || fail "menu start, Esc: exit code $GAME_RC"
  [ -s "$scores/zorbik.scr" ] || fail "from the menu, no zorbik.scr in ${scores#"$WORK"/}"
  [ ! -e "$HOME/zorbik.scr" ] || fail "from the menu, zorbik.scr landed in the home folder"
}

# The usual desktop: no XDG variables, a Pictures folder named in user-dirs.dirs.
export HOME=$WORK/home
unset XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$HOME/.config" "$HOME/Bilder"
# shellcheck disable=SC2016
echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$HOME/.config/user-dirs.dirs"
play_from_menu "$HOME/Bilder" "$HOME/.local/share/zorbik"
ls "$HOME"/zorbik-*.png >/dev/null 2>&1 && fail "a screenshot landed in the home folder"

# XDG_DATA_HOME set, to a folder not there yet; no user-dirs.dirs, so pictures go home.
export HOME=$WORK/home2 XDG_DATA_HOME=$WORK/xdg-data
mkdir -p "$HOME"
play_from_menu "$HOME" "$XDG_DATA_HOME/zorbik"
[ ! -e "$HOME/.local" ] || fail "with XDG_DATA_HOME set, ~/.local was made"

echo PASS
