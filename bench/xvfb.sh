# Sourced by the measuring scripts that race games side by side: a scratch directory (WORK) and
# an Xvfb of its own on a pinned core, both gone when the script ends; GAME_PID, when set, is
# killed then too.
bench_xvfb() {  # name x_cpu
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorbik-$1-XXXXXX")
  XVFB_PID=
  GAME_PID=
  trap bench_cleanup EXIT
  taskset -c "$2" Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset \
    3>"$WORK/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 200); do [ -s "$WORK/display" ] && break; sleep 0.05; done
  [ -s "$WORK/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$WORK/display")"
}

bench_cleanup() {
  [ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
