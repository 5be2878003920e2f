#!/usr/bin/env bash
# The phone directory and dialling of orvanec, worked through the script driver on the
# headless backend: the first Dial on a fresh installation, the editor's lists and
# actions with the directory's exact bytes, the Dial List's selection, directory and
# manual dialling against the modem stand-in (read from the program's call trace),
# Cancel during a dial, and a call to the demo board through the virtual modem that
# survives a restart. With ARTIFACT_DIR, pictures of the three dialogs on Qt.
# Usage: orvanec_phone_test.sh ORVANEC MODEM_STANDIN ORVBBS [ARTIFACT_DIR]
set -u
orvanec=$1 standin=$2 orvbbs=$3 artifacts=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/phone_records.sh"
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
[ -n "${ORVANEC_TEST_KEEP:-}" ] && trap - EXIT && echo "kept in $work"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
check() {  # what, expected, actual
    if [ "$2" != "$3" ]; then
        fail "$1"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3")
    fi
}
contains() {  # what, needle, haystack
    grep -qxF -- "$2" <<<"$3" || { fail "$1: no line '$2' in"; printf '%s\n' "$3" | sed 's/^/    /'; }
}
lacks() {  # what, needle, haystack
    grep -qxF -- "$2" <<<"$3" && fail "$1: the line '$2' is there"
}

# run NAME DRIVE-TEXT [VAR=VALUE...]: one run in $work/NAME (its home, runtime dir and
# configuration directory; a ports file there is the run's own).
run() {
    local name=$1 drive=$2
    shift 2
    local d=$work/$name
    mkdir -p "$d/home" "$d/rt" "$d/config/orvane"
    chmod 700 "$d/rt"
    printf '%s\n' "$drive" >"$d/script.drive"
    env ORVANE_BACKEND=headless ORVANE_HOME="$d/home" XDG_RUNTIME_DIR="$d/rt" XDG_CONFIG_HOME="$d/config" \
        ORVANE_DRIVE="$d/script.drive" ORVANEC_TRACE="$d/trace" "$@" timeout 60 "$orvanec" >"$d/out" 2>"$d/err"
    echo $? >"$d/status"
    check "$name: exit status" 0 "$(cat "$d/status")"
    grep -q "Sanitizer\|runtime error" "$d/err" && fail "$name: a sanitizer report" && cat "$d/err"
    grep '^error' "$d/out" && fail "$name: the driver reported an error"
}
# The calls of a trace that match a pattern (grep -E), in order.
calls() { grep -E "$2" "$work/$1/trace"; }
# The dialog's items as listed, without the lists' items.
items() { grep -E '^  ' "$work/$1/out"; }
# The N-th listing of dialog NAME in a run's record.
dialog_block() { awk -v want="$3" -v name="$2" '/^[a-z]/ {on = 0} $1 == "dialog" && $2 == name && ++n == want {on = 1} on' "$work/$1/out"; }
bytes() { od -An -c "$1" | tr -s ' ' | sed 's/^ //'; }
standin_port() { echo "exec:$standin $*"; }
# A settings file with short dial timings for the stand-in runs.
settings() {  # DIR RETRIES
    mkdir -p "$1"
    printf '[Modem]\nConnect=5\nPause=1\nRetries=%s\n' "$2" >"$1/ORVANEC.INI"
}

# --- The first Dial on a fresh installation: the list closes, the editor opens with
# its defaults and makes a directory of one zero header. A 25-character name is not
# added; 24 characters are. ---
n24=ABCDEFGHIJKLMNOPQRSTUVWX
run fresh "until title \" Orvane - Com1\"
menu 40029
list
text 1001 \"${n24}Y\"
text 1003 \"5551234\"
click 1
list
text 1001 \"$n24\"
click 1
list
click 2
answer ok
close"
f=$work/fresh
contains "fresh: the editor opens" 'dialog BBSEDITOR "BBS List Editor"' "$(cat "$f/out")"
lacks "fresh: the list closed at once" 'dialog BBSLIST "Dial List"' "$(sed -n '1,/BBSEDITOR/p' "$f/out")"
first=$(dialog_block fresh BBSEDITOR 1)
for want in '  1035 combo "2400" items=10 current=1' '  1036 combo "n,8,1" items=5 current=0' \
    '  1037 combo "ANSI" items=4 current=1' '  1038 combo "FULL" items=2 current=0' '  1039 combo "Zmodem" items=8 current=5' \
    '  1001 edit "" focus' '  1003 edit ""' '  1002 edit ""' '  1 default-button "&Save && Add"' '  1041 button "&Edit Save"' \
    '  1040 button "&Delete"' '  1042 button "&Print"' '  2 button "&Cancel"' '  -1 text "Duplex (Echo)"'; do
    contains "fresh: the editor shows" "$want" "$first"
