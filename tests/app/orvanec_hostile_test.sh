#!/usr/bin/env bash
# orvanec against what a hostile or unlucky set-up puts in its way, through the script
# driver on the headless backend: settings files that are no regular files, a planted
# runtime directory and lock, port and line settings the control refuses, a line that
# stays up at Hang Up, a screen dump during a capture, Help without an opener.
# Usage: orvanec_hostile_test.sh ORVANEC TTY_FLUSH_SHIM
set -u
orvanec=$1 shim=$2
source "$(dirname "$0")/../support/orvanec_harness.sh"
# A run that does not end in 25 s has hung.
run_timeout=25

status() { cat "$work/$1/status"; }
out() { cat "$work/$1/out"; }
trace() { cat "$work/$1/trace" 2>/dev/null; }
quit='until title "Orvane - Com"
answer ok
close'
# Sanitizer builds reserve more address space than any sane limit.
limit_memory() { ldd "$orvanec" 2>/dev/null | grep -q 'lib[at]san' || ulimit -v 4194304; }

# Hang Up on a line whose carrier stays: started now, looked at below.
d=$work/hangup
mkdir -p "$d/home" "$d/rt" "$d/config"
printf '[Modem]\nModemInit=ATZ\n' >"$d/home/ORVANEC.INI"
printf 'until title "Orvane - Com1"\nmenu 40030\n' >"$d/script.drive"
env ORVANE_BACKEND=headless ORVANE_HOME="$d/home" XDG_RUNTIME_DIR="$d/rt" XDG_CONFIG_HOME="$d/config" \
    ORVANE_DRIVE="$d/script.drive" ORVANEC_TRACE="$d/trace" ORVANE_COM1="exec:cat" timeout 60 "$orvanec" >"$d/out" 2>"$d/err" &
hangup_run=$!
pids+=("$hangup_run")

# --- A settings file that is no regular file is told of, left alone, and nothing
# waits on it or reads it: a FIFO (whose open would wait for a writer) and a link to
# /dev/zero (endless). ---
mkdir -p "$work/fifo/home" "$work/zero/home"
mkfifo "$work/fifo/home/ORVANEC.INI"
ln -s /dev/zero "$work/zero/home/ORVANEC.INI"
for name in fifo zero; do
    # The memory limit stays in a subshell; what the run found wrong is counted out here.
    (limit_memory; failures=0; run "$name" "$quit"; exit $((failures > 0))) || failures=$((failures + 1))
    h=$work/$name/home
    check "$name settings: exit status" 0 "$(status "$name")"
    contains "$name settings: told at the start" "box \"Orvane App.\" \"The settings file $h/ORVANEC.INI could not be read: it is not a regular file. It is left alone and the defaults are used.\" -> 1" "$(out "$name")"
    contains "$name settings: told at the save" "box \"Orvane App.\" \"The settings file $h/ORVANEC.INI could not be written: it is not a regular file.\" -> 1" "$(out "$name")"
    contains "$name settings: the defaults" 'SETSETTINGS("2400,n,8,1") -> 0' "$(trace "$name")"
done
[ -p "$work/fifo/home/ORVANEC.INI" ] || fail "the FIFO was replaced"
check "the link is kept" /dev/zero "$(readlink "$work/zero/home/ORVANEC.INI")"
# The save's work copy is made new: a FIFO or a link in its place is not opened.
mkdir -p "$work/worklink/home" "$work/workfifo/home"
printf '[Settings]\nSave=1\n' | tee "$work/worklink/home/ORVANEC.INI" >"$work/workfifo/home/ORVANEC.INI"
ln -s "$work/worklink/victim" "$work/worklink/home/ORVANEC.INI.new"
mkfifo "$work/workfifo/home/ORVANEC.INI.new"
for name in worklink workfifo; do
    run "$name" "$quit"
    check "$name: exit status" 0 "$(status "$name")"
    contains "$name: saved" 'Type=5' "$(cat "$work/$name/home/ORVANEC.INI")"
done
[ -e "$work/worklink/victim" ] && fail "the save wrote through a link"

# --- Without XDG_RUNTIME_DIR the lock lives in TMPDIR/orvanec-UID, but only when that
# is a private directory of this user's own; a lock planted there as a link is not
# followed. ---
uid=$(id -u)
fallback() {  # NAME: runs with TMPDIR=$work/NAME/tmp and no runtime directory
    run "$1" "$quit" XDG_RUNTIME_DIR= TMPDIR="$work/$1/tmp"
    check "$1: exit status" 0 "$(status "$1")"
    contains "$1: configured" 'SETNOTIFICATION(0) -> 0' "$(trace "$1")"
}
made_private() {  # NAME: the one fresh private directory that holds the lock
    local dirs
    dirs=$(find "$work/$1/tmp" -maxdepth 1 -name "orvanec-$uid-*" -type d -perm 700 -exec test -f {}/orvanec.lock \; -print)
    [ "$(printf '%s' "$dirs" | grep -c .)" = 1 ] || fail "$1: no one fresh private directory with the lock: $(ls -la "$work/$1/tmp")"
}
mkdir -p "$work/own/tmp/orvanec-$uid" && chmod 700 "$work/own/tmp/orvanec-$uid"
fallback own
[ -f "$work/own/tmp/orvanec-$uid/orvanec.lock" ] || fail "own private directory: not used"

