#!/bin/bash
# Zorbik side by side with two peer games from Debian, xonix and IceBreaker, under one Xvfb (no
# GPU), each game pinned to the same core, the games interleaved round by round (3 rounds).
# Prints, for each game, the median over the rounds of:
#   - start to first non-blank frame: from the process start to the first look at its window
#     (five bands of rows, every 2 ms, bench/first_frame.py) that finds a pixel not black;
#   - RSS after 5 s (VmRSS); for Zorbik also with its window made 1920x1080 at once;
#   - CPU idle at the title or menu: 5 s, all threads (schedstat), from 5 s after the start;
#   - CPU playing without keys and with keys: 5 s each, once the game is in play;
#   - key-to-photon latency in play (bench/latency.py: XTest presses, XDamage on the window), the
#     median, 95th percentile and maximum of PEERS_PRESSES presses (default 40), the marker
#     turning back along the frame; for Zorbik also the display's share of it, from the frames it
#     published to the photon (ZORBIK_PUBLISH_LOG), and the intervals between its presents. Not
#     for IceBreaker (steered by the mouse) nor for xonix (its player does not turn back on the
#     border);
# and each figure's ratio to IceBreaker's.
#
# How each game is driven (xdotool):
#   - Zorbik: idles at the title menu; Space, then the sign-in answers BENCH, speed 10, sound Y,
#     game 1; in play a meanie flies and the marker stands. Keys: 6 and 4 in turn every 250 ms,
#     so the marker runs to and fro along the frame.
#   - IceBreaker: idles at its title; a click in the field starts play and penguins bounce. Its
#     input is the mouse, so "keys" are pointer moves across the field every 50 ms, no clicks.
#   - xonix: has no menu; it plays from its start, so its idle figure is play as well. Keys: Left
#     and Right in turn every 250 ms.
# The play figures are taken 2 s after play began (for Zorbik: after its field shows). No sound
# card: the games run silent.
#
# Usage: bench/peers.sh [BUILD_DIR]  (env: PEERS_CPU, the core for the games, default 2;
#        PEERS_X_CPU, the core for Xvfb, default 3; PEERS_POLL_CPU, the core for the first-frame
#        poller and xdotool, default 4; PEERS_ROUNDS, default 3; PEERS_BEFORE, another Zorbik
#        binary raced in the same rounds as "before", to measure a change)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(readlink -f "${1:-$HERE/../build}")
ZORBIK="$BUILD/zorbik"
[ -x "$ZORBIK" ] || { echo "no $ZORBIK" >&2; exit 1; }
CPU=${PEERS_CPU:-2}
X_CPU=${PEERS_X_CPU:-3}
POLL_CPU=${PEERS_POLL_CPU:-4}
ROUNDS=${PEERS_ROUNDS:-3}
PRESSES=${PEERS_PRESSES:-40}
BEFORE=${PEERS_BEFORE:-}

missing=""
for p in xonix icebreaker xvfb xdotool libxtst6 libxdamage1; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing" >&2
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update >&2 &&
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing >&2 ||
    exit 1
fi

. "$HERE/xvfb.sh"
bench_xvfb peers "$X_CPU"
unset SDL_AUDIODRIVER
taskset -p -c "$POLL_CPU" $$ >/dev/null  # this script and its xdotool runs
export HOME="$WORK/home"  # the peers keep their high scores there
mkdir -p "$HOME"

. "$HERE/cpu.sh"

rss_mib() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' /proc/"$1"/status; }

# Sleeps until $2 seconds after the start time $1 (seconds since the epoch, with fractions).
sleep_until() { sleep "$(awk -v t0="$1" -v s="$2" -v now="$(date +%s.%N)" 'BEGIN { d = t0 + s - now; print (d > 0 ? d : 0) }')"; }

