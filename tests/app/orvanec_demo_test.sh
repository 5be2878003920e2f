#!/usr/bin/env bash
# The README's demo, as a user without a display gets it: orvanec on the offscreen
# platform dials the demo board through the virtual modem and logs in; the screen
# dump shows the board's welcome and the picture is written.
# Usage: orvanec_demo_test.sh SOURCE_DIR BUILD_BIN_DIR
set -u
src=$1 bin=$2
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$src/tests/data/lsan_qt.supp"
out=$(TMPDIR=$(mktemp -d) bash "$src/scripts/demo.sh" "$bin" 2>&1)
status=$?
echo "$out"
[ "$status" -eq 0 ] || { echo "FAILED: the demo ended with $status"; exit 1; }
grep -q "^Welcome, guest\.$" <<<"$out" || { echo "FAILED: the screen does not show the login"; exit 1; }
picture=$(sed -n 's/^demo: a picture of the window: //p' <<<"$out")
[ -s "$picture" ] || { echo "FAILED: no picture at '$picture'"; exit 1; }
grep -q "could not\|^error" <<<"$out" && { echo "FAILED: the session reported an error"; exit 1; }
grep -q "^demo: .*xvfb-run -a bash scripts/run.sh$" <<<"$out" || { echo "FAILED: the demo does not say how to see the window"; exit 1; }
rm -rf "$(dirname "$(dirname "$picture")")"
echo "demo: logged in, picture written"
