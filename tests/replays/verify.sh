#!/bin/bash
# One golden replay: `zorbik --verify` must exit 0 and print the line recorded beside it.
set -u
zorbik=$1 replay=$2
expected=${replay%.zrp}.expected
got=$("$zorbik" --verify "$replay")
code=$?
if [ "$code" -ne 0 ]; then
  echo "$replay: --verify exited $code"
  exit 1
fi
if [ "$got" != "$(cat "$expected")" ]; then
  echo "$replay: printed '$got', expected '$(cat "$expected")'"
  exit 1
fi
echo "$replay: $got"
