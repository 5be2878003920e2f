#!/usr/bin/env bash
# A B+ download through orvhost and the transfer server, from the test host program on
# an exec: port, with part of the file already in the working directory: the host
# accepts the resume (or refuses it, or the part on disk is not the file's start) and the
# file ends whole either way.
set -u
orvhost=$1
host=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # what, expected, actual
    if [ "$2" != "$3" ]; then
        echo "FAILED: $1"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3")
        failures=$((failures + 1))
    fi
}

mkdir -p "$work/host"
head -c 70000 /dev/urandom > "$work/host/file.bin"
cat > "$work/download.scr" <<'SCRIPT'
SETPORT 9
SETPORTOPEN 1
SETPROTOCOL 7
DOWNLOAD ""
WAITUNTILTRANSFERISFINISHED
GETTRANSFERSTATUS
GETTRANSFERTYPE
EXPECT "B+ host completed" 20000
SETPORTOPEN 0
SCRIPT

# case | what is on disk before | host options | what the host saw
cases='accepted|prefix 30000||resume 30000 accepted
refused by the host|prefix 30000|--refuse-resume|resume 30000 refused
not the start of the file|garbage 30000||resume 30000 refused
nothing on disk|none||'
while IFS='|' read -r name before options seen; do
    rm -rf "$work/to" && mkdir -p "$work/to"
    case $before in
        prefix*) head -c "${before#prefix }" "$work/host/file.bin" > "$work/to/FILE.BIN" ;;
        garbage*) head -c "${before#garbage }" /dev/zero > "$work/to/FILE.BIN" ;;
    esac
    rm -f "$work/log"
    out=$(cd "$work/to" && ORVANE_COM9="exec:$host --name FILE.BIN --log $work/log $options $work/host/file.bin" \
        timeout 120 "$orvhost" "$work/download.scr" 2>&1)
    check "$name: session" 'SETPORT -> 9
SETPORTOPEN -> 1
SETPROTOCOL -> 7
DOWNLOAD -> 1
WAITUNTILTRANSFERISFINISHED -> 0
GETTRANSFERSTATUS -> 0
GETTRANSFERTYPE -> 0
EXPECT -> 1
SETPORTOPEN -> 1' "$out"
    check "$name: what the host saw" "$(printf '%s\ncompleted' "$seen" | sed '/^$/d')" "$(cat "$work/log" 2>&1)"
    check "$name: the file" "" "$(cmp "$work/host/file.bin" "$work/to/FILE.BIN" 2>&1)"
done <<< "$cases"

exit $((failures > 0))
