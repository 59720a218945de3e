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
# Every test the filter names ran and passed: none skipped (as without a display), none missing.
listed=$("$TESTS" --gtest_filter='SdlX11Test.*' --gtest_list_tests | grep -c '^  ')
[ "$listed" -gt 0 ] || fail "no X11 picture tests listed"
grep -q "PASSED.* $listed tests\?\." "$WORK/tests.log" || fail "not all $listed X11 picture tests passed"
grep -q "SKIPPED" "$WORK/tests.log" && fail "X11 picture tests were skipped"
echo "X11 picture tests passed"
