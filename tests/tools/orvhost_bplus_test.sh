#!/usr/bin/env bash
# A B+ download through orvhost and the transfer server, from the test host program on
# an exec: port, with part of the file already in the working directory under the name
# the user gives: the host accepts the resume (or refuses it, or the part on disk is not
# the file's start) and the file ends whole either way; also when the terminal has
# already shown the host's first packet before the download starts. A file that merely
# has the host's name is neither resumed nor written over: the download takes a fresh
# name.
set -u
orvhost=$1
host=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/checks.sh"

mkdir -p "$work/host"
head -c 70000 /dev/urandom > "$work/host/file.bin"
# The script; with "shown" the terminal reads the host's first packet (the DOWNLOAD
# comes too late for it) and the transfer lives on the host's resending it.
script() {  # queued|shown, the name given to DOWNLOAD
    echo 'SETPORT 9'
    [ "$1" = shown ] && printf 'SETAUTOPROCESS 1\nSETNOTIFICATION 1\n'
    echo 'SETPORTOPEN 1'
    [ "$1" = shown ] && printf 'EXPECT "1+" 10000\nGETINBUFFERCOUNT\n'
    cat <<SCRIPT
SETPROTOCOL 7
DOWNLOAD "$2"
WAITUNTILTRANSFERISFINISHED
GETTRANSFERSTATUS
GETTRANSFERTYPE
OUTPUT "done"
EXPECT "B+ host completed" 20000
SETPORTOPEN 0
SCRIPT
}
expected() {  # queued|shown
    echo 'SETPORT -> 9'
    [ "$1" = shown ] && printf 'SETAUTOPROCESS -> 0\nSETNOTIFICATION -> 1\n'
    echo 'SETPORTOPEN -> 1'
    [ "$1" = shown ] && printf 'EXPECT -> 1\nGETINBUFFERCOUNT -> 0\n'
    echo 'SETPROTOCOL -> 7
DOWNLOAD -> 1
WAITUNTILTRANSFERISFINISHED -> 0
GETTRANSFERSTATUS -> 0
GETTRANSFERTYPE -> 0
OUTPUT -> -
EXPECT -> 1
SETPORTOPEN -> 1'
}

# case | what is on disk before | host options | first packet | name given | where the
# file lands | what the host saw
cases='accepted|prefix 30000||queued|FILE.BIN|FILE.BIN|resume 30000 accepted
refused by the host|prefix 30000|--refuse-resume|queued|FILE.BIN|FILE.BIN|resume 30000 refused
not the start of the file|garbage 30000||queued|FILE.BIN|FILE.BIN|resume 30000 refused
nothing on disk|none||queued||FILE.BIN|
a file of the name that is not ours|prefix 30000||queued||FILE-1.BIN|
first packet shown on the terminal|prefix 30000||shown|FILE.BIN|FILE.BIN|resume 30000 accepted'
while IFS='|' read -r name before options first given lands seen; do
    rm -rf "$work/to" && mkdir -p "$work/to"
    case $before in
        prefix*) head -c "${before#prefix }" "$work/host/file.bin" > "$work/to/FILE.BIN" ;;
        garbage*) head -c "${before#garbage }" /dev/zero > "$work/to/FILE.BIN" ;;
    esac
    rm -f "$work/log"
    script "$first" "$given" > "$work/download.scr"
    out=$(cd "$work/to" && ORVANE_COM9="exec:$host --name FILE.BIN --log $work/log --wait-for done $options $work/host/file.bin" \
        timeout 120 "$orvhost" "$work/download.scr" 2>&1)
    check "$name: session" "$(expected "$first")" "$out"
    check "$name: what the host saw" "$(printf '%s\ncompleted' "$seen" | sed '/^$/d')" "$(cat "$work/log" 2>&1)"
    check "$name: the file" "" "$(cmp "$work/host/file.bin" "$work/to/$lands" 2>&1)"
    if [ "$lands" != FILE.BIN ]; then
        check "$name: the other file is kept" "" "$(cmp <(head -c 30000 "$work/host/file.bin") "$work/to/FILE.BIN" 2>&1)"
    fi
done <<< "$cases"

exit $((failures > 0))
