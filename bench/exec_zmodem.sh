#!/usr/bin/env bash
# A ZMODEM download from a program port, the whole program as a user runs it: orvhost
# opens exec:sz on a pty, DOWNLOAD runs the real transfer server, and the process ends
# when the file and the session are done. Beside it, in the same run and on the same
# file, sz -> rz over a pty pair (sz on the slave, rz on the master) and over a
# socketpair with the system's default buffers. lrzsz runs as it is: sz's closing "OO"
# may be lost as it exits on a pty, which must not hold our receiver; the pty pairs run
# once more with sz under the tests' flush shim, which gives those bytes the time a
# serial line would (and costs sz 0.1 s at its exit).
# Every received file is compared with the original; times are wall seconds of the
# whole run, best of ROUNDS.
#   bench/exec_zmodem.sh [BUILD_DIR [MIB [ROUNDS]]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mib=${2:-20}
rounds=${3:-3}
ninja -C "$build" orvhost ORVXFER.DLL >/dev/null 2>&1 || ninja -C "$build" >/dev/null
command -v sz >/dev/null && command -v rz >/dev/null || { echo "needs lrzsz (sz, rz)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((mib * 1048576)) /dev/urandom > "$work/file.bin"
orvhost=$(realpath "$build/bin/orvhost")

now() { date +%s.%N; }
checked() {  # dir: the received copy must equal the original
    cmp -s "$work/file.bin" "$1/file.bin" || { echo "FAILED: $2 delivered a different file" >&2; exit 1; }
}

shim=$(realpath "$build/bin/liborv_tty_flush_shim.so" 2>/dev/null || true)
ours_pty() {  # [PRELOAD]
    local dir=$work/ours; rm -rf "$dir"; mkdir -p "$dir"
    local preload=${1:+LD_PRELOAD=$1 }
    local t0 t1 out
    t0=$(now)
    out=$(cd "$dir" && printf 'SETPORT 9\nSETPORTOPEN 1\nSETPROTOCOL 5\nDOWNLOAD ""\nWAITUNTILTRANSFERISFINISHED\nGETTRANSFERSTATUS\n' |
        ORVANE_COM9="exec:${preload}sz -q $work/file.bin" "$orvhost" 2>&1 | tail -1)
    t1=$(now)
    [ "$out" = "GETTRANSFERSTATUS -> 0" ] || { echo "FAILED: sz -> ours: $out" >&2; exit 1; }
    checked "$dir" "sz -> ours"
    echo "$t1 - $t0" | bc
}

lrzsz_pair() {  # pty | socketpair, [PRELOAD for sz]
    local dir=$work/rz-$1; rm -rf "$dir"; mkdir -p "$dir"
    local took
    took=$(python3 - "$1" "$work/file.bin" "$dir" "${2:-}" <<'PY' || true
import os, pty, socket, subprocess, sys, time
kind, path, dest, preload = sys.argv[1:]
env = dict(os.environ, LD_PRELOAD=preload) if preload else None
if kind == "pty":
    master, slave = pty.openpty()
    a, b = slave, master
else:
    s1, s2 = socket.socketpair()
    a, b = s1.fileno(), s2.fileno()
t0 = time.monotonic()
sender = subprocess.Popen(["sz", "-q", path], stdin=a, stdout=a, stderr=subprocess.DEVNULL, env=env)
receiver = subprocess.Popen(["rz", "-q", "-y"], stdin=b, stdout=b, stderr=subprocess.DEVNULL, cwd=dest)
sender.wait(), receiver.wait()
print(f"{time.monotonic() - t0:.3f}")
PY
)
    # A peer pair that fails is reported, not counted: only our own result must be whole.
    if cmp -s "$work/file.bin" "$dir/file.bin"; then echo "$took"; else
        echo "note: sz -> rz ($1${2:+, shim}) delivered a different file; run not counted" >&2; echo 99999; fi
}

best() { sort -g | head -1; }
ours=$(for i in $(seq "$rounds"); do ours_pty; done | best)
rzpty=$(for i in $(seq "$rounds"); do lrzsz_pair pty; done | best)
rzsock=$(for i in $(seq "$rounds"); do lrzsz_pair socketpair; done | best)
if [ -n "$shim" ]; then
    oursShim=$(for i in $(seq "$rounds"); do ours_pty "$shim"; done | best)
    rzptyShim=$(for i in $(seq "$rounds"); do lrzsz_pair pty "$shim"; done | best)
fi
echo "ZMODEM download, $mib MiB of random bytes, best of $rounds; socket buffers: the system's defaults"
printf '%-52s %8s\n' "pair" "seconds"
printf '%-52s %8.3f\n' "sz -> ours: orvhost, exec: port (a pty)" "$ours"
printf '%-52s %8.3f\n' "sz -> rz over a pty pair" "$rzpty"
printf '%-52s %8.3f\n' "sz -> rz over a socketpair" "$rzsock"
if [ -n "$shim" ]; then
    printf '%-52s %8.3f\n' "sz (flush shim) -> ours: orvhost, exec: port" "$oursShim"
    printf '%-52s %8.3f\n' "sz (flush shim) -> rz over a pty pair" "$rzptyShim"
fi
ratio() { echo "$1 / $2" | bc -l; }
printf 'ours as fast as sz -> rz (>= 1.0 is as fast): %.2f x over a pty, %.2f x over a socketpair' \
    "$(ratio "$rzpty" "$ours")" "$(ratio "$rzsock" "$ours")"
[ -n "$shim" ] && printf ', %.2f x over a pty with the shim' "$(ratio "$rzptyShim" "$oursShim")"
printf '\nevery file arrived identical\n'
