#!/usr/bin/env bash
# The real program in a real X11 window under Xvfb, worked by key presses: Alt+F and O
# unmark Sounds, Alt+F and S unmark Save on Exit and mark it again, Alt+X asks to quit
# and Enter confirms. The settings file written at exit says so.
# Usage: orvanec_xvfb_test.sh ORVANEC ARTIFACT_DIR DATA_DIR
set -uo pipefail
program=$1 artifacts=$2 data=$3
source "$(dirname "$0")/../support/xvfb.sh"
need_tools Xvfb xdotool xwininfo
dir=$(mktemp -d)
app=""
trap 'stop_xvfb; if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT
start_xvfb "$dir"
mkdir -p "$dir/home" "$dir/config" "$dir/rt"
chmod 700 "$dir/rt"
export XDG_RUNTIME_DIR="$dir/rt" XDG_CONFIG_HOME="$dir/config" ORVANE_HOME="$dir/home"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$data/lsan_qt.supp"
unset ORVANE_BACKEND
ORVANEC_TRACE="$dir/trace" timeout 60 "$program" >"$dir/out" 2>"$dir/err" &
app=$!

main=$(find_window '^ Orvane - Com1 - 2400,n,8,1$')
[ -n "$main" ] || { echo "FAILED: the main window did not appear with its title"; cat "$dir/err"; exit 1; }
wait_until 50 focused "$main"
# open_menu KEYS and pick KEY: each waits until the menu is shown, or gone again.
open_menu() { xdotool key --window "$main" "$@"; wait_until 50 menu_shown; }
pick() { xdotool key --window "$main" "$@"; wait_until 50 menu_gone; }
open_menu alt+f
pick o
open_menu alt+f
pick s
open_menu alt+f
import -window root "$dir/menu.png" 2>/dev/null || true
pick s
xdotool key --window "$main" alt+x
box=$(find_window '^Orvane App\.$')
[ -n "$box" ] || { echo "FAILED: no quit question"; cat "$dir/err"; exit 1; }
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key --window "$box" Return 2>/dev/null
wait "$app"
status=$?
app=""
mkdir -p "$artifacts"
[ -f "$dir/menu.png" ] && cp "$dir/menu.png" "$artifacts/orvanec_x11_menu.png"
[ "$status" -eq 0 ] || { echo "FAILED: orvanec ended with $status"; cat "$dir/err"; exit 1; }
failures=0
want() { grep -qxF -- "$1" "$dir/home/ORVANEC.INI" || { echo "FAILED: no '$1' in the settings file"; failures=$((failures + 1)); }; }
want "Sounds=0"
want "Save=1"
want "Winvert=0"
want "ModemInit=AT"
grep -qx 'SETBEEPONOFF(0) -> 0' "$dir/trace" || { echo "FAILED: Sounds did not reach the control"; failures=$((failures + 1)); }
grep -qx 'SETDTR(0) -> 0' "$dir/trace" || { echo "FAILED: DTR was not dropped"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || { cat "$dir/home/ORVANEC.INI"; exit 1; }
echo "x11: menu picks by key, the quit question, and the settings written at exit"
