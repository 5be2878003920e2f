#!/usr/bin/env bash
# A directory entry that logs itself in and fetches a file, end to end: three entries
# dialled in turn through the virtual modem, two of them busy (their aliases lead to
# closed ports), the third the demo board. Its entry's script logs in, runs DOWNFILES,
# and the board's file arrives by ZMODEM byte for byte.
# Usage: orvanec_dial_script_test.sh ORVANEC ORVBBS
set -u
orvanec=$1 orvbbs=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/phone_records.sh"
source "$here/../support/checks.sh"
source "$here/../support/waits.sh"
work=$(mktemp -d)
bbs=
cleanup() { [ -n "$bbs" ] && kill "$bbs" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
[ -n "${ORVANEC_TEST_KEEP:-}" ] && trap - EXIT && echo "kept in $work"
mkdir -p "$work/files" "$work/home/dl" "$work/config/orvane" "$work/rt"
chmod 700 "$work/rt"
head -c 150000 /dev/urandom >"$work/files/README.TXT"
head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$work/password"
"$orvbbs" --port 0 --once --user guest --password-file "$work/password" --files "$work/files" >"$work/bbs.out" 2>&1 &
bbs=$!
wait_until 50 grep -q listening "$work/bbs.out"
port=$(sed -n 's/^orvbbs: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/bbs.out")
[ -n "$port" ] || { echo "FAILED: orvbbs did not start"; cat "$work/bbs.out"; exit 1; }
# Two ports nothing listens on: the modem answers BUSY for a refused call.
closed=$(python3 -c 'import socket
ports = []
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); ports.append(s.getsockname()[1]); s.close()
print(*ports)')
set -- $closed
printf 'COM1=modem\n5550001=127.0.0.1:%s\n5550002=127.0.0.1:%s\n5552323=127.0.0.1:%s\n' "$1" "$2" "$port" \
    >"$work/config/orvane/ports"
printf '[Modem]\nPort=1\nConnect=10\nPause=1\nRetries=2\n[Directories]\nDownLoad=%s\n[Protocol]\nType=5\n' \
    "$work/home/dl" >"$work/home/ORVANEC.INI"
{
    header 3
    entry "Busy One" 5550001 2400,n,8,1 ANSI Zmodem FULL
    entry "Busy Two" 5550002 2400,n,8,1 ANSI Zmodem FULL
    entry "Demo Board" 555-2323 9600,n,8,1 ANSI Zmodem FULL LOGINDL.SCR
} >"$work/home/ORVPHONE.PHN"
# The entry's script. The call is made when it starts, and the board's first prompt
# may have come before its first wait: an empty log-in brings the prompt round again.
cat >"$work/home/LOGINDL.SCR" <<SCRIPT
; Logs in and fetches README.TXT by ZMODEM.
SENDNOW "^M"
WAITFOR "password:"
SEND "^M"
WAITFOR "login:"
SEND "guest^M"
WAITFOR "password:"
SEND "$(cat "$work/password")^M"
WAITFOR "More"
SEND "q"
WAITFOR "Choice:"
SEND "1"
WAITFOR "File name:"
SEND "README.TXT^M"
JTOIF "start your side"
JLINE "16"
JTLINE "17"
DOWNFILES
WAITFOR "Choice:"
SEND "G"
SCRIPTEND
SCRIPT
cat >"$work/drive" <<'DRIVE'
until title " Orvane - Com1"
menu 40029
choose 1044 0
choose 1044 1
choose 1044 2
click 1
until screen "NO CARRIER" 60000
wait 1500
answer ok
close
DRIVE
env ORVANE_BACKEND=headless ORVANE_HOME="$work/home" XDG_RUNTIME_DIR="$work/rt" XDG_CONFIG_HOME="$work/config" \
    ORVANE_DRIVE="$work/drive" ORVANE_DRIVE_OUT="$work/out" ORVANEC_TRACE="$work/trace" \
    timeout 90 "$orvanec" 2>"$work/err"
check "orvanec's exit status" 0 "$?"
check "the dials in order" 'DIAL("5550001") -> 3
DIAL("5550002") -> 3
DIAL("555-2323") -> 0' "$(grep -E '^DIAL\(' "$work/trace")"
check "the entry's script ran after the connection" "script after connect: LOGINDL.SCR" "$(grep '^script after connect' "$work/trace")"
check "the file by ZMODEM, byte for byte" "" "$(cmp "$work/files/README.TXT" "$work/home/dl/README.TXT" 2>&1)"
grep -q '^error' "$work/out" && { echo "FAILED: the driver reported an error"; cat "$work/out"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || { tail -20 "$work/out"; tail -20 "$work/err"; }
[ "$failures" -eq 0 ] && echo "dial and script: two busy entries, the board's entry logged in and fetched its file"
exit $((failures > 0))
