#!/bin/bash
# The window put straight onto X11, checked against the scaler under a real X server: the unit
# tests that need one (SdlX11Test) run here, where a missing display fails them.
set -u
BIN=$(readlink -f "$1")
TESTS="$(dirname "$BIN")/zorbik_tests"
source "$(dirname "$0")/lib.sh"
[ -x "$TESTS" ] || fail "no $TESTS"

# Room for the largest window the tests open (1920x1080), wholly on the screen: the X server
# gives back only what lies on it.
start_xvfb 2560x1600
cd "$WORK" || fail "no $WORK"
ZORBIK_X11_TESTS=1 "$TESTS" --gtest_filter='SdlX11Test.*' --gtest_brief=1 >"$WORK/tests.log" 2>&1
rc=$?
cat "$WORK/tests.log"
[ "$rc" -eq 0 ] || fail "the X11 picture tests failed"
grep -q "PASSED.* 4 tests" "$WORK/tests.log" || fail "not all four X11 picture tests ran"
echo "X11 picture tests passed"
