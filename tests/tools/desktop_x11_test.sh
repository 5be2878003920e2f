#!/usr/bin/env bash
# Two programs of one desktop on X11: a window of the started program that is owned by
# a window of the first stays above it (it is transient for it).
# Usage: desktop_x11_test.sh DESKTOP_PEER
set -euo pipefail
peer=$1
for tool in Xvfb xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)"; exit 1; }
done
dir=$(mktemp -d)
mkfifo "$dir/displayfd"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$dir/displayfd" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$dir"' EXIT
read -r number < "$dir/displayfd" || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
export DISPLAY=:$number XDG_RUNTIME_DIR="$dir/rt" QT_QPA_PLATFORM=xcb
mkdir -p "$dir/rt" && chmod 700 "$dir/rt"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../data/lsan_qt.supp"
ORVANE_BACKEND=qt timeout 30 "$peer" xowner "$peer" > "$dir/ids" 2>"$dir/err" || { echo "peer failed"; cat "$dir/err"; exit 1; }
owner=$(sed -n 's/^owner //p' "$dir/ids")
dialog=$(sed -n 's/^dialog //p' "$dir/ids")
[ -n "$owner" ] && [ "$owner" != 0 ] && [ -n "$dialog" ] && [ "$dialog" != 0 ] || { echo "no native ids: $(cat "$dir/ids")"; cat "$dir/err"; exit 1; }
expected=$(printf 'window id # 0x%x' "$owner")
grep -q "WM_TRANSIENT_FOR(WINDOW): $expected" "$dir/ids" || { echo "FAILED: the owned window is not transient for its owner"; cat "$dir/ids" "$dir/err"; exit 1; }
