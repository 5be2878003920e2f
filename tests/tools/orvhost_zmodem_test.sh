#!/usr/bin/env bash
# ZMODEM through the whole program: orvhost's control on a program port running sz or
# rz, the real transfer server process, the files compared. The automatic start: the
# control sees the sender's ZRQINIT on its screen and downloads into the download
# directory by itself; with automatic ZMODEM off nothing starts. A sender that announces
# a full path has its file land under the plain name where the transfer writes.
#   orvhost_zmodem_test.sh ORVHOST [automatic|off|download|upload|bbs [ORVBBS]]
# (all but bbs when no part is given). bbs: the automatic start over the virtual modem,
# calling the demo board and picking its ZMODEM download.
# sz ends by restoring its terminal, which on a pty can discard its closing "OO" before
# we read it (the receiver then waits out its three ZFIN answers, 30 s): lrzsz runs with
# the output-flush shim named by ORV_TTY_FLUSH_SHIM (tests/support/tty_flush_shim.cpp),
# as in the C++ interop tests.
set -u
orvhost=$1
peer="env LD_PRELOAD=${ORV_TTY_FLUSH_SHIM:-}"  # before sz or rz on an exec: port
part=${2:-all}
want() { [ "$part" = all ] || [ "$part" = "$1" ]; }  # bbs runs only when named
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/checks.sh"
mkdir -p "$work/from/sub" "$work/to" "$work/auto" "$work/off"
head -c 200000 /dev/urandom > "$work/from/auto.bin"
head -c 70000 /dev/urandom > "$work/from/sub/full.bin"
head -c 1025 /dev/urandom > "$work/from/a.bin"
: > "$work/from/empty.bin"

# The automatic start, into the download directory.
if want automatic || want off; then
cat > "$work/auto.scr" <<SCRIPT
SETPORT 9
SETDOWNLOADDIR "$work/auto"
GETAUTOZMODEM
SETPORTOPEN 1
EXPECT "B00000" 10000
WAITUNTILTRANSFERISFINISHED
GETTRANSFERSTATUS
GETTRANSFERTYPE
SETPORTOPEN 0
SCRIPT
fi
if want automatic; then
out=$(cd "$work" && ORVANE_COM9="exec:$peer sz -q $work/from/auto.bin" timeout 60 "$orvhost" "$work/auto.scr" 2>&1 | grep -v '^SETDOWNLOADDIR')
check "automatic start" 'SETPORT -> 9
GETAUTOZMODEM -> 1
SETPORTOPEN -> 1
EXPECT -> 1
WAITUNTILTRANSFERISFINISHED -> 0
GETTRANSFERSTATUS -> 0
GETTRANSFERTYPE -> 0
SETPORTOPEN -> 1' "$out"
check "automatic download" "" "$(cmp "$work/from/auto.bin" "$work/auto/auto.bin" 2>&1)"
fi

# Automatic ZMODEM off: the header only shows.
if want off; then
sed -e 's/^GETAUTOZMODEM$/SETAUTOZMODEM 0/' -e "s|$work/auto|$work/off|" -e 's/^WAITUNTILTRANSFERISFINISHED$/PUMP 1500/' \
    "$work/auto.scr" > "$work/off.scr"
out=$(cd "$work" && ORVANE_COM9="exec:$peer sz -q $work/from/auto.bin" timeout 60 "$orvhost" "$work/off.scr" 2>&1 | grep -E '^(SETAUTOZMODEM|GETTRANSFER)')
check "automatic ZMODEM off" 'SETAUTOZMODEM -> 0
GETTRANSFERSTATUS -> 0
GETTRANSFERTYPE -> 0' "$out"
check "nothing downloaded" "" "$(ls "$work/off")"
fi

# DOWNLOAD from a sender announcing full paths, a batch with an empty file.
if want download; then
cat > "$work/download.scr" <<'SCRIPT'
SETPORT 9
SETPORTOPEN 1
SETPROTOCOL 5
DOWNLOAD ""
WAITUNTILTRANSFERISFINISHED
GETTRANSFERSTATUS
SETPORTOPEN 0
SCRIPT
out=$(cd "$work/to" && ORVANE_COM9="exec:$peer sz -q --full-path $work/from/sub/full.bin $work/from/a.bin $work/from/empty.bin" \
    timeout 60 "$orvhost" "$work/download.scr" 2>&1 | grep -E '^(DOWNLOAD|WAIT|GETTRANSFER)')
