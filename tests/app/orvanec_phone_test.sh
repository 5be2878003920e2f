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
source "$here/../support/orvanec_harness.sh"
run_timeout=60 run_strict=1

# The calls of a trace that match a pattern (grep -E), in order.
calls() { grep -E "$2" "$work/$1/trace"; }
# The dialog's items as listed, without the lists' items.
items() { grep -E '^  ' "$work/$1/out"; }
# The N-th listing of dialog NAME in a run's record.
dialog_block() { awk -v want="$3" -v name="$2" '/^[a-z]/ {on = 0} $1 == "dialog" && $2 == name && ++n == want {on = 1} on' "$work/$1/out"; }
bytes() { od -An -c "$1" | tr -s ' ' | sed 's/^ //'; }
standin_port() { echo "exec:$standin $*"; }
# A settings file with short dial timings for the stand-in runs.
settings() {  # DIR RETRIES [CONNECT]
    mkdir -p "$1"
    printf '[Modem]\nConnect=%s\nPause=1\nRetries=%s\n' "${3:-5}" "$2" >"$1/ORVANEC.INI"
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
    '  1037 combo "ANSI" items=5 current=1' '  1038 combo "FULL" items=2 current=0' '  1039 combo "Zmodem" items=8 current=5' \
    '  1001 edit "" focus' '  1003 edit ""' '  1002 edit ""' '  1 default-button "&Save && Add"' '  1041 button "&Edit Save"' \
    '  1040 button "&Delete"' '  1042 button "&Print"' '  2 button "&Cancel"' '  -1 text "Duplex (Echo)"'; do
    contains "fresh: the editor shows" "$want" "$first"
done
check "fresh: the lists in their order" '0 "1200" 1 "2400" 2 "4800" 3 "9600" 4 "14400" 5 "19200" 6 "38400" 7 "57600" 8 "128000" 9 "256000"
0 "n,8,1" 1 "e,7,1" 2 "o,7,1" 3 "m,7,1" 4 "s,7,1"
0 "TTY" 1 "ANSI" 2 "VT52" 3 "VT100" 4 "XTERM"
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

# --- Edit Save of an entry whose name was emptied: "Entry not Saved", nothing written. ---
mkdir -p "$work/unsaved/home"
three >"$work/unsaved/home/ORVPHONE.PHN"
run unsaved 'until title " Orvane - Com1"
menu 40029
click 1043
text 1001 ""
click 1041
click 2
answer ok
close'
contains "unsaved: the message" 'box "Entry size Error" "Entry not Saved" -> 1' "$(cat "$work/unsaved/out")"
check "unsaved: the directory as it was" "$(three | bytes /dev/stdin)" "$(bytes "$work/unsaved/home/ORVPHONE.PHN")"

# --- A directory that cannot be made: the reason is shown and the command ends. ---
mkdir -p "$work/nodir/home/ORVPHONE.PHN.new"
run nodir 'until title " Orvane - Com1"
menu 40029
list
answer ok
close'
contains "nodir: the reason" "box \"Data Base Error\" \"The phone directory $work/nodir/home/ORVPHONE.PHN could not be written: Is a directory.\" -> 1" \
    "$(cat "$work/nodir/out")"
contains "nodir: the command ended" 'no dialog' "$(cat "$work/nodir/out")"

# --- Deleting the last of four entries leaves the caret on the new last one; more
# than ten chosen for dialling and Dial does nothing. ---
mkdir -p "$work/last/home"
{ header 11; for k in $(seq 11); do entry "Board $k" "55500$k" 2400,n,8,1 ANSI Zmodem FULL; done; } >"$work/last/home/ORVPHONE.PHN"
run last 'until title " Orvane - Com1"
menu 40029
choose 1044 0
choose 1044 1
choose 1044 2
choose 1044 3
choose 1044 4
choose 1044 5
choose 1044 6
choose 1044 7
choose 1044 8
choose 1044 9
choose 1044 10
click 1
wait 700
list
choose 1044 10
click 1043
click 1040
list
click 2
answer ok
close' ORVANE_COM1="$(standin_port)"
contains "last: eleven chosen" '  1044 list "" items=11 selected=0,1,2,3,4,5,6,7,8,9,10 focus' "$(dialog_block last BBSLIST 1)"
grep -q '^DIAL' "$work/last/trace" && fail "last: eleven entries were dialled"
contains "last: the new last entry selected" '  1044 list "" items=10 selected=9 focus' "$(dialog_block last BBSLIST 2)"
check "last: the file" 1188 "$(stat -c %s "$work/last/home/ORVPHONE.PHN")"

# --- Garbage for a directory: nothing read past the file, nothing breaks. ---
mkdir -p "$work/garbage/home"
{ printf '\x07\x00\x00\x00'; head -c 400 /dev/urandom; } >"$work/garbage/home/ORVPHONE.PHN"
run garbage 'until title " Orvane - Com1"
menu 40029
list
click 2
answer ok
close'
contains "garbage: the entries there are listed" '  1044 list "" items=2 selected=- focus' "$(dialog_block garbage BBSLIST 1)"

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

# --- Directory dialling of three entries, two busy and one that connects: the dial
# order, each entry's settings applied before its dial, the pauses after the busy
# ones, the connected entry's script left for the Dial command, and the title with
# the settings of the entry that connected. ---
mkdir -p "$work/dir3/home"
settings "$work/dir3/home" 3
{
    header 3
    entry Alpha 5550001 9600,e,7,1 VT52 Kermit HALF
    entry Beta 5550002 4800,n,8,1 TTY Xmodem FULL BETA.SCR
    entry Gamma 5550003 19200,n,8,1 VT100 'Ymodem G' FULL GAMMA.SCR
} >"$work/dir3/home/ORVPHONE.PHN"
run dir3 'until title " Orvane - Com1"
menu 40029
choose 1044 0
choose 1044 1
choose 1044 2
list
click 1
until title " Orvane - Com1 - 19200,n,8,1" 20000
list
answer ok
close' ORVANE_COM1="$(standin_port 5550001=BUSY 5550002=BUSY "'5550003=CONNECT 19200'")"
t=$(sed -n '/^GETCURRENTDIR/,$p' "$work/dir3/trace" | grep -Ev '^GETCURRENTDIR')
contains "dir3: three chosen" '  1044 list "" items=3 selected=0,1,2 focus' "$(dialog_block dir3 BBSLIST 1)"
check "dir3: the calls, in order" 'SETPORTOPEN(1) -> 1
SETSETTINGS("9600,e,7,1") -> 0
GETSETTINGS("9600,e,7,1") -> 10
SETEMULATION(3) -> 3
SETECHO(1) -> 1
SETPROTOCOL(6) -> 6
SETLOOKUPTIMEOUT(5000) -> 5000
TERMINALPRINTSTRING("^L")
DIAL("5550001") -> 3
COMPAUSE(250)
COMPAUSE(250)
COMPAUSE(250)
COMPAUSE(250)
SETSETTINGS("4800,n,8,1") -> 0
GETSETTINGS("4800,n,8,1") -> 10
SETEMULATION(1) -> 1
SETECHO(0) -> 0
SETPROTOCOL(0) -> 0
SETLOOKUPTIMEOUT(5000) -> 5000
TERMINALPRINTSTRING("^L")
DIAL("5550002") -> 3
COMPAUSE(250)
COMPAUSE(250)
COMPAUSE(250)
COMPAUSE(250)
SETSETTINGS("19200,n,8,1") -> 0
GETSETTINGS("19200,n,8,1") -> 11
SETEMULATION(4) -> 4
SETECHO(0) -> 0
SETPROTOCOL(4) -> 4
SETLOOKUPTIMEOUT(5000) -> 5000
TERMINALPRINTSTRING("^L")
DIAL("5550003") -> 0
GETSETTINGS("19200,n,8,1") -> 11
GETPORT() -> 1
script after connect: GAMMA.SCR' "$(sed -n '1,/^script after connect/p' <<<"$t")"
contains "dir3: the Dialing dialog closed" 'no dialog' "$(cat "$work/dir3/out")"
grep -q 'Settings=19200,n,8,1' "$work/dir3/home/ORVANEC.INI" || fail "dir3: the connected entry's settings were not kept"

# --- Two entries, both busy, two passes: 1, 2, 1, 2, a pause after each but the
# last, the attempt shown as 1 then 2, and no script. ---
mkdir -p "$work/busy2/home"
settings "$work/busy2/home" 2
{ header 2; entry Alpha 5550001 2400,n,8,1 ANSI Zmodem FULL A.SCR; entry Beta 5550002 2400,n,8,1 ANSI Zmodem FULL B.SCR; } \
    >"$work/busy2/home/ORVPHONE.PHN"
run busy2 'until title " Orvane - Com1"
menu 40029
choose 1044 0
choose 1044 1
click 1
wait 1500
list
wait 6000
list
answer ok
close' ORVANE_COM1="$(standin_port 5550001=BUSY 5550002=BUSY)"
check "busy2: the dials and pauses" 'DIAL("5550001") -> 3
pause
DIAL("5550002") -> 3
pause
DIAL("5550001") -> 3
pause
DIAL("5550002") -> 3' "$(grep -E '^DIAL|^COMPAUSE\(250\)' "$work/busy2/trace" | uniq | sed 's/^COMPAUSE(250)$/pause/')"
check "busy2: four quarters in each pause" 12 "$(grep -c '^COMPAUSE(250)$' "$work/busy2/trace")"
contains "busy2: the first pass's attempt shown" '  1005 edit "1"' "$(dialog_block busy2 CONNECT 1)"
contains "busy2: the dialog's caption" 'dialog CONNECT "Dialing"' "$(cat "$work/busy2/out")"
grep -q '^script after connect' "$work/busy2/trace" && fail "busy2: a script after no connection"
contains "busy2: closed after the last" 'no dialog' "$(cat "$work/busy2/out")"

# --- Manual dialling with three attempts against a modem that is always busy. ---
mkdir -p "$work/manual/home"
settings "$work/manual/home" 3 120
{ header 1; entry Alpha 5550001 2400,n,8,1 ANSI Zmodem FULL; } >"$work/manual/home/ORVPHONE.PHN"
run manual 'until title " Orvane - Com1"
menu 40029
click 1048
list
text 1003 "555-0009"
key enter
wait 9000
list
answer ok
close' ORVANE_COM1="$(standin_port 555-0009=BUSY)"
m=$(dialog_block manual CONNECT 1)
contains "manual: Manual Dial" '  1001 edit "Manual Dial"' "$m"
contains "manual: the control's settings shown" '  1035 combo "2400" items=10 current=1 disabled' "$m"
contains "manual: the control's emulation shown" '  1037 combo "ANSI" items=5 current=1 disabled' "$m"
contains "manual: the hidden default button" '  1 default-button "OK" hidden' "$m"
contains "manual: the hidden directory button" '  1049 button "Button1" hidden' "$m"
check "manual: three dials with pauses between" 'DIAL("555-0009") -> 3
pause
DIAL("555-0009") -> 3
pause
DIAL("555-0009") -> 3' "$(grep -E '^DIAL|^COMPAUSE\(250\)' "$work/manual/trace" | uniq | sed 's/^COMPAUSE(250)$/pause/')"
check "manual: the terminal cleared after the last" 'TERMINALPRINTSTRING("^L")' "$(sed -n '/^DIAL/h; /^DIAL/!H; ${x; p}' "$work/manual/trace" | grep -m1 '^TERMINALPRINTSTRING')"
contains "manual: closed" 'no dialog' "$(cat "$work/manual/out")"
contains "manual: 120 seconds of waiting, not cut to 16 bits" 'SETLOOKUPTIMEOUT(120000) -> 120000' "$(cat "$work/manual/trace")"

# --- Cancel during a dial: the look-up time cut, the dial's wait ended, the modem's
# attention asked for; the dial returns, the dialog closes and nothing more is dialled. ---
mkdir -p "$work/canceldial/home"
settings "$work/canceldial/home" 5 30
{ header 2; entry Alpha 5550004 2400,n,8,1 ANSI Zmodem FULL A.SCR; entry Beta 5550005 2400,n,8,1 ANSI Zmodem FULL; } \
    >"$work/canceldial/home/ORVPHONE.PHN"
run canceldial 'until title " Orvane - Com1"
menu 40029
choose 1044 0
choose 1044 1
click 1
wait 2500
list
click 2
wait 1000
list
answer ok
close' ORVANE_COM1="$(standin_port 5550004=- 5550005=CONNECT)"
check "canceldial: the calls" 'SETLOOKUPTIMEOUT(30000) -> 30000
TERMINALPRINTSTRING("^L")
GETLOOKUPTIMEOUT() -> 30000
SETLOOKUPTIMEOUT(10) -> 10
GETLOOKUPTIMEOUT() -> 10
SETREDIALBUSY(0) -> 0
OUTPUT("AT^M",3)
COMPAUSE(500)
TERMINALPRINTSTRING("^L")
GETREDIALBUSY() -> 0
DIAL("5550004") -> 4' "$(sed -n '/^SETLOOKUPTIMEOUT(30000)/,/^DIAL/p' "$work/canceldial/trace")"
contains "canceldial: the count-down shown" '  1047 text "Wait for Connect"' "$(dialog_block canceldial CONNECT 1)"
grep -q '^  1002 edit "2[0-9]"' <<<"$(dialog_block canceldial CONNECT 1)" || fail "canceldial: the count-down did not count: $(dialog_block canceldial CONNECT 1 | grep 1002)"
grep -q 'DIAL("5550005")' "$work/canceldial/trace" && fail "canceldial: the next entry was dialled"
grep -q '^script after connect' "$work/canceldial/trace" && fail "canceldial: a script after Cancel"
contains "canceldial: closed" 'no dialog' "$(cat "$work/canceldial/out")"

# --- A new user calls the demo board through the virtual modem: an entry for its
# alias number, chosen and dialled, lands at the board's login prompt. The alias is
# written into the ports file after the program started (it is read at the dial).
# After a restart the entry and the settings are there. ---
b=$work/board
mkdir -p "$b/files" "$b/config/orvane"
head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$b/password"
"$orvbbs" --port 0 --once --user guest --password-file "$b/password" --files "$b/files" >"$b/bbs.out" 2>&1 &
pids+=($!)
wait_until 50 grep -q listening "$b/bbs.out"
port=$(sed -n 's/^orvbbs: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$b/bbs.out")
[ -n "$port" ] || fail "board: orvbbs did not start"
printf 'COM1=modem\n' >"$b/config/orvane/ports"
( wait_until 100 grep -qs '^seen' "$b/out"
  printf '5552323=127.0.0.1:%s\n' "$port" >>"$b/config/orvane/ports" ) &
pids+=($!)
run board 'until title " Orvane - Com1 - 2400,n,8,1"
wait 1000
menu 40029
text 1001 "Demo Board"
text 1003 "555-2323"
choose 1037 "VT100"
click 1
choose 1044 0
click 1
until screen "login:" 20000
answer ok
close'
contains "board: at the login prompt" 'seen "login:"' "$(cat "$b/out")"
contains "board: dialled through the alias" 'DIAL("555-2323") -> 0' "$(cat "$b/trace")"
contains "board: the entry's emulation applied" 'SETEMULATION(4) -> 4' "$(cat "$b/trace")"
run board 'until title " Orvane - Com1 - 2400,n,8,1"
menu 40029
list
click 2
answer ok
close'
contains "board: the entry after a restart" '    0 "Demo Board	555-2323"' "$(cat "$b/out")"
grep -qx 'Type=4' "$b/home/ORVANEC.INI" || fail "board: the emulation of the call was not kept: $(cat "$b/home/ORVANEC.INI")"

# --- Pictures of the three dialogs on Qt (offscreen). ---
if [ -n "$artifacts" ]; then
    mkdir -p "$artifacts"
    q=$work/qt
    settings "$q/home" 3 30
    run qt "until title \" Orvane - Com1\"
menu 40029
text 1001 \"Stand-in Board\"
text 1003 \"555-0004\"
text 1002 \"LOGIN.SCR\"
wait 300
dump window $q/editor.png
click 1
choose 1044 0
wait 300
dump window $q/list.png
click 1
wait 3500
dump window $q/dialing.png
click 2
wait 800
answer ok
close" ORVANE_BACKEND=qt QT_QPA_PLATFORM=offscreen ORVANE_COM1="$(standin_port 555-0004=-)" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0" LSAN_OPTIONS="suppressions=$here/../data/lsan_qt.supp"
    for p in editor:orvanec_bbs_editor list:orvanec_dial_list dialing:orvanec_dialing; do
        if [ -s "$q/${p%%:*}.png" ]; then cp "$q/${p%%:*}.png" "$artifacts/${p#*:}.png"; else fail "qt: no picture of ${p%%:*}"; fi
    done
    contains "qt: the dialog pictured" 'picture "Dialing"' "$(cat "$q/out")"
fi

# --- A Hayes modem on a serial device: the stand-in behind a pty pair that socat
# makes, opened by the program as a serial line. ---
if command -v socat >/dev/null; then
    s=$work/serial
    mkdir -p "$s/home"
    settings "$s/home" 2
    printf '[Modem]\nPort=3\nConnect=5\nPause=1\nRetries=2\n' >"$s/home/ORVANEC.INI"
    { header 1; entry "Serial Board" 5551234 9600,n,8,1 ANSI Zmodem FULL; } >"$s/home/ORVPHONE.PHN"
    socat "pty,link=$s/line,rawer" "exec:$standin '5551234=CONNECT 9600',pty,rawer" 2>"$s/socat.err" &
    pids+=($!)
    wait_until 50 test -e "$s/line"
    run serial 'until title " Orvane - Com3"
menu 40029
choose 1044 0
click 1
until screen "Welcome to the stand-in board" 15000
answer ok
close' ORVANE_COM3="$s/line"
    contains "serial: connected over the serial device" 'DIAL("5551234") -> 0' "$(cat "$s/trace")"
    contains "serial: the line's speed set first" 'SETSETTINGS("9600,n,8,1") -> 0' "$(cat "$s/trace")"
fi

[ "$failures" -eq 0 ] && echo "orvanec phone directory: all cases passed"
exit $((failures > 0))
