#!/usr/bin/env bash
# A flood on a real display, our window beside xterm in one run: `seq 1 N` (300000 by
# default) shown in an 80 x 25 terminal under Xvfb, first by orvhost --gui on an exec:
# port with notification on, then by xterm running the same program. Each run must
# end with the last number on its screen (orvhost's EXPECT; xterm's own exit after
# the program). Prints both times and xterm's time over ours.
#   bench/display_flood.sh [LINES]      (BUILD=dir picks the build tree, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-300000}
build=${BUILD:-build}
orvhost="$build/bin/orvhost"
[[ -x $orvhost ]] || { echo "display_flood: build first ($orvhost missing)" >&2; exit 1; }

# This benchmark's own set-up: the X server and the reference terminal.
missing=()
command -v Xvfb > /dev/null || missing+=(xvfb)
command -v xterm > /dev/null || missing+=(xterm)
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" < /dev/null
fi

work=$(mktemp -d /tmp/orvane-flood-XXXXXX)
screen=$((100 + $$ % 400))
Xvfb ":$screen" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2> /dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [[ -S /tmp/.X11-unix/X$screen ]] && break
  sleep 0.05
done
export DISPLAY=":$screen"

now() { date +%s.%N; }

printf 'SETNOTIFICATION 1\nSETPORTOPEN 1\nEXPECT "%s" 300000\n' "$lines" > "$work/flood.scr"
start=$(now)
QT_QPA_PLATFORM=xcb timeout 600 "$orvhost" --gui --snapshot "$work/ours.png" --port "1=exec:seq 1 $lines" \
  "$work/flood.scr" > "$work/ours.out" 2> "$work/ours.err" || {
  echo "display_flood: orvhost failed:" >&2
  cat "$work/ours.err" >&2
  exit 1
}
ours=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

start=$(now)
timeout 600 xterm -geometry 80x25 -e seq 1 "$lines" > "$work/xterm.log" 2>&1 || {
  echo "display_flood: xterm failed:" >&2
  cat "$work/xterm.log" >&2
  exit 1
}
theirs=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

printf 'seq 1 %s on an 80 x 25 window under Xvfb\n' "$lines"
printf '  orvhost --gui (notification): %6.2f s\n' "$ours"
printf '  xterm:                        %6.2f s\n' "$theirs"
printf '  xterm / orvhost:              %6.2f x\n' "$(awk -v a="$theirs" -v b="$ours" 'BEGIN { print a / b }')"
