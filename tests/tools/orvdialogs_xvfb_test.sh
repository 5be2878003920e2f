#!/usr/bin/env bash
# A real X11 window: the dialog of every control is filled and closed by synthetic key
# presses and a mouse click under Xvfb, and ends in the state that the driver reaches
# headless with the same steps.
# Usage: orvdialogs_xvfb_test.sh ORVDIALOGS ARTIFACT_DIR [DATA_DIR]
set -euo pipefail
program=$1 artifacts=$2 data=${3:-}
source "$(dirname "$0")/../support/xvfb.sh"
need_tools Xvfb xdotool xwininfo
dir=$(mktemp -d)
trap 'stop_xvfb; if [ -n "${app:-}" ]; then kill "$app" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT
start_xvfb "$dir"
export XDG_RUNTIME_DIR="$dir/rt"
# Under the sanitizers: the leak checker's scan of thread storage crashes once Qt's
# threads exist unless it leaves that hook alone; font caches live until exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../data/lsan_qt.supp"

# The same steps through the driver, headless: the state to reach.
cat > "$dir/steps.drive" <<'STEPS'
text 101 "Kermit"
click 22
check 33 1
choose 40 0
click 1
STEPS
ORVANE_BACKEND=headless ORVANE_DRIVE="$dir/steps.drive" timeout 20 "$program" --once > "$dir/headless.out" 2>/dev/null

ORVANE_BACKEND=qt timeout 60 "$program" --once > "$dir/x11.out" 2>"$dir/x11.err" &
app=$!
window=$(find_window '^Every control$')
[ -n "$window" ] || { echo "the dialog did not appear"; cat "$dir/x11.err"; exit 1; }
# The dialog tells where its OK button is when it starts.
wait_until 100 grep -q "OK at" "$dir/x11.err" || { echo "the dialog did not say where OK is"; cat "$dir/x11.err"; exit 1; }
wait_until 50 focused "$window" || true
read -r okx oky < <(sed -n 's/.*OK at \([0-9]*\) \([0-9]*\).*/\1 \2/p' "$dir/x11.err" | head -1)
# Keys into the focused name field, Tab to the first radio button, Right to ANSI
# (an automatic radio button is chosen by moving onto it), Tab to Echo, Space checks
# it, Tab past Backspace to the list, Home picks its first item; then a click on OK.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool type --delay 20 --window "$window" "Kermit"
for k in Tab Right Tab space Tab Tab Home; do xdotool key --window "$window" "$k"; sleep 0.1; done
sleep 0.2
import -window "$window" "$dir/x11_dialog.png" 2>/dev/null || true
xdotool mousemove --window "$window" "$okx" "$oky" click 1
wait "$app" || { echo "orvdialogs failed"; cat "$dir/x11.err"; exit 1; }
app=""
mkdir -p "$artifacts"
[ -f "$dir/x11_dialog.png" ] && cp "$dir/x11_dialog.png" "$artifacts/orvdialogs_x11_dialog.png"
diff -u "$dir/headless.out" "$dir/x11.out" || { echo "the real window ended elsewhere than the driver"; cat "$dir/x11.err"; exit 1; }
echo "x11: $(cat "$dir/x11.out" | head -1)"

# The menu bar on the real display: the accelerator Ctrl+S toggles Sounds, a click
# opens File (a picture of the check marks), Alt+F and x pick Exit.
ORVANE_BACKEND=qt timeout 60 "$program" > "$dir/menu.out" 2>"$dir/menu.err" &
app=$!
main=$(find_window '^Orvane dialogs$')
[ -n "$main" ] || { echo "the main window did not appear"; cat "$dir/menu.err"; exit 1; }
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key --window "$main" ctrl+s
wait_until 50 grep -qx "app: sounds off" "$dir/menu.out" || true
xdotool mousemove --window "$main" 20 10 click 1
wait_until 50 menu_shown || true
import -window root "$dir/menu_open.png" 2>/dev/null || true
xdotool key Escape
wait_until 50 menu_gone || true
xdotool key --window "$main" alt+f
wait_until 50 menu_shown || true
xdotool key x
wait "$app" || { echo "orvdialogs failed"; cat "$dir/menu.err"; exit 1; }
app=""
[ -f "$dir/menu_open.png" ] && cp "$dir/menu_open.png" "$artifacts/orvdialogs_x11_menu_open.png"
grep -qx "app: sounds off" "$dir/menu.out" || { echo "the accelerator did not reach the program"; cat "$dir/menu.out"; exit 1; }
echo "x11: the menu bar and its accelerator work"

# The whole driver script on the real display records as it does headless, but that
# the pictures the headless backend cannot draw are written here.
if [ -n "$data" ]; then
  echo x > "$dir/old.CAP"
  echo y > "$dir/in.txt"
  sed "s|@DIR@|$dir|g" "$data/orvdialogs.drive" > "$dir/script.drive"
  sed -E "s|@DIR@|$dir|g; s/^error: dump: no picture of (\"[^\"]*\") written to .*\$/picture \\1/" "$data/orvdialogs.expected" > "$dir/expected"
  ORVANE_BACKEND=qt ORVANE_DRIVE="$dir/script.drive" timeout 60 "$program" > "$dir/x11_drive.out" 2>"$dir/x11_drive.err" ||
    { echo "orvdialogs failed under the driver"; cat "$dir/x11_drive.err"; exit 1; }
  diff -u "$dir/expected" "$dir/x11_drive.out" || { echo "the driver's record on X11 differs"; exit 1; }
  cp "$dir/dialog.png" "$artifacts/orvdialogs_x11_driven_dialog.png"
  cp "$dir/main.png" "$artifacts/orvdialogs_x11_menu.png"
  echo "x11: the driver script records as headless"
fi
