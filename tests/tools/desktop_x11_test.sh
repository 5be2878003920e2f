#!/usr/bin/env bash
# Two programs of one desktop on X11: a window of the started program that is owned by
# a window of the first stays above it (it is transient for it).
# Usage: desktop_x11_test.sh DESKTOP_PEER
set -euo pipefail
peer=$1
source "$(dirname "$0")/../support/xvfb.sh"
need_tools Xvfb xprop
dir=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$dir"' EXIT
start_xvfb "$dir" 800x600x24
export XDG_RUNTIME_DIR="$dir/rt" QT_QPA_PLATFORM=xcb
mkdir -p "$dir/rt" && chmod 700 "$dir/rt"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../data/lsan_qt.supp"
ORVANE_BACKEND=qt timeout 30 "$peer" xowner "$peer" > "$dir/ids" 2>"$dir/err" || { echo "peer failed"; cat "$dir/err"; exit 1; }
owner=$(sed -n 's/^owner //p' "$dir/ids")
dialog=$(sed -n 's/^dialog //p' "$dir/ids")
[ -n "$owner" ] && [ "$owner" != 0 ] && [ -n "$dialog" ] && [ "$dialog" != 0 ] || { echo "no native ids: $(cat "$dir/ids")"; cat "$dir/err"; exit 1; }
expected=$(printf 'window id # 0x%x' "$owner")
grep -q "WM_TRANSIENT_FOR(WINDOW): $expected" "$dir/ids" || { echo "FAILED: the owned window is not transient for its owner"; cat "$dir/ids" "$dir/err"; exit 1; }