mkdir -p "$work/open/tmp/orvanec-$uid" && chmod 755 "$work/open/tmp/orvanec-$uid"
fallback open
[ -e "$work/open/tmp/orvanec-$uid/orvanec.lock" ] && fail "a directory open to others was used"
made_private open

mkdir -p "$work/link/tmp" "$work/link/elsewhere" && chmod 700 "$work/link/elsewhere"
ln -s "$work/link/elsewhere" "$work/link/tmp/orvanec-$uid"
fallback link
check "a linked directory is not used" "" "$(ls -A "$work/link/elsewhere")"
made_private link

mkdir -p "$work/locklink/tmp/orvanec-$uid" && chmod 700 "$work/locklink/tmp/orvanec-$uid"
ln -s "$work/locklink/victim" "$work/locklink/tmp/orvanec-$uid/orvanec.lock"
fallback locklink
[ -e "$work/locklink/victim" ] && fail "the planted lock link was followed"

if [ "$uid" = 0 ]; then
    # Another user's directory, private to that user: neither used nor a reason to end.
    mkdir -p "$work/others/tmp/orvanec-$uid" && chmod 700 "$work/others/tmp/orvanec-$uid"
    : >"$work/others/tmp/orvanec-$uid/orvanec.lock"
    chown -R 65534 "$work/others/tmp/orvanec-$uid"
    fallback others
    made_private others
fi

# --- [Modem] values the control refuses: the defaults are used and saved, and every
# message and the title name the port that is used. ---
mkdir -p "$work/badmodem/home"
printf '[Modem]\nPort=-4\nSettings=fast,q,9,9\n' >"$work/badmodem/home/ORVANEC.INI"
run badmodem 'until dialog "SETTINGS"
list
click 2
until title " Orvane - Com1 - 2400,n,8,1"
answer ok
close' ORVANE_COM1=/dev/orvane-no-such-port
contains "bad modem values: the title" 'seen " Orvane - Com1 - 2400,n,8,1"' "$(out badmodem)"
grep -q '^  1099 text "COM1 could not be opened: /dev/orvane-no-such-port' "$work/badmodem/out" ||
    fail "bad modem values: the settings dialog does not name COM1: $(out badmodem)"
contains "bad modem values: the port set" 'SETPORT(1) -> 1' "$(trace badmodem)"
contains "bad modem values: the line settings set" 'SETSETTINGS("2400,n,8,1") -> 0' "$(trace badmodem)"
check "bad modem values: saved" 'Port=1
Settings=2400,n,8,1' "$(grep -E '^(Port|Settings)=' "$work/badmodem/home/ORVANEC.INI")"

# --- Hang Up: a line whose carrier stays (a program port ignores the modem's hang-up)
# is tried once more; one that dropped is not. ---
# The run with the carrier kept was started first (its attempts take their guard
# times); it is looked at once the command has cleared the screen after them.
wait_until 600 grep -qs '^TERMINALPRINTSTRING' "$work/hangup/trace"
kill "$hangup_run" 2>/dev/null
wait "$hangup_run" 2>/dev/null
check "hang up with the carrier kept: two attempts" 'HANGUP() -> 1
HANGUP() -> 1' "$(trace hangup | grep '^HANGUP')"
mkdir -p "$work/dropped/home"
run dropped "until title \"Orvane - Com1\"
menu 40030
$quit"
check "hang up that dropped the line: one attempt" 'HANGUP() -> 0' "$(trace dropped | grep '^HANGUP')"

# --- A screen dump during a capture: the capture goes on in the same file, with
# nothing lost or doubled; the dump holds the screen. Without a capture the dump
# leaves none running. ---
d=$work/dump
mkdir -p "$d/home" "$d/files"
printf '[Terminal]\nCapture Mode=0\n' >"$d/home/ORVANEC.INI"
run dump "until title \"Orvane - Com1\"
file \"$d/files/session.CAP\"
menu 40042
type \"ATI1\"
key enter
until screen \"ATI1\"
file \"$d/files/screen.DMP\"
menu 40053
type \"ATI3\"
key enter
until screen \"ATI3\"
file cancel
menu 40053
type \"ATI5\"
key enter
until screen \"ATI5\"
$quit"
grep -q 'ATI1' "$d/files/session.CAP" || fail "dump during capture: the capture lost what came before"
grep -q 'ATI3' "$d/files/session.CAP" || fail "dump during capture: the capture stopped at the dump"
grep -q 'ATI5' "$d/files/session.CAP" || fail "dump during capture: a cancelled dump stopped the capture"
check "dump during capture: each command once in the capture" "1 1 1" \
    "$(for c in ATI1 ATI3 ATI5; do grep -o "$c" "$d/files/session.CAP" | wc -l; done | tr '\n' ' ' | sed 's/ $//')"