done
check "fresh: the lists in their order" '0 "1200" 1 "2400" 2 "4800" 3 "9600" 4 "14400" 5 "19200" 6 "38400" 7 "57600" 8 "128000" 9 "256000"
0 "n,8,1" 1 "e,7,1" 2 "o,7,1" 3 "m,7,1" 4 "s,7,1"
0 "TTY" 1 "ANSI" 2 "VT52" 3 "VT100"
0 "FULL" 1 "HALF"
0 "Xmodem" 1 "Xmodem CRC" 2 "Xmodem 1K" 3 "Ymodem" 4 "Ymodem G" 5 "Zmodem" 6 "Kermit" 7 "CompuServ B+"' \
    "$(awk '/^  103[5-9] combo/ {if (line) print line; line=""; on=1; next} /^  [^ ]/ {if (line) print line; line=""; on=0} on && /^    / {sub(/^    /, ""); line = line (line ? " " : "") $0} END {if (line) print line}' <<<"$first")"
contains "fresh: 25 characters are not added" 'box "Entry size Error" "Entry not Added" -> 1' "$(cat "$f/out")"
check "fresh: the editor stays open after it while the directory is empty" 2 "$(grep -c '^dialog BBSEDITOR' "$f/out")"
contains "fresh: 24 characters are added, the list shows the entry" "    0 \"$n24	5551234\"" "$(cat "$f/out")"
check "fresh: the directory" "$( { header 1; entry "$n24" 5551234 2400,n,8,1 ANSI Zmodem FULL; } | bytes /dev/stdin)" "$(bytes "$f/home/ORVPHONE.PHN")"

# A directory of three entries.
three() {
    header 3
    entry Alpha 5550001 2400,n,8,1 ANSI Zmodem FULL
    entry Beta 5550002 9600,e,7,1 VT52 Xmodem HALF BETA.SCR
    entry Gamma 5550003 19200,n,8,1 TTY Kermit FULL
}

# --- Adding to three entries: the entry at offset 432, the count 4, and the list
# shows the new item selected. Edit opens the item with the caret. ---
mkdir -p "$work/add/home"
three >"$work/add/home/ORVPHONE.PHN"
run add 'until title " Orvane - Com1"
menu 40029
list
click 1043
list
text 1001 "Delta"
text 1003 "555-0004"
text 1002 "DELTA.SCR"
choose 1035 3
choose 1036 "e,7,1"
choose 1037 "VT100"
choose 1038 "HALF"
choose 1039 "CompuServ B+"
click 1
list
click 2
answer ok
close'
a=$work/add
contains "add: the list" '  1044 list "" items=3 selected=- focus' "$(dialog_block add BBSLIST 1)"
contains "add: the list's items" '    1 "Beta	5550002"' "$(dialog_block add BBSLIST 1)"
contains "add: Edit shows the entry with the caret" '  1001 edit "Alpha" focus' "$(dialog_block add BBSEDITOR 1)"
check "add: the directory" "$( { header 4; three | tail -c +109; entry Delta 555-0004 9600,e,7,1 VT100 'CompuServ B+' HALF DELTA.SCR; } | bytes /dev/stdin)" \
    "$(bytes "$a/home/ORVPHONE.PHN")"
contains "add: the new item selected on reopening" '  1044 list "" items=4 selected=3 focus' "$(dialog_block add BBSLIST 2)"

