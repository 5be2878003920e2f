#!/usr/bin/env bash
# The program without a display: orvanec on Qt's offscreen platform, worked by a
# driver script. It dials the demo board orvbbs on loopback through the virtual modem
# on COM1, logs in, dumps the screen to a file and takes a picture of the window; the
# screen text and the picture's path are printed. Nothing of the user's own settings
# or ports file is touched: everything lives in a fresh directory.
# Usage: demo.sh BUILD_BIN_DIR
set -euo pipefail
bin=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-demo.XXXXXX")
bbs=
cleanup() { if [ -n "$bbs" ]; then kill "$bbs" 2>/dev/null || true; fi; wait 2>/dev/null || true; }
trap cleanup EXIT
mkdir -p "$work/files" "$work/config/orvane" "$work/home" "$work/rt"
chmod 700 "$work/rt"
echo "A file on the demo board." >"$work/files/README.TXT"
# A password of this run's own, handed over in a file rather than on a command line.
head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$work/password"
"$bin/orvbbs" --port 0 --once --user guest --password-file "$work/password" --files "$work/files" >"$work/bbs.out" 2>&1 &
bbs=$!
for _ in $(seq 100); do grep -q listening "$work/bbs.out" && break; sleep 0.05; done
port=$(sed -n 's/^orvbbs: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/bbs.out")
[ -n "$port" ] || { echo "demo: orvbbs did not start"; cat "$work/bbs.out"; exit 1; }
printf 'COM1=modem speed=19200\n5552323=127.0.0.1:%s\n' "$port" >"$work/config/orvane/ports"
cat >"$work/demo.drive" <<DRIVE
until title " Orvane - Com1 - 2400,n,8,1"
type "ATDT 555-2323"
key enter
until screen "login:" 20000
type "guest"
key enter
until screen "password:" 10000
type "$(cat "$work/password")"
key enter
until screen "Welcome, guest." 10000
wait 1500
dump window $work/orvanec.png
file "$work/screen.DMP"
menu 40053
wait 300
answer ok
close
DRIVE
echo "demo: orvanec dials the demo board on 127.0.0.1:$port through the virtual modem (number 555-2323)"
env ORVANE_BACKEND=qt QT_QPA_PLATFORM=offscreen ORVANE_HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    XDG_RUNTIME_DIR="$work/rt" ORVANE_DRIVE="$work/demo.drive" ORVANE_DRIVE_OUT="$work/drive.out" \
    timeout 60 "$bin/orvanec" 2>"$work/orvanec.err" || { echo "demo: orvanec failed"; cat "$work/orvanec.err"; exit 1; }
if grep -q '^error' "$work/drive.out"; then
    echo "demo: the session did not go as planned:"
    cat "$work/drive.out"
fi
echo "---- the screen (Screen Dump, $work/screen.DMP) ----"
cat "$work/screen.DMP" 2>/dev/null | tr -d '\r' | sed -e 's/[[:space:]]*$//' | cat -s
echo "---- end of the screen ----"
echo "demo: a picture of the window: $work/orvanec.png"
echo "demo: its settings file: $work/home/ORVANEC.INI"
echo "demo: to see the window itself, run orvanec where a display is (DISPLAY set, as in a desktop"
echo "demo: session or over ssh -X), or under a virtual X server: xvfb-run -a bash scripts/run.sh"