grep -q 'ATI1' "$d/files/screen.DMP" || fail "dump during capture: the dump lacks the screen"
absent "dump during capture: later text in the dump" 'ATI3' "$(cat "$d/files/screen.DMP")"
contains "dump during capture: the capture's mode back" 'SETCAPTUREMODE(0) -> 0' "$(trace dump | tail -n +"$(trace dump | grep -n 'screen.DMP' | head -1 | cut -d: -f1)")"

# --- Help Doc without the desktop's opener: a box names the document. ---
mkdir -p "$work/nohelp/bin"
ln -s "$(command -v timeout)" "$work/nohelp/bin/timeout"
run nohelp "until title \"Orvane - Com1\"
menu 40041
answer ok
$quit" PATH="$work/nohelp/bin"
contains "help without an opener" "box \"Orvane App.\" \"The help document $work/nohelp/home/orvane.html cannot be shown: no program to open it (xdg-open) was found.\" -> 1" "$(out nohelp)"

# --- Closing during a wait of the library: the waits are ended first, the window goes
# when the outermost has returned, and nothing after the wait shows a box. ---
# INITMODEM at the start, on a line that never answers OK.
run initwait 'answer ok
close' ORVANE_COM1="exec:cat"
check "close during INITMODEM: exit status" 0 "$(status initwait)"
check "close during INITMODEM: the look-up ended, then the close" 'SETREDIALBUSY(0) -> 0
INITMODEM() -> 0
SETDTR(0) -> 0' "$(trace initwait | grep -E '^(SETREDIALBUSY|INITMODEM|SETDTR)')"
absent "close during INITMODEM: no box after it" 'did not answer' "$(out initwait)"
contains "close during INITMODEM: the settings saved" 'Save=1' "$(cat "$work/initwait/home/ORVANEC.INI")"
# A function key's pauses (COMPAUSE inside OUTPUTMODEM) run to their end.
mkdir -p "$work/pausewait/home"
printf '[F Keys]\nF2=~~\n' >"$work/pausewait/home/ORVANEC.INI"
run pausewait "until title \"Orvane - Com1\"
key f2
answer ok
close"
check "close during a pause: the pause returned first" 'OUTPUTMODEM("~~")
SETDTR(0) -> 0' "$(trace pausewait | grep -E '^(OUTPUTMODEM|SETDTR)' | tail -2)"
# The wait for a transfer (Zmodem from a sender that starts late): the abort is asked
# for, and the window goes only once the wait has returned. sz runs with the shim that
# gives its last answer the time a serial line would.
mkdir -p "$work/transferwait/home" "$work/transferwait/src"
echo "late file" >"$work/transferwait/src/late.txt"
printf '[Protocol]\nType=5\n[Modem]\nModemInit=ATZ\n' >"$work/transferwait/home/ORVANEC.INI"
run transferwait "until title \"Orvane - Com1\"
menu 40009
wait 500
answer ok
close" ORVANE_COM1="exec:LD_PRELOAD=$shim sh -c 'sleep 4; exec sz -q $work/transferwait/src/late.txt'"
check "close during a transfer wait: exit status" 0 "$(status transferwait)"
check "close during a transfer wait: abort asked, the wait returned, then the close" 'ABORTTRANSFER() -> 1
WAITUNTILTRANSFERISFINISHED() -> 0
SETDTR(0) -> 0' "$(trace transferwait | grep -E '^(ABORTTRANSFER|WAITUNTILTRANSFERISFINISHED|SETDTR)')"

# --- An automatic Zmodem download leaves the user's protocol (Kermit) as it was, with
# the command waiting for it (Sounds on) and without (Sounds off, the close waits). ---
for sounds in 1 0; do
    name=automatic$sounds
    mkdir -p "$work/$name/home/dl" "$work/$name/src"
    echo "sent by the far end" >"$work/$name/src/auto.txt"
    printf '[Protocol]\nType=6\nAutoZmodem=1\n[Settings]\nSounds=%s\n[Modem]\nModemInit=ATZ\n[Directories]\nDownLoad=%s\n' \
        "$sounds" "$work/$name/home/dl" >"$work/$name/home/ORVANEC.INI"
    run "$name" "until title \"Orvane - Com1\"
wait 1500
$quit" ORVANE_COM1="exec:LD_PRELOAD=$shim sz -q $work/$name/src/auto.txt"
    check "automatic download (sounds $sounds): the file" "sent by the far end" "$(cat "$work/$name/home/dl/auto.txt" 2>/dev/null)"
    check "automatic download (sounds $sounds): the protocol saved" "Type=6" "$(sed -n '/^\[Protocol\]/,/^\[/p' "$work/$name/home/ORVANEC.INI" | grep '^Type=')"
done

[ "$failures" -eq 0 ] && echo "orvanec hostile set-ups: all cases passed"
exit $((failures > 0))
