#!/bin/bash
# Runs the browser tests against SITE: a server on 127.0.0.1 and Chromium, both inside a network
# namespace of their own that has only the loopback, so the browser reaches nothing else.
# Usage: run.sh SITE_DIR [SHOTS_DIR]; with ZORBIK_WEB_SCRIPT=figures.mjs, the figures instead
# (its arguments then: SITE_DIR [PLAY_SECONDS]).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site=$(readlink -f "$1")
shots=${2:-}
root=$(cd "$here/../.." && pwd)
if [ ! -f "$site/index.html" ] || [ ! -d "$here/node_modules/puppeteer-core" ]; then
  echo "the site or the test's packages are missing: run 'make web web-test-deps' first"
  exit 77
fi
# As root a namespace is made directly; anyone else maps themselves to root in a user namespace.
if [ "$(id -u)" -eq 0 ]; then ns=(unshare -n); else ns=(unshare -r -n); fi
exec "${ns[@]}" bash -c '
  set -euo pipefail
  ip link set lo up
  log=$(mktemp)
  python3 -m http.server --bind 127.0.0.1 --directory "$1" 8000 >"$log" 2>&1 &
  server=$!
  trap "kill $server 2>/dev/null; rm -f $log" EXIT
  for _ in $(seq 100); do
    (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null && break
    sleep 0.05
  done
  if [ "$5" = test_web.mjs ]; then
    node "$2/test_web.mjs" http://127.0.0.1:8000/ "$3/tests/golden" "$4"
  else
    node "$2/$5" http://127.0.0.1:8000/ "$1" $4
  fi
' _ "$site" "$here" "$root" "$shots" "${ZORBIK_WEB_SCRIPT:-test_web.mjs}"