window_of() {  # name
  local w
  for _ in $(seq 100); do
    w=$(xdotool search --name "^$1\$" 2>/dev/null | head -n1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.05
  done
  return 1
}

# Keys for a while in the background: name, then the two keys in turn.
keys_in_turn() {  # seconds key1 key2
  local end=$(($(date +%s) + $1)) k=$2
  while [ "$(date +%s)" -lt "$end" ]; do
    xdotool key "$k" 2>/dev/null
    [ "$k" = "$2" ] && k=$3 || k=$2
    sleep 0.25
  done
}

pointer_moves() {  # seconds window
  local end=$(($(date +%s) + $1)) i=0
  while [ "$(date +%s)" -lt "$end" ]; do
    xdotool mousemove --window "$2" $((60 + (i % 20) * 20)) $((60 + (i % 7) * 30)) 2>/dev/null
    i=$((i + 1))
    sleep 0.05
  done
}

# Zorbik's field, seen in its F12 screenshots: the blue frame and the red area (the stopwatch
# that measures the machine's speed comes first). The screenshots go before anything is measured.
zorbik_in_play() {
  local shot n=0 f
  for _ in $(seq 60); do
    xdotool key F12
    n=$((n + 1))
    shot=$(printf 'zorbik-%04d.png' "$n")
    for _ in $(seq 40); do [ -s "$shot" ] && break; sleep 0.05; done
    f=$(convert "$shot" -format '%[pixel:p{5,200}] %[pixel:p{300,150}]' info: 2>/dev/null)
    if [ "$f" = "srgb(0,0,170) srgb(170,0,0)" ]; then
      rm -f zorbik-*.png
      return 0
    fi
    sleep 0.2
  done
  return 1
}

start_play() {  # game window
  case $1 in
    zorbik*)
      xdotool key space
      sleep 1
      for answer in BENCH 10 Y 1; do
        xdotool type --delay 30 "$answer"
        xdotool key Return
        sleep 0.4
      done
      zorbik_in_play || echo "Zorbik did not reach play" >&2
      ;;
    icebreaker) xdotool mousemove --window "$2" 250 170 click 1 ;;
    xonix) ;;
  esac
}

play_with_keys() {  # game window seconds
  case $1 in
    zorbik*) keys_in_turn "$3" 6 4 ;;
    icebreaker) pointer_moves "$3" "$2" ;;
    xonix) keys_in_turn "$3" Left Right ;;
  esac
}

# Key-to-photon latency in play: "median p95 max" in ms, or "- - -".
latency() {  # game window_name
  case $1 in
    zorbik*) probe=zorbik ;;
    *) echo "- - -"; return ;;
  esac
  taskset -c "$POLL_CPU" python3 "$HERE/latency.py" "$probe" "$2" "$PRESSES" >probe.out 2>/dev/null
  python3 - probe.out <<'PY'
import statistics, sys
v = sorted(float(line.split()[2]) for line in open(sys.argv[1]) if line.strip())
print(f"{statistics.median(v):.1f} {v[min(len(v) - 1, round(0.95 * (len(v) - 1)))]:.1f} {v[-1]:.1f}"
      if v else "- - -")
PY
}

# The display's share of the latency and the present intervals: "low high interval p95" in ms.
display_share() {
  [ -s publish.log ] && [ -s probe.out ] || { echo "- - - -"; return; }
  python3 "$HERE/latency.py" --display-share publish.log probe.out 2>/dev/null |
    awk '/low/ { l = $5 } /high/ { h = $5 } /intervals/ { i = $4; p = $9 }
         END { print (l ? l : "-"), (h ? h : "-"), (i ? i : "-"), (p ? p : "-") }' | tr -d ','
}

# One run of one game; appends "game first rss idle play keys latency(3) share(4)" to the
# results.
run_game() {  # game binary window_name [size]
  local game=$1 binary=$2 name=$3 size=${4:-} t0 first pid wid rss idle play keys lat
  local dir="$WORK/run-$game"
  rm -rf "$dir"
  mkdir -p "$dir"
  cd "$dir" || exit 1
  t0=$(date +%s.%N)
  read -r _ first pid < <(ZORBIK_PUBLISH_LOG="$dir/publish.log" taskset -c "$POLL_CPU" \
    python3 "$HERE/first_frame.py" --name "$name" taskset -c "$CPU" "$binary")
  GAME_PID=$pid
  wid=$(window_of "$name") || { echo "no $name window" >&2; return 1; }
  timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null
  if [ -n "$size" ]; then
    xdotool windowsize "$wid" "${size%x*}" "${size#*x}"
  fi
  sleep_until "$t0" 5
  rss=$(rss_mib "$pid")
  if [ -n "$size" ]; then
    echo "$game@$size - $rss - - - - - - - - - -" >>"$WORK/results"
  else
    idle=$(cpu_percent "$pid" 5)
    start_play "$game" "$wid"
    sleep 2
    play=$(cpu_percent "$pid" 5)
    play_with_keys "$game" "$wid" 6 &
    local driver=$!
    sleep 0.5
    keys=$(cpu_percent "$pid" 5)
    wait "$driver"
    lat=$(latency "$game" "$name")
  fi
  kill "$pid" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
  kill -9 "$pid" 2>/dev/null
  [ -z "$size" ] && echo "$game $first $rss $idle $play $keys $lat $(display_share)" >>"$WORK/results"
  GAME_PID=
  cd "$WORK" || exit 1
}

