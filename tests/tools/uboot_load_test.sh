#!/usr/bin/env bash
# A boot loader loaded over its console: U-Boot in QEMU (the arm "virt" board), our
# senders against its loadx (XMODEM), loady (YMODEM) and loadb (Kermit), each load
# checked with the loader's own crc32 against the file's. The console is reached two
# ways a user has: a program port whose program is QEMU with its console on standard
# input and output, and a pty opened as a serial device, with QEMU started paused and
# let go once the port is open, so the autoboot countdown is caught (that line at its
# console rate, set by the port description).
# Usage: uboot_load_test.sh ORVHOST
set -u
orvhost=$1
bios=/usr/lib/u-boot/qemu_arm/u-boot.bin
work=$(mktemp -d)
qemu_pid=
cleanup() { [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
source "$(dirname "$0")/../support/checks.sh"
qemu=(qemu-system-arm -M virt -bios "$bios" -display none -nic none)

head -c 65536 /dev/urandom >"$work/image.bin"
crc=$(python3 -c "import sys, zlib; print('%08x' % zlib.crc32(open(sys.argv[1], 'rb').read()))" "$work/image.bin")

# One load: stop the autoboot, run the load command, send, then ask the loader for the
# crc32 of what it took. The loader drops what is typed while it winds up a Kermit
# load, so the crc32 command waits for the line to go quiet.
session() {  # load command, protocol
    cat <<SCRIPT
SETPORT 2
SETPORTOPEN 1
EXPECT "Hit any key to stop autoboot" 30000
OUTPUT " "
EXPECT "=>" 10000
SETPROTOCOL $2
OUTPUT "$1 0x40400000^M"
EXPECT "Ready for binary" 10000
UPLOAD "$work/image.bin"
WAITUNTILTRANSFERISFINISHED
GETTRANSFERSTATUS
EXPECT "## Start Addr" 10000
PUMP 500
OUTPUT "crc32 0x40400000 \${filesize}^M"
EXPECT "==> $crc" 10000
SETPORTOPEN 0
SCRIPT
}
expected() {
    printf '%s\n' "SETPORT -> 2" "SETPORTOPEN -> 1" "EXPECT -> 1" "OUTPUT -> -" "EXPECT -> 1" "SETPROTOCOL -> $1" \
        "OUTPUT -> -" "EXPECT -> 1" "UPLOAD -> 1" "WAITUNTILTRANSFERISFINISHED -> 0" "GETTRANSFERSTATUS -> 0" \
        "EXPECT -> 1" "PUMP -> 500" "OUTPUT -> -" "EXPECT -> 1" "SETPORTOPEN -> 1"
}

# Over a program port.
for load in "loadx 1" "loady 3" "loadb 6"; do
    set -- $load
    session "$1" "$2" >"$work/$1.scr"
    out=$(timeout 120 "$orvhost" --port "2=exec:${qemu[*]} -monitor none -chardev stdio,id=c0,signal=off -serial chardev:c0" \
        "$work/$1.scr" 2>&1)
    check "$1 over a program port" "$(expected "$2")" "$(grep -v '^|' <<<"$out")"
done

# Over a pty opened as a serial device.
"${qemu[@]}" -S -monitor "unix:$work/monitor,server,nowait" -serial pty >"$work/qemu.err" 2>&1 &
qemu_pid=$!
for _ in $(seq 200); do grep -q "redirected to /dev/pts/" "$work/qemu.err" && break; sleep 0.05; done
pty=$(sed -n 's|.*redirected to \(/dev/pts/[0-9]*\).*|\1|p' "$work/qemu.err")
check "QEMU's console pty" 1 "$([ -c "$pty" ] && echo 1)"
session loadx 1 >"$work/serial.scr"
timeout 120 "$orvhost" --port "2=$pty speed=115200" "$work/serial.scr" >"$work/serial.out" 2>&1 &
host=$!
# Let the loader run once our side holds the port.
for _ in $(seq 200); do
    ls -l "/proc/$host/fd" 2>/dev/null | grep -q -- "-> $pty\$" && break
    sleep 0.05
done
printf 'cont\n' | socat - "UNIX-CONNECT:$work/monitor" >/dev/null
wait "$host"
check "loadx over a serial device" "$(expected 1)" "$(grep -v '^|' "$work/serial.out")"
exit $((failures > 0))
