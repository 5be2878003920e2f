#!/usr/bin/env bash
# XMODEM-1K and YMODEM through the whole program: orvhost opens an exec: port to an
# lrzsz peer, DOWNLOAD or UPLOAD runs the transfer in the real server process, and the
# files compare equal (XMODEM up to its SUB padding). The peer's shell puts the line in
# raw mode before it says READY, so nothing we send early is echoed or held for a line.
# lrzsz runs with the output-flush shim named by ORV_TTY_FLUSH_SHIM (see
# tests/support/tty_flush_shim.cpp), so its last answer is not dropped as it exits.
set -u
orvhost=$1
shim=${ORV_TTY_FLUSH_SHIM:?the output-flush shim for lrzsz}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/checks.sh"
session() {  # protocol, DOWNLOAD/UPLOAD, name
    cat <<SCRIPT
SETPORT 9
SETPORTOPEN 1
SETPROTOCOL $1
EXPECT "READY" 10000
$2 "$3"
WAITUNTILTRANSFERISFINISHED
GETTRANSFERSTATUS
SETPORTOPEN 0
SCRIPT
}
expected() {  # protocol, DOWNLOAD/UPLOAD
    printf 'SETPORT -> 9\nSETPORTOPEN -> 1\nSETPROTOCOL -> %s\nEXPECT -> 1\n%s -> 1\nWAITUNTILTRANSFERISFINISHED -> 0\nGETTRANSFERSTATUS -> 0\nSETPORTOPEN -> 1' "$1" "$2"
}
mkdir -p "$work/remote" "$work/local"
head -c 1900 /dev/urandom > "$work/remote/small.bin"
head -c 300000 /dev/urandom > "$work/remote/big.bin"
head -c 4001 /dev/urandom > "$work/local/up.bin"

# XMODEM-1K download from sx: the file, then SUB padding to a whole block.
session 2 DOWNLOAD GOT.BIN > "$work/x.scr"
out=$(cd "$work/local" && ORVANE_COM9="exec:sh -c \"stty raw -echo; echo READY; cd '$work/remote' && LD_PRELOAD='$shim' exec sx -q -k small.bin 2>/dev/null\"" \
    timeout 120 "$orvhost" "$work/x.scr" 2>&1)
check "XMODEM-1K from sx: session" "$(expected 2 DOWNLOAD)" "$out"
check "XMODEM-1K from sx: the file" "" "$(cmp -n 1900 "$work/remote/small.bin" "$work/local/GOT.BIN" 2>&1)"
check "XMODEM-1K from sx: whole blocks" 0 "$(( $(stat -c %s "$work/local/GOT.BIN" 2>&1) % 128 ))"
check "XMODEM-1K from sx: SUB padding" "" "$(tail -c +1901 "$work/local/GOT.BIN" | tr -d '\032')"

# YMODEM batch download of two files from sb: names and sizes from the headers.
session 3 DOWNLOAD "" > "$work/y.scr"
out=$(cd "$work/local" && ORVANE_COM9="exec:sh -c \"stty raw -echo; echo READY; cd '$work/remote' && LD_PRELOAD='$shim' exec sb -q small.bin big.bin 2>/dev/null\"" \
    timeout 120 "$orvhost" "$work/y.scr" 2>&1)
check "YMODEM from sb: session" "$(expected 3 DOWNLOAD)" "$out"
for f in small.bin big.bin; do
    check "YMODEM from sb: $f" "" "$(cmp "$work/remote/$f" "$work/local/$f" 2>&1)"
done

# YMODEM upload to rb.
session 3 UPLOAD "$work/local/up.bin" > "$work/u.scr"
out=$(cd "$work/local" && ORVANE_COM9="exec:sh -c \"stty raw -echo; echo READY; cd '$work/remote' && LD_PRELOAD='$shim' rb -q 2>/dev/null\"" \
    timeout 120 "$orvhost" "$work/u.scr" 2>&1)
check "YMODEM to rb: session" "$(expected 3 UPLOAD)" "$out"
check "YMODEM to rb: the file" "" "$(cmp "$work/local/up.bin" "$work/remote/up.bin" 2>&1)"

exit $((failures > 0))