: >"$WORK/results"
for round in $(seq "$ROUNDS"); do
  echo "round $round of $ROUNDS" >&2
  run_game zorbik "$ZORBIK" Zorbik
  [ -n "$BEFORE" ] && run_game zorbik-before "$BEFORE" Zorbik
  run_game icebreaker /usr/games/icebreaker IceBreaker
  run_game xonix /usr/games/xonix xonix
  run_game zorbik "$ZORBIK" Zorbik 1920x1080
done

python3 - "$WORK/results" <<'PY'
import statistics
import sys

rows = {}
for line in open(sys.argv[1]):
    game, *values = line.split()
    rows.setdefault(game, []).append(values)


def values(game, i):
    return [float(v[i]) for v in rows.get(game, []) if len(v) > i and v[i] != "-"]


def median(game, i):
    v = values(game, i)
    return statistics.median(v) if v else None


def cell(game, i, fmt):
    v = values(game, i)
    if not v:
        return None
    text = fmt.format(statistics.median(v))
    if len(v) > 1:
        text += " [" + fmt.format(min(v)) + "-" + fmt.format(max(v)) + "]"
    return text


figures = [("start to first non-blank frame (ms)", 0, "{:.0f}"), ("RSS after 5 s (MiB)", 1, "{:.1f}"),
           ("CPU idle at the title or menu (%)", 2, "{:.2f}"), ("CPU playing, no keys (%)", 3, "{:.2f}"),
           ("CPU playing, keys (%)", 4, "{:.2f}"), ("key to photon, median (ms)", 5, "{:.1f}"),
           ("key to photon, p95 (ms)", 6, "{:.1f}"), ("key to photon, max (ms)", 7, "{:.1f}"),
           ("display share, low / high bound (ms)", (8, 9), "{:.1f}"),
           ("present interval, median / p95 (ms)", (10, 11), "{:.1f}")]
games = ["zorbik"] + (["zorbik-before"] if "zorbik-before" in rows else []) + ["icebreaker", "xonix"]
names = {"zorbik": "Zorbik", "zorbik-before": "Zorbik before", "icebreaker": "IceBreaker",
         "xonix": "xonix"}
print(f"Medians of {len(rows.get('zorbik', []))} interleaved rounds, in square brackets their range; "
      "in round brackets the ratio to IceBreaker.")
print()
print("| | " + " | ".join(names[g] for g in games) + " |")
print("|---|" + "---|" * len(games))
for title, i, fmt in figures:
    cells = []
    for g in games:
        if isinstance(i, tuple):
            parts = [cell(g, k, fmt) for k in i]
            cells.append(" / ".join(p for p in parts if p) if any(parts) else "-")
            continue
        text = cell(g, i, fmt)
        base, v = median("icebreaker", i), median(g, i)
        if text is None:
            cells.append("-")
            continue
        if g != "icebreaker" and base:
            text += f" ({v / base:.2f})"
        cells.append(text)
    print(f"| {title} | " + " | ".join(cells) + " |")
big = median("zorbik@1920x1080", 1)
base = median("icebreaker", 1)
if big is not None:
    print(f"| RSS after 5 s, window 1920x1080 (MiB) | {big:.1f}" + (f" ({big / base:.2f})" if base else "")
          + " |" + " |" * (len(games) - 1))
PY