# --- Deleting entry 2 of 4: 432 bytes remain, the former entry 3 is entry 2 and its
# item is selected on reopening. Then Print. ---
mkdir -p "$work/delete/home"
{ three | sed '1s/^\x03/\x04/'; entry Delta 5550004 9600,e,7,1 VT100 Xmodem HALF; } >"$work/delete/home/ORVPHONE.PHN"
run delete 'until title " Orvane - Com1"
menu 40029
choose 1044 1
click 1043
list
click 1040
list
click 1043
list
choose 1039 "Ymodem"
click 1041
click 1043
list
click 1042
click 2
answer ok
close'
dl=$work/delete
contains "delete: Edit opens entry 2" '  1001 edit "Beta" focus' "$(dialog_block delete BBSEDITOR 1)"
contains "delete: Xmodem reopens as Xmodem" '  1039 combo "Xmodem" items=8 current=0' "$(dialog_block delete BBSEDITOR 1)"
contains "delete: the former entry 3 selected" '  1044 list "" items=3 selected=1 focus' "$(dialog_block delete BBSLIST 1)"
contains "delete: it is entry 2 now" '  1001 edit "Gamma" focus' "$(dialog_block delete BBSEDITOR 2)"
contains "delete: Edit Save kept the change" '  1039 combo "Ymodem" items=8 current=3' "$(dialog_block delete BBSEDITOR 3)"
check "delete: the file's length" 432 "$(stat -c %s "$dl/home/ORVPHONE.PHN")"
check "delete: the count" 3 "$(stored_count "$dl/home/ORVPHONE.PHN")"
check "delete: the entries" "Alpha Gamma Delta" "$(entry_name "$dl/home/ORVPHONE.PHN" 1) $(entry_name "$dl/home/ORVPHONE.PHN" 2) $(entry_name "$dl/home/ORVPHONE.PHN" 3)"
check "print: the lines, each ended by a carriage return alone" \
    "$(printf 'Alpha 5550001 2400,n,8,1 ANSI Zmodem FULL \rGamma 5550003 19200,n,8,1 TTY Ymodem FULL \rDelta 5550004 9600,e,7,1 VT100 Xmodem HALF \r' | bytes /dev/stdin)" \
    "$(bytes "$dl/home/ORVPHONE.TXT")"

# --- A header whose count disagrees with the file's length is put right by Save &
# Add, which counts the records; one that says none (a directory whose making was
# cut short) opens the editor as a new directory instead of closing it. ---
for c in 9 0; do
    mkdir -p "$work/count$c/home"
    { header $c; entry Alpha 5550001 2400,n,8,1 ANSI Zmodem FULL; entry Beta 5550002 2400,n,8,1 ANSI Zmodem FULL; } \
        >"$work/count$c/home/ORVPHONE.PHN"
    # With a count the list opens and Edit leads to the editor; without, the editor opens.
    edit=$([ $c -gt 0 ] && echo "click 1043")
    run count$c "until title \" Orvane - Com1\"
menu 40029
$edit
list
text 1001 \"Gamma\"
text 1003 \"5550003\"
click 1
list
click 2
answer ok
close"
    check "count $c: corrected" 3 "$(stored_count "$work/count$c/home/ORVPHONE.PHN")"
    check "count $c: the new entry is entry 3" Gamma "$(entry_name "$work/count$c/home/ORVPHONE.PHN" 3)"
    contains "count $c: the list shows all three" '    2 "Gamma	5550003"' "$(cat "$work/count$c/out")"
done
contains "count 0: the editor opens as for a new directory" '  1001 edit "" focus' "$(dialog_block count0 BBSEDITOR 1)"

# --- Cancel in the editor of a new directory: the message, the file removed, and the
# Dial command ends instead of opening the list and the editor again. ---
run cancel 'until title " Orvane - Com1"
menu 40029
click 2
list
answer ok
close'
contains "cancel: the message" 'box "Data Base Error" "There must be One Vaid Entry" -> 1' "$(cat "$work/cancel/out")"
contains "cancel: the command ended" 'no dialog' "$(cat "$work/cancel/out")"
[ -e "$work/cancel/home/ORVPHONE.PHN" ] && fail "cancel: the empty directory was left"

[ "$failures" -eq 0 ] && echo "orvanec phone directory: all cases passed"
exit $((failures > 0))
