#!/usr/bin/env bash
# The whole road of a call, end to end: orvhost's control on COM1, the virtual modem
# (paced at 9600 bits/s, as a real line would be), a dial alias in the ports file that
# names the demo board on loopback. DIAL returns 0, the script look-up sees "login:",
# the session logs in, HANGUP drops the call through DTR and carrier goes to 0.
set -u
orvhost=$1
orvbbs=$2
work=$(mktemp -d)
bbs=
cleanup() {
    [ -n "$bbs" ] && kill "$bbs" 2>/dev/null && wait "$bbs" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/checks.sh"
source "$(dirname "$0")/../support/waits.sh"

mkdir -p "$work/files" "$work/config/orvane"
"$orvbbs" --port 0 --user guest --password-file <(printf 'letmein\n') --files "$work/files" >"$work/bbs.out" &
bbs=$!
wait_until 50 grep -q listening "$work/bbs.out"
port=$(sed -n 's/^orvbbs: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/bbs.out")
[ -n "$port" ] || { echo "FAILED: orvbbs did not say where it listens"; exit 1; }
printf 'COM1=modem speed=9600\n5551234=127.0.0.1:%s\n' "$port" >"$work/config/orvane/ports"

cat >"$work/call.scr" <<'SCRIPT'
SETPORT 1
SETPORTOPEN 1
GETCARRIER
INITMODEM
SETSCRIPTBUSY 1
SETSCRIPTLOOKUP "login:"
DIAL "555-1234"
GETSCRIPTFOUND
GETCARRIER
OUTPUT "guest^M"
EXPECT "password:" 10000
OUTPUT "letmein^M"
EXPECT "Welcome, guest." 10000
HANGUP
GETCARRIER
EVENTS
SETPORTOPEN 0
SCRIPT
out=$(XDG_CONFIG_HOME="$work/config" "$orvhost" "$work/call.scr" 2>"$work/err")
check "call status" 0 "$?"
check "call output" 'SETPORT -> 1
SETPORTOPEN -> 1
GETCARRIER -> 0
INITMODEM -> 1
SETSCRIPTBUSY -> 1
SETSCRIPTLOOKUP -> -
DIAL -> 0
GETSCRIPTFOUND -> 1
GETCARRIER -> 1
OUTPUT -> -
EXPECT -> 1
OUTPUT -> -
EXPECT -> 1
HANGUP -> 0
GETCARRIER -> 0
EVENTS -> 5 5
SETPORTOPEN -> 1' "$out"
check "call stderr" "" "$(cat "$work/err")"

# A modem told to ignore DTR (&D0): HANGUP's DTR drop leaves the call up, so it sends the
# hang-up string, whose +++ between two pauses returns to command mode and ATH0 hangs up.
# HANGUP looks at the carrier right after sending ATH0, before any modem could act on
# it, so its own result is left out; the carrier is gone a moment later.
cat >"$work/escape.scr" <<'SCRIPT'
SETPORT 1
SETPORTOPEN 1
OUTPUTMODEM "AT&D0^M"
WAITFOROK
DIAL "5551234"
EXPECT "login:" 10000
HANGUP
PUMP 1000
GETCARRIER
SETPORTOPEN 0
SCREEN
SCRIPT
out=$(XDG_CONFIG_HOME="$work/config" "$orvhost" "$work/escape.scr" 2>&1)
screen=$(printf '%s\n' "$out" | sed -n '/^| /p')
out=$(printf '%s\n' "$out" | sed '/^HANGUP -> /d; /^| /d; /^SCREEN -> /d')
check "hang-up string" 'SETPORT -> 1
SETPORTOPEN -> 1
OUTPUTMODEM -> -
WAITFOROK -> 1
DIAL -> 0
EXPECT -> 1
PUMP -> 1000
GETCARRIER -> 0
SETPORTOPEN -> 1' "$out"
check "escape and ATH0 answered" '+++
OK
ATH0
OK' "$(printf '%s\n' "$screen" | grep -aoE '(\+\+\+|^\| OK|^\| ATH0)$' | sed 's/^| //' | tail -4)"

# Answering: the modem listens, a caller arrives, the modem rings twice and answers by
# itself (INITMODEMFORANSWER sets S0=2); the control hears each ring's end (event 6) and
# the carrier (event 5), and what it writes reaches the caller.
listen=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'COM1=modem listen=127.0.0.1:%s\n' "$listen" >"$work/config/orvane/ports"
cat >"$work/answer.scr" <<'SCRIPT'
SETPORT 1
SETPORTOPEN 1
INITMODEMFORANSWER
EXPECT "CONNECT" 20000
GETCARRIER
OUTPUT "hello, caller^M^J"
PUMP 500
EVENTS
SETPORTOPEN 0
SCRIPT
# The caller rings once the modem is set to answer (orvhost tells each call as it returns).
(wait_until 100 grep -qs '^INITMODEMFORANSWER' "$work/answer.out"
 socat -u TCP:127.0.0.1:"$listen",retry=40,interval=0.25 OPEN:"$work/caller.out",creat) &
caller=$!
out=$(XDG_CONFIG_HOME="$work/config" "$orvhost" "$work/answer.scr" 2>&1 | tee "$work/answer.out")
wait "$caller"
events=$(printf '%s\n' "$out" | sed -n 's/^EVENTS -> //p' | tr ' ' '\n' | sort | tr '\n' ' ')
out=$(printf '%s\n' "$out" | sed '/^EVENTS -> /d')
check "answer" 'SETPORT -> 1
SETPORTOPEN -> 1
INITMODEMFORANSWER -> 1
EXPECT -> 1
GETCARRIER -> 1
OUTPUT -> -
PUMP -> 500
SETPORTOPEN -> 1' "$out"
check "answer events: two ring ends and the carrier" "5 6 6 " "$events"
check "the caller got the text" 1 "$(grep -c 'hello, caller' "$work/caller.out")"

# Dialling a number that has no alias and is no host: the modem has no route.
printf 'COM1=modem\n5551234=127.0.0.1:%s\n' "$port" >"$work/config/orvane/ports"
printf 'SETPORT 1\nSETPORTOPEN 1\nDIAL "5559999"\nGETCARRIER\n' >"$work/none.scr"
out=$(XDG_CONFIG_HOME="$work/config" "$orvhost" "$work/none.scr" 2>&1)
check "no route" 'SETPORT -> 1
SETPORTOPEN -> 1
DIAL -> 2
GETCARRIER -> 0' "$out"

exit $((failures > 0))
