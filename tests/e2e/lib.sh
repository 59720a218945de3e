# Shared helpers for the end-to-end scripts: a private Xvfb, the game started in a scratch
# directory, and polling with deadlines (every wait here has one, so a stuck run fails, not hangs).

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorbik-e2e-XXXXXX")
XVFB_PID=
GAME_PID=

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${GAME_DIR:-}" ] && [ -f "$GAME_DIR/stderr" ]; then
    echo "--- game stderr:" >&2
    tail -n 20 "$GAME_DIR/stderr" >&2
    echo "--- game stdout:" >&2
    tail -n 5 "$GAME_DIR/stdout" >&2
  fi
  exit 1
}

cleanup() {
  [ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Milliseconds since the epoch.
now_ms() { date +%s%3N; }

# A display of our own: Xvfb picks a free number and tells it on a file descriptor. -noreset:
# a plain Xvfb resets itself when its last client leaves and refuses connections meanwhile, so a
# game started right after another would find no display.
# Optional: the screen's size (1600x1200 unless given).
start_xvfb() {
  local attempt size=${1:-1600x1200}
  for attempt in 1 2 3; do
    : >"$WORK/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$WORK/display" \
      >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local deadline=$(($(now_ms) + 10000))
    while [ "$(now_ms)" -lt "$deadline" ]; do
      if [ -s "$WORK/display" ]; then
        export DISPLAY=":$(head -n1 "$WORK/display")"
        xdpyinfo >/dev/null 2>&1 && return 0
      fi
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
  done
  fail "Xvfb did not start"
}

# Starts the game in a fresh directory of its own; sets GAME_PID and GAME_DIR. Files named in
# the arguments are copied there first.
start_game() {
  GAME_DIR=$(mktemp -d "$WORK/run-XXXXXX")
  [ $# -gt 0 ] && cp "$@" "$GAME_DIR/"
  (cd "$GAME_DIR" && exec "$BIN") >"$GAME_DIR/stdout" 2>"$GAME_DIR/stderr" &
  GAME_PID=$!
}

# Waits for the game's window; sets WID and gives it the keyboard focus.
wait_window() {
  local deadline=$(($(now_ms) + 15000))
  WID=
  while [ "$(now_ms)" -lt "$deadline" ]; do
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended before its window showed"
    WID=$(xdotool search --name '^Zorbik$' 2>/dev/null | head -n1)
    if [ -n "$WID" ] && timeout 5 xdotool windowfocus --sync "$WID" 2>/dev/null; then
      return 0
    fi
    sleep 0.05
  done
  fail "no window within 15 s"
}

# Presses F12 until a screenshot passes the check function named in $1 (called with the file);
# sets SHOT to that file. The first frame may take a moment, and the title scrolls in.
shoot_until() {
  local check=$1 limit_ms=${2:-20000}
  local deadline=$(($(now_ms) + limit_ms))
  local count=${SHOT_BASE:-0}
  while [ "$(now_ms)" -lt "$deadline" ]; do
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for a frame"
    xdotool key F12 2>/dev/null
    local next shot
    next=$(printf 'zorbik-%04d.png' $((count + 1)))
    shot="$GAME_DIR/$next"
    local wait_deadline=$(($(now_ms) + 2000))
    while [ ! -s "$shot" ] && [ "$(now_ms)" -lt "$wait_deadline" ]; do sleep 0.05; done
    if [ -s "$shot" ]; then
      count=$((count + 1))  # the game renames a screenshot into place whole
      if "$check" "$shot"; then
        SHOT=$shot
        return 0
      fi
    fi
    sleep 0.1
  done
  fail "no screenshot passed $check within $((limit_ms / 1000)) s (last number $count)"
}

# Waits up to $1 ms for the game to end; sets GAME_RC and GAME_MS (how long it took).
wait_exit() {
  local limit_ms=$1 start
  start=$(now_ms)
  while kill -0 "$GAME_PID" 2>/dev/null; do
    if [ $(($(now_ms) - start)) -gt "$limit_ms" ]; then
      fail "the game still runs $limit_ms ms later"
    fi
    sleep 0.02
  done
  GAME_MS=$(($(now_ms) - start))
  wait "$GAME_PID"
  GAME_RC=$?
  GAME_PID=
}

# The colour of one pixel, as ImageMagick writes it: srgb(r,g,b).
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info: 2>/dev/null; }

# The distinct colours of an area (WxH+X+Y), one per line.
colours_in() {
  convert "$1" -crop "$2" +repage -format %c histogram:info: 2>/dev/null |
    sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | sort -u
}
