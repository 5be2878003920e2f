#!/usr/bin/env bash
# A new user's first call in a real X11 window under Xvfb, by key presses: Alt+D opens
# the editor of a new directory, an entry for the demo board's alias number is typed
# and saved, chosen in the Dial List with Space and dialled with Enter; the call lands
# at the board's login prompt. The alias is added to the ports file while the program
# runs. After a restart Alt+D shows the Dial List with the entry.
# Usage: orvanec_phone_xvfb_test.sh ORVANEC ORVBBS ARTIFACT_DIR DATA_DIR
set -uo pipefail
program=$1 orvbbs=$2 artifacts=$3 data=$4
source "$(dirname "$0")/../support/xvfb.sh"
need_tools Xvfb xdotool
dir=$(mktemp -d)
app="" bbs=""
stop() { for p in "$app" "$bbs" "$xvfb"; do [ -n "$p" ] && kill "$p" 2>/dev/null; done; rm -rf "$dir"; }
trap stop EXIT
start_xvfb "$dir"
mkdir -p "$dir/home" "$dir/config/orvane" "$dir/rt" "$dir/files"
chmod 700 "$dir/rt"
export XDG_RUNTIME_DIR="$dir/rt" XDG_CONFIG_HOME="$dir/config" ORVANE_HOME="$dir/home"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$data/lsan_qt.supp"
unset ORVANE_BACKEND
head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$dir/password"
"$orvbbs" --port 0 --user guest --password-file "$dir/password" --files "$dir/files" >"$dir/bbs.out" 2>&1 &
bbs=$!
wait_until 50 grep -q listening "$dir/bbs.out"
port=$(sed -n 's/^orvbbs: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$dir/bbs.out")
[ -n "$port" ] || { echo "FAILED: orvbbs did not start"; exit 1; }
printf 'COM1=modem\n' >"$dir/config/orvane/ports"

# press WINDOW KEYS...: to that window, with the focus on it.
press() { local w=$1; shift; xdotool windowfocus --sync "$w" 2>/dev/null || true; xdotool key "$@" 2>/dev/null; }
typed() { xdotool windowfocus --sync "$1" 2>/dev/null || true; xdotool type --delay 20 "$2" 2>/dev/null; }
start() {  # TRACE
  ORVANEC_TRACE="$1" timeout 60 "$program" >>"$dir/out" 2>>"$dir/err" &
  app=$!
  main=$(find_window '^ Orvane - Com1 - ')
  [ -n "$main" ] || { echo "FAILED: the main window did not appear"; cat "$dir/err"; exit 1; }
  wait_until 50 focused "$main"
}
quit() {
  press "$main" alt+x
  local box
  box=$(find_window '^Orvane App\.$')
  [ -n "$box" ] || { echo "FAILED: no quit question"; exit 1; }
  press "$box" Return
  wait "$app"
  local status=$?
  app=""
  [ "$status" -eq 0 ] || { echo "FAILED: orvanec ended with $status"; cat "$dir/err"; exit 1; }
}

start "$dir/trace1"
printf '5552323=127.0.0.1:%s\n' "$port" >>"$dir/config/orvane/ports"
press "$main" alt+d
editor=$(find_window '^BBS List Editor$')
[ -n "$editor" ] || { echo "FAILED: Dial on a new installation did not open the editor"; exit 1; }
typed "$editor" "Orvane Demo Board"
press "$editor" Tab
typed "$editor" "555-2323"
press "$editor" Return
list=$(find_window '^Dial List$')
[ -n "$list" ] || { echo "FAILED: Save & Add did not lead to the Dial List"; exit 1; }
press "$list" space
# Enter presses Dial; once more while the list is still there (a key taken before
# the list had the focus).
for _ in 1 2 3; do
  press "$list" Return
  [ -z "$(find_window '^Dial List$' 10)" ] && break
done
wait_until 200 grep -q '^DIAL' "$dir/trace1"
grep -qx 'DIAL("555-2323") -> 0' "$dir/trace1" || { echo "FAILED: the call did not connect"; grep '^DIAL' "$dir/trace1"; exit 1; }
sleep 1.5
mkdir -p "$artifacts"
import -window root "$artifacts/orvanec_x11_board_login.png" 2>/dev/null || true
quit

start "$dir/trace2"
press "$main" alt+d
list=$(find_window '^Dial List$')
[ -n "$list" ] || { echo "FAILED: after a restart Dial did not show the Dial List"; exit 1; }
press "$list" Escape
[ -z "$(find_window '^Dial List$' 5)" ] || { echo "FAILED: Esc did not close the Dial List"; exit 1; }
quit
failures=0
grep -q 'Orvane Demo Board' "$dir/home/ORVPHONE.PHN" || { echo "FAILED: the entry is not in the directory"; failures=1; }
grep -qx 'Settings=2400,n,8,1' "$dir/home/ORVANEC.INI" || { echo "FAILED: the settings were not written"; failures=1; }
[ "$failures" -eq 0 ] || exit 1
echo "x11: a new directory entry for the demo board dialled to its login prompt, kept after a restart"
