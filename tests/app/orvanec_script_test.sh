#!/usr/bin/env bash
# The shipped sample scripts against the demo board, as a user runs them: orvanec
# (headless, worked by the script driver) picks each script with the Script command;
# the script dials orvbbs on loopback through the virtual modem, logs in, and
# DEMODL.SCR downloads README.TXT by ZMODEM, which must arrive byte for byte. Then a
# script that waits for what never comes is cancelled from its dialog's button; with
# ARTIFACT_DIR that run is on Qt's offscreen platform and the dialog's picture goes
# there.
# Usage: orvanec_script_test.sh SOURCE_DIR BUILD_BIN_DIR [ARTIFACT_DIR]
set -u
src=$1 bin=$2 artifacts=${3:-}
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$src/tests/data/lsan_qt.supp"
source "$src/tests/support/waits.sh"
work=$(mktemp -d)
bbs=
cleanup() { [ -n "$bbs" ] && kill "$bbs" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
[ -n "${ORVANEC_TEST_KEEP:-}" ] && trap 'kill $bbs 2>/dev/null' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

mkdir -p "$work/files" "$work/home" "$work/config/orvane" "$work/rt"
chmod 700 "$work/rt"
head -c 150000 /dev/urandom >"$work/files/README.TXT"
(umask 077 && head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$work/password")
"$bin/orvbbs" --port 0 --user guest --password-file "$work/password" --files "$work/files" >"$work/bbs.out" 2>&1 &
bbs=$!
wait_until 50 grep -q listening "$work/bbs.out"
port=$(sed -n 's/^orvbbs: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/bbs.out")
[ -n "$port" ] || { echo "FAILED: orvbbs did not start"; cat "$work/bbs.out"; exit 1; }
printf 'COM1=modem speed=115200\n' >"$work/config/orvane/ports"
# The samples as scripts/board.sh writes them into the program directory.
for name in DEMOBBS.SCR DEMODL.SCR; do
    sed -e "s/@PORT@/$port/g" -e "s/@PASSWORD@/$(cat "$work/password")/g" "$src/app/scripts/$name" >"$work/home/$name"
done

# run NAME DRIVE-TEXT [BACKEND]: one orvanec session with the program directory $work/home.
run() {
    printf '%s\n' "$2" >"$work/$1.drive"
    env ORVANE_BACKEND="${3:-headless}" QT_QPA_PLATFORM=offscreen ORVANE_HOME="$work/home" XDG_RUNTIME_DIR="$work/rt" XDG_CONFIG_HOME="$work/config" \
        ORVANE_DRIVE="$work/$1.drive" ORVANE_DRIVE_OUT="$work/$1.out" ORVANEC_TRACE="$work/$1.trace" \
        timeout 120 "$bin/orvanec" >"$work/$1.stdout" 2>"$work/$1.err"
    echo $? >"$work/$1.status"
    grep -q "Sanitizer\|runtime error" "$work/$1.err" && fail "$1: a sanitizer report" && cat "$work/$1.err"
    [ "$(cat "$work/$1.status")" = 0 ] || { fail "$1: orvanec ended with $(cat "$work/$1.status")"; cat "$work/$1.err"; }
    if grep -q '^error' "$work/$1.out"; then
        fail "$1: the session did not go as planned"
        cat "$work/$1.out"
    fi
}

run login 'until title " Orvane - Com1 - 2400,n,8,1"
file "'"$work/home/DEMOBBS.SCR"'"
menu 40051
until screen "Welcome, guest." 30000
until screen "Main menu" 30000
wait 500
close
answer ok'
grep -q '^open ".*" in "'"$work/home"'" -> ' "$work/login.out" || fail "login: the file dialog did not start in the scripts directory"
grep -q '^SETSCRIPTBUSY(0)' "$work/login.trace" || fail "login: the script did not end"
grep -q 'OUTPUTMODEM("guest^M")' "$work/login.trace" || fail "login: the user name was not sent"

run download 'until title " Orvane - Com1 - 2400,n,8,1"
file "'"$work/home/DEMODL.SCR"'"
menu 40051
until screen "Transfer finished." 60000
until screen "Goodbye." 30000
wait 500
close
answer ok'
if cmp -s "$work/files/README.TXT" "$work/home/README.TXT"; then
    echo "download: README.TXT arrived byte for byte ($(stat -c %s "$work/home/README.TXT") bytes)"
else
    fail "download: README.TXT did not arrive intact"
    ls -l "$work/home"
fi
grep -q '^DOWNLOAD("") -> 1' "$work/download.trace" || fail "download: DOWNFILES did not start the download"
grep -q '^SETAUTOZMODEM(0)' "$work/download.trace" || fail "download: the automatic download was not kept off"
sed -n '/^DOWNLOAD("")/,$p' "$work/download.trace" | grep -q '^SETAUTOZMODEM(1)' ||
    fail "download: the automatic download was not restored after the script"

# Cancel from the dialog while the script waits.
printf 'SENDNOW "ATDT 127.0.0.1:%s^M"\nWAITFOR "login:"\nSEND "guest^M"\nWAITFOR "never shown"\nSEND "x"\nSENDNOW "after"\n' \
    "$port" >"$work/home/CANCEL.SCR"
backend=headless picture=
if [ -n "$artifacts" ]; then
    backend=qt picture=$artifacts/orvanec_script_dialog.png
    mkdir -p "$artifacts"
fi
run cancel 'until title " Orvane - Com1 - 2400,n,8,1"
file "'"$work/home/CANCEL.SCR"'"
menu 40051
until screen "password:" 30000
wait 1000
dump window '"$picture"'
click 2
wait 500
close
answer ok' "$backend"
grep -q '^window "Script"\|^picture "Script"' "$work/cancel.out" || fail "cancel: the script dialog was not the active window"
grep '^SETLOOKUPTIMEOUT' "$work/cancel.trace" | tail -n 1 | grep -q '^SETLOOKUPTIMEOUT(10)' || fail "cancel: the look-up time was not shortened"
grep -q 'OUTPUTMODEM("after")' "$work/cancel.trace" && fail "cancel: the script went on after Cancel"
grep -q '^GETSCRIPTFOUND() -> -1' "$work/cancel.trace" || fail "cancel: the wait did not end"
if [ -n "$picture" ]; then
    if [ -s "$picture" ]; then echo "cancel: the dialog's picture is $picture"; else fail "cancel: no picture of the dialog"; fi
fi

[ "$failures" -eq 0 ] && echo "orvanec scripts: both samples ran against the demo board"
exit $((failures > 0))
