#!/usr/bin/env bash
# Transfers through the whole program on lines that go away: orvhost runs the real
# transfer server, and every session must end (a generous bound guards against the
# retry schedules and the endless start wait this replaces) with the result and the
# line states a user should see: failed, and carrier, DSR and CTS off, when the far
# side ended before the transfer could finish; success when a ZMODEM sender hangs up
# right after its last file (lrzsz's sz on a pty, its closing "OO" lost as it exits).
set -u
orvhost=$(realpath "$1")
work=$(mktemp -d)
cleanup() {
    [ -n "${relay:-}" ] && kill "$relay" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/../support/checks.sh"
bound=40  # seconds; the waits this guards against are 60 s and more, or for ever

session() {  # protocol, DOWNLOAD/UPLOAD, name
    printf 'SETPORT 9\nSETPORTOPEN 1\nSETPROTOCOL %s\n%s "%s"\nWAITUNTILTRANSFERISFINISHED\nGETTRANSFERSTATUS\nGETCARRIER\nGETDSR\nGETCTS\n' "$1" "$2" "$3"
}
ending() {  # status, carrier, DSR, CTS
    printf 'WAITUNTILTRANSFERISFINISHED -> 0\nGETTRANSFERSTATUS -> %s\nGETCARRIER -> %s\nGETDSR -> %s\nGETCTS -> %s' "$@"
}
head -c 4000 /dev/urandom > "$work/up.bin"
mkdir -p "$work/down"

# A program that ends without a word, for each protocol and direction.
gone='exec:sh -c "stty raw -echo; sleep 1"'
for protocol in 0 1 2 3 4 5 6; do
    for direction in DOWNLOAD UPLOAD; do
        name=$work/up.bin
        [ $direction = DOWNLOAD ] && name=GOT.BIN
        out=$(cd "$work/down" && session $protocol $direction "$name" |
            ORVANE_COM9="$gone" timeout $bound "$orvhost" 2>&1 | tail -5)
        check "protocol $protocol $direction, the program ends" "$(ending -1 0 0 0)" "$out"
        rm -f "$work/down/GOT.BIN"
    done
done

# A pty opened as a serial device whose far side goes away: the sender waits for the
# receiver's start character, the receiver for the first block.
for protocol in 1 5 6; do
    for direction in UPLOAD DOWNLOAD; do
        name=$work/up.bin
        [ $direction = DOWNLOAD ] && name=GOT.BIN
        rm -f "$work/tty"
        socat pty,link="$work/tty",raw,echo=0 SYSTEM:"sleep 1" 2>/dev/null &
        relay=$!
        for _ in $(seq 100); do [ -e "$work/tty" ] && break; sleep 0.05; done
        out=$(cd "$work/down" && session $protocol $direction "$name" |
            ORVANE_COM9="$work/tty" timeout $bound "$orvhost" 2>&1 | tail -5)
        check "protocol $protocol $direction, the pty's far side goes" "$(ending -1 0 0 0)" "$out"
        wait "$relay" 2>/dev/null
        relay=
        rm -f "$work/down/GOT.BIN"
    done
done

# The virtual modem's call drops while the transfer waits for its peer (the XMODEM sender
# for the start character, which had no end at all): carrier lost on a line that had it.
# The modem itself stays, with DSR and CTS.
mkdir -p "$work/config"
call_drops() {  # protocol, DOWNLOAD/UPLOAD, name
    rm -f "$work/host-port"
    python3 - "$work/host-port" <<'PY' &
import os, socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(s.getsockname()[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
s.settimeout(30)
c, _ = s.accept()
time.sleep(2)
c.close()
PY
    relay=$!
    for _ in $(seq 100); do [ -e "$work/host-port" ] && break; sleep 0.05; done
    out=$(cd "$work/down" && printf 'SETPORT 9\nSETPORTOPEN 1\nOUTPUT "ATDT127.0.0.1:%s^M"\nEXPECT "CONNECT" 10000\n%s' \
            "$(cat "$work/host-port")" "$(session "$@" | tail -n +3)" |
        XDG_CONFIG_HOME=$work/config ORVANE_COM9=modem timeout $bound "$orvhost" 2>&1 | tail -5)
    check "protocol $1 $2 over the virtual modem, the call drops" "$(ending -1 0 -1 1)" "$out"
    wait "$relay" 2>/dev/null
    relay=
}
call_drops 1 UPLOAD "$work/up.bin"
call_drops 5 DOWNLOAD ""

# sz hangs up after its ZFIN: the download is whole and a success.
out=$(cd "$work/down" && session 5 DOWNLOAD "" |
    ORVANE_COM9="exec:sz -q $work/up.bin" timeout $bound "$orvhost" 2>&1 | tail -5 | head -2)
check "ZMODEM from sz, its OO lost" "$(printf 'WAITUNTILTRANSFERISFINISHED -> 0\nGETTRANSFERSTATUS -> 0')" "$out"
check "ZMODEM from sz: the file" "" "$(cmp "$work/up.bin" "$work/down/up.bin" 2>&1)"

exit $((failures > 0))