check "download with full paths" 'DOWNLOAD -> 1
WAITUNTILTRANSFERISFINISHED -> 0
GETTRANSFERSTATUS -> 0' "$out"
for f in sub/full.bin a.bin empty.bin; do
    check "downloaded $f under its plain name" "" "$(cmp "$work/from/$f" "$work/to/$(basename $f)" 2>&1)"
done
check "no directories made from announced paths" "a.bin empty.bin full.bin" "$(cd "$work/to" && echo *)"
fi

# UPLOAD to rz.
if want upload; then
cat > "$work/upload.scr" <<SCRIPT
SETPORT 9
SETPORTOPEN 1
SETPROTOCOL 5
UPLOAD "$work/from/sub/full.bin"
WAITUNTILTRANSFERISFINISHED
GETTRANSFERSTATUS
SETPORTOPEN 0
SCRIPT
mkdir -p "$work/up"
out=$(cd "$work/up" && ORVANE_COM9="exec:$peer rz -q" timeout 60 "$orvhost" "$work/upload.scr" 2>&1 | grep -E '^(UPLOAD|WAIT|GETTRANSFER)')
check "upload" 'UPLOAD -> 1
WAITUNTILTRANSFERISFINISHED -> 0
GETTRANSFERSTATUS -> 0' "$out"
check "uploaded file" "" "$(cmp "$work/from/sub/full.bin" "$work/up/full.bin" 2>&1)"
fi

# Over the virtual modem: the demo board's ZMODEM download starts ours by itself.
if [ "$part" = bbs ]; then
    orvbbs=$3
    mkdir -p "$work/files" "$work/config/orvane" "$work/bbsdown"
    head -c 20000 /dev/urandom > "$work/files/bbs.bin"
    "$orvbbs" --port 0 --user guest --password-file <(printf 'letmein\n') --files "$work/files" >"$work/bbs.out" &
    bbs=$!
    trap 'kill $bbs 2>/dev/null; wait $bbs 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 100); do grep -q listening "$work/bbs.out" && break; sleep 0.05; done
    port=$(sed -n 's/^orvbbs: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/bbs.out")
    printf 'COM1=modem speed=115200\n5551234=127.0.0.1:%s\n' "$port" >"$work/config/orvane/ports"
    cat >"$work/bbs.scr" <<SCRIPT
SETPORT 1
SETPORTOPEN 1
INITMODEM
SETDOWNLOADDIR "$work/bbsdown"
DIAL "555-1234"
EXPECT "login:" 10000
OUTPUT "guest^M"
EXPECT "password:" 10000
OUTPUT "letmein^M"
EXPECT "More" 10000
OUTPUT "q"
EXPECT "Choice:" 10000
OUTPUT "1"
EXPECT "File name:" 10000
OUTPUT "bbs.bin^M"
EXPECT "B00000" 10000
WAITUNTILTRANSFERISFINISHED
GETTRANSFERSTATUS
EXPECT "Transfer finished." 10000
HANGUP
SETPORTOPEN 0
SCRIPT
    out=$(cd "$work" && XDG_CONFIG_HOME="$work/config" timeout 90 "$orvhost" "$work/bbs.scr" 2>&1 | tee "$work/bbs.log" |
        grep -E '^(DIAL|WAIT|GETTRANSFER|EXPECT)')
    check "automatic start from the board" 'DIAL -> 0
EXPECT -> 1
EXPECT -> 1
EXPECT -> 1
EXPECT -> 1
EXPECT -> 1
EXPECT -> 1
WAITUNTILTRANSFERISFINISHED -> 0
GETTRANSFERSTATUS -> 0
EXPECT -> 1' "$out"
    check "the board's file" "" "$(cmp "$work/files/bbs.bin" "$work/bbsdown/bbs.bin" 2>&1)"
fi

[ "$part" = bbs ] && [ $failures -ne 0 ] && tail -5 "$work/bbs.log"
[ $failures -eq 0 ] && echo "all orvhost ZMODEM checks passed"
exit $failures
