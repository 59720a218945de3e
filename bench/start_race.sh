#!/bin/bash
# Start to first non-blank frame, Zorbik against IceBreaker, under one Xvfb: many starts, the
# games interleaved start by start, each game pinned to the same core, the poller and Xvfb to
# cores of their own. One start is too noisy to compare (a few ms either way on an idle
# machine); the medians of 15 or more starts each are not.
#
# Each Zorbik start runs in a fresh directory, so it creates its score file as on a first run;
# with --existing it runs again, in the same directory, once the file is there. Prints, for each
# binary, the medians of the window's appearance and of the first frame (bench/first_frame.py),
# and the first frame's spread.
#
# Usage: bench/start_race.sh [--existing] [STARTS] [ZORBIK_BINARY...]
#        (default: 15 starts of BUILD/zorbik; several binaries take turns, to compare builds;
#        env: RACE_CPU, the core for the games, default 2; RACE_X_CPU, for Xvfb, default 3;
#        RACE_POLL_CPU, for the poller, default 4)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
EXISTING=0
if [ "${1:-}" = "--existing" ]; then
  EXISTING=1
  shift
fi
STARTS=${1:-15}
shift || true
BINARIES=("$@")
[ ${#BINARIES[@]} -gt 0 ] || BINARIES=("$HERE/../build/zorbik")
for i in "${!BINARIES[@]}"; do
  BINARIES[i]=$(readlink -f "${BINARIES[i]}")
  [ -x "${BINARIES[i]}" ] || { echo "no ${BINARIES[i]}" >&2; exit 1; }
done
ICEBREAKER=/usr/games/icebreaker
[ -x "$ICEBREAKER" ] || { echo "no $ICEBREAKER (Debian package icebreaker)" >&2; exit 1; }
CPU=${RACE_CPU:-2}
X_CPU=${RACE_X_CPU:-3}
POLL_CPU=${RACE_POLL_CPU:-4}

. "$HERE/xvfb.sh"
bench_xvfb race "$X_CPU"
export HOME="$WORK/home"  # IceBreaker keeps its scores there
mkdir -p "$HOME"
unset SDL_AUDIODRIVER

# One start: label, window name, directory, binary. Appends "label window_ms first_ms".
start() {
  local label=$1 name=$2 dir=$3 binary=$4 window first pid
  cd "$dir" || exit 1
  read -r window first pid < <(taskset -c "$POLL_CPU" python3 "$HERE/first_frame.py" \
    --name "$name" taskset -c "$CPU" "$binary")
  GAME_PID=$pid
  [ -n "$first" ] && echo "$label $window $first" >>"$WORK/results"
  kill "$pid" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
  kill -9 "$pid" 2>/dev/null
  GAME_PID=
  cd "$WORK" || exit 1
  sleep 0.1  # the server tidies up after the window
}

: >"$WORK/results"
for round in $(seq "$STARTS"); do
  [ $((round % 5)) -eq 1 ] && echo "start $round of $STARTS" >&2
  for binary in "${BINARIES[@]}"; do
    dir=$(mktemp -d "$WORK/run-XXXXXX")
    start "$binary" Zorbik "$dir" "$binary"
    [ "$EXISTING" -eq 1 ] && start "$binary(score file there)" Zorbik "$dir" "$binary"
  done
  start IceBreaker IceBreaker "$(mktemp -d "$WORK/run-XXXXXX")" "$ICEBREAKER"
done

python3 - "$WORK/results" <<'PY'
import statistics
import sys

rows = {}
for line in open(sys.argv[1]):
    label, window, first = line.rsplit(maxsplit=2)
    rows.setdefault(label, []).append((float(window), float(first)))
print("| | starts | window (ms) | first frame (ms) | first frame, fastest to slowest |")
print("|---|---|---|---|---|")
for label, runs in rows.items():
    windows = [w for w, _ in runs if w >= 0]
    firsts = [f for _, f in runs]
    window = f"{statistics.median(windows):.0f}" if windows else "-"
    print(f"| {label} | {len(runs)} | {window} | {statistics.median(firsts):.0f} | "
          f"{min(firsts):.0f} to {max(firsts):.0f} |")
PY
