#!/usr/bin/env bash
# The mouse in a real X11 window under Xvfb, with real input: a double click on a word
# makes it the X primary selection (read back with xclip), a middle click sends the
# primary selection to the line (a program port whose program answers each line it
# gets), and the wheel scrolls the view into the scroll-back and back again.
# Usage: mouse_x11_test.sh ORVHOST DATA_DIR
set -uo pipefail
orvhost=$1 data=$2
source "$(dirname "$0")/../support/waits.sh"
source "$(dirname "$0")/../support/xvfb.sh"
need_tools Xvfb xdotool xclip import
dir=$(mktemp -d)
host=""
trap 'stop_xvfb; if [ -n "$host" ]; then kill "$host" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT
start_xvfb "$dir"
mkdir -p "$dir/rt" && chmod 700 "$dir/rt"
export XDG_RUNTIME_DIR="$dir/rt"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$data/lsan_qt.supp"
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }

# Sixty lines into the scroll-back, then a word to click on in the top row of a clear
# screen. The script ends once the program has answered the pasted line.
{
  echo 'SETPORT 2'
  echo 'SETPORTOPEN 1'
  echo 'SETSCROLLROWS 200'
  printf 'TERMINALPRINTSTRING "'
  for i in $(seq 60); do printf 'old line %d\\x0D\\x0A' "$i"; done
  echo '"'
  echo 'TERMINALPRINTSTRING "\x1B[2J\x1B[Hclick pasted:word here\x0D\x0A"'
  echo 'EXPECT "got:pasted:word" 30000'
} >"$dir/session.scr"
timeout 60 "$orvhost" --gui --snapshot "$dir/end.png" \
  --port "2=exec:sed -u s/^/got:/" "$dir/session.scr" >"$dir/out" 2>"$dir/err" &
host=$!
window=$(find_window '^orvhost$')
[ -n "$window" ] || { echo "FAILED: no window"; cat "$dir/err"; exit 1; }
shot() { import -window "$window" "$1" 2>/dev/null; }
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = "0" ]; }
# Both texts printed (orvhost tells each call as it returns), and drawn: the window
# looks the same twice in a row.
printed() { [ "$(grep -c '^TERMINALPRINTSTRING' "$dir/out")" -ge 2 ]; }
settled() { shot "$dir/settled.png" && same "$dir/settled.png" "$dir/before.png" || { mv "$dir/settled.png" "$dir/before.png" 2>/dev/null; false; }; }
wait_until 100 printed
shot "$dir/before.png"
wait_until 40 settled
# The window as it is now (into FILE) differs from, or is the same as, BEFORE.
now_differs() { shot "$2" && ! same "$1" "$2"; }
now_same() { shot "$2" && same "$1" "$2"; }
primary_is() { [ "$(xclip -o -selection primary 2>/dev/null)" = "$1" ]; }

# The wheel: up into the scroll-back changes the view, down again brings it back.
xdotool mousemove --window "$window" 200 150
shot "$dir/before.png"
xdotool click 4 click 4
wait_until 40 now_differs "$dir/before.png" "$dir/up.png"
xdotool click 5 click 5 click 5
wait_until 40 now_same "$dir/before.png" "$dir/down.png"
same "$dir/before.png" "$dir/up.png" && fail "the wheel did not scroll the view up"
same "$dir/before.png" "$dir/down.png" || fail "the wheel did not bring the view back"

# A double click on the word of the top row (its fifteenth cell).
geometry=$(xdotool getwindowgeometry "$window")
xdotool mousemove --window "$window" 0 0
cell_w=$(( $(sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p' <<<"$geometry") / 80 ))
xdotool mousemove --window "$window" $((cell_w * 14 + cell_w / 2)) 8 click --repeat 2 --delay 80 1
wait_until 40 primary_is "pasted:word"
primary=$(xclip -o -selection primary 2>/dev/null)
[ "$primary" = "pasted:word" ] || fail "the primary selection holds '$primary', not the word"
# The middle click sends it; the program's answer ends the script.
xdotool click 2
wait "$host"
status=$?
host=""
[ "$status" -eq 0 ] || fail "orvhost ended with $status: $(tail -3 "$dir/out") $(tail -3 "$dir/err")"
grep -q '^EXPECT -> 1$' "$dir/out" || fail "the pasted word never reached the line: $(cat "$dir/out")"
[ "$failures" -eq 0 ] && echo "x11: wheel, double click into the primary selection, middle-click paste"
exit $((failures > 0))
