#!/usr/bin/env bash
# orvanec's setup dialogs and upload list, worked through their controls by the script
# driver on the headless backend: each dialog's opening values, OK applying them in
# order, Cancel and the close box changing nothing, the bounds and fall-backs, the
# modem type written at once, Communications Settings opened at start by a port or a
# modem that fails, the upload list's rules, three files chosen in the dialog reaching
# rz over a program port, and the dialog that opens by itself for the demo board's rz.
# With an artifact directory, a picture of each dialog on Qt's offscreen platform.
# Usage: orvanec_setup_test.sh ORVANEC MODEM_STANDIN ORVBBS FLUSH_SHIM [ARTIFACT_DIR]
set -u
orvanec=$1 standin=$2 orvbbs=$3 shim=$4 artifacts=${5:-}
source "$(dirname "$0")/../support/orvanec_harness.sh"
run_timeout=90 run_strict=1

# The listing of dialog NAME in run RUN's output (the Nth time it was listed, default 1).
listing() { awk -v want="dialog $2 " -v n="${3:-1}" 'index($0, want) == 1 { seen++ } seen == n && /^dialog / && index($0, want) != 1 { exit } seen == n' "$work/$1/out"; }
# The calls that change the control or the modem, after the start's configuration.
changes() { sed -n '/^COMPAUSE(10)$/,$p' "$work/$1/trace" | grep -E '^(SET|LOAD|INIT|OUTPUT|UPLOAD)' | grep -Ev '^(SETDTR\(0\)|SETAUTOSIZE)'; }

# ONLY="NAME ..." runs those sections alone.
section() { [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $1 "* ]]; }

if section open; then
# --- Opening: every control shows the control's and AppState's values. ---
d=$work/open
mkdir -p "$d/home"
cat >"$d/home/ORVANEC.INI" <<INI
[Modem]
Port=3
Settings=9600,e,7,1
Handshake=3
Connect=45
Pause=12
Retries=3
Dial Mode=1
Type=2
ModemInit=ATZ
[Terminal]
Type=4
Color=2
Size Rows=24
Size Columns=132
Scroll Buffer=200
Capture Mode=1
Auto Scroll=1
Backspace=1
Local Echo=1
[Protocol]
Type=6
AutoZmodem=0
[Directories]
DownLoad=$d/dl
UpLoad=$d/up
Scripts=$d/scr
INI
run open 'until title " Orvane - Com3 - 9600,e,7,1"
menu 40031
list
click 2
menu 40037
list
click 2
menu 40036
list
click 2
answer ok
close' ORVANE_COM3="exec:$standin" ORVANE_COM2="tcp:127.0.0.1:9"
s=$(listing open SETTINGS)
for line in "  1005 combo \"COM3 - program $standin\" items=4 current=2 focus" '    0 "COM1 - virtual modem"' \
    '    1 "COM2 - host 127.0.0.1:9"' '  1007 combo "9600" items=10 current=3' '  1006 combo "e,7,1" items=5 current=1' \
    '  1008 combo "Both" items=4 current=3' '  1001 edit "45"' '  1003 edit "12"' '  1002 edit "3"' \
    '  1021 radio "Tone" checked=0' '  1022 radio "Pulse" checked=1' '  1004 edit "ATZ"' '    0 "Hayes Compatible"'; do
    contains "settings opening" "$line" "$s"
done
grep -qE '^  1034 list "" items=[0-9]+ current=2$' <<<"$s" || fail "settings opening: modem 2 not selected: $(grep 1034 <<<"$s")"
s=$(listing open SET-TERM)
for line in '  24 radio "VT 100" checked=1' '  22 radio "ANSI" checked=0' '  27 radio "Gray Shades" checked=1' \
    '  31 radio "Binary" checked=1' '  1001 edit "24"' '  1003 edit "132"' '  1002 edit "200"' \
    '  1022 check "Auto Scrolling" checked=1' '  1032 check "Backspace" checked=1' '  1033 check "Local Echo" checked=1'; do
    contains "terminal opening" "$line" "$s"
done
s=$(listing open PROTOCOLS)
for line in '  1044 list "" items=8 current=6 focus' '    7 "Compuserv B+"' '  1022 check "Auto Zmodem DL" checked=0' \
    "  1003 edit \"$d/dl\"" "  1002 edit \"$d/up\"" "  1001 edit \"$d/scr\""; do
    contains "protocols opening" "$line" "$s"
done
check "opening and Cancel change nothing" "" "$(changes open)"
fi

if section ok; then
# --- OK applies every value, in order; the values survive a restart. ---
d=$work/ok
mkdir -p "$d/home"
run ok "until title \" Orvane - Com1 - 2400,n,8,1\"
menu 40031
choose 1005 1
choose 1007 3
choose 1006 \"e,7,1\"
choose 1008 \"Both\"
text 1001 \"45\"
text 1003 \"12\"
text 1002 \"3\"
click 1022
choose 1034 0
text 1004 \"AT\"
click 1
until title \" Orvane - Com2 - 9600,e,7,1\"
menu 40037
click 24
click 26
click 30
text 1001 \"30\"
text 1003 \"100\"
check 1022 1
check 1032 1
check 1033 1
text 1002 \"300\"
click 1
menu 40036
choose 1044 \"Kermit\"
check 1022 0
text 1003 \"$d/dl\"
text 1002 \"$d/up\"
text 1001 \"$d/scr\"
click 1
answer ok
close" ORVANE_COM2="exec:$standin"
check "comm settings OK: the calls in order" 'SETPORTOPEN(0) -> 1
LOADMODEMOPTIONS(0) -> 1
SETPORT(2) -> 2
SETSETTINGS("9600,e,7,1") -> 0
SETHANDSHAKING(3) -> 0
SETDIALMODE(1) -> 1
SETPORTOPEN(2) -> 1
INITMODEM() -> 1
SETEMULATION(4) -> 4
SETCOLORFILTER(1)
SETCAPTUREMODE(0) -> 0
SETAUTOSCROLL(3) -> 3
SETBACKSPACE(1) -> 1
SETECHO(1) -> 1
SETROWS(30) -> 1
SETCOLUMNS(100) -> 1
SETSCROLLROWS(300) -> 0
SETPROTOCOL(6) -> 6
SETDOWNLOADDIR("'"$d/dl"'") -> "'"$d/dl"'"
SETUPLOADDIR("'"$d/up"'") -> "'"$d/up"'"
SETSCRIPTDIR("'"$d/scr"'") -> "'"$d/scr"'"
SETAUTOZMODEM(0) -> 0' "$(changes ok)"
ini=$(cat "$d/home/ORVANEC.INI")
for line in "Type=0" "Port=2" "Settings=9600,e,7,1" "Handshake=3" "Dial Mode=1" "Connect=45" "Pause=12" "Retries=3" \
    "ModemInit=AT" "Size Rows=30" "Size Columns=100" "Scroll Buffer=300" "Capture Mode=0" "Color=1" "Auto Scroll=3" \
    "Backspace=1" "Local Echo=1" "AutoZmodem=0" "DownLoad=$d/dl" "UpLoad=$d/up" "Scripts=$d/scr"; do
    contains "ok: saved at exit" "$line" "$ini"
done
contains "ok: the emulation saved" "Type=4" "$(sed -n '/^\[Terminal\]/,/^\[/p' <<<"$ini")"
contains "ok: the protocol saved" "Type=6" "$(sed -n '/^\[Protocol\]/,/^\[/p' <<<"$ini")"
# The next start reads them all back.
run ok "until title \" Orvane - Com2 - 9600,e,7,1\"
menu 40031
list
click 2
menu 40037
list
click 2
menu 40036
list
click 2
answer ok
close" ORVANE_COM2="exec:$standin"
s=$(listing ok SETTINGS)$(listing ok SET-TERM)$(listing ok PROTOCOLS)
for line in '  1008 combo "Both" items=4 current=3' '  1001 edit "45"' '  1022 radio "Pulse" checked=1' '  24 radio "VT 100" checked=1' \
    '  26 radio "Black && White" checked=1' '  1003 edit "100"' '  1044 list "" items=8 current=6 focus' "  1003 edit \"$d/dl\""; do
    contains "ok: after a restart" "$line" "$s"
done
grep -qE '^  1034 list "" items=[0-9]+ current=0$' <<<"$s" || fail "ok: the built-in modem not selected after a restart"
fi

if section cancel; then
# --- Cancel and the close box change nothing; the settings file stays as it was. ---
run cancel 'until title " Orvane - Com1 - 2400,n,8,1"
menu 40031
choose 1005 2
choose 1007 3
choose 1034 3
text 1001 "99"
close
menu 40037
click 21
text 1001 "40"
click 2
menu 40036
choose 1044 0
text 1003 "/nowhere"
click 2
menu 40039
answer ok
close'
check "cancel: no change reached the control" "" "$(changes cancel)"
check "cancel: the modem type not written" "" "$(grep '^Type' "$work/cancel/home/ORVANEC.INI")"
fi

if section xterm; then
# --- The fifth emulation: Terminal Setup shows it marked for Type=5 and gives it. ---
mkdir -p "$work/xterm/home"
printf '[Terminal]\nType=5\n' >"$work/xterm/home/ORVANEC.INI"
run xterm 'until title " Orvane - Com1"
menu 40037
list
click 22
click 1
menu 40037
click 20
click 1
answer ok
close'
contains "xterm: marked for Type=5" '  20 radio "Xterm" checked=1' "$(listing xterm SET-TERM)"
check "xterm: ANSI, then Xterm again" 'SETEMULATION(2) -> 2
SETEMULATION(5) -> 5' "$(sed -n '/^COMPAUSE(10)$/,$p' "$work/xterm/trace" | grep '^SETEMULATION')"
fi

if section type; then
# --- The modem type is written at once, even when nothing else is saved. ---
mkdir -p "$work/type/home"
printf '[Settings]\nSave=0\n' >"$work/type/home/ORVANEC.INI"
run type 'until title " Orvane - Com1"
menu 40031
choose 1034 6
click 1
until closed "SETTINGS"
answer ok
close'
check "modem type: written at once" "[Settings]
Save=0

[Modem]
Type=6" "$(cat "$work/type/home/ORVANEC.INI")"
contains "modem type: loaded" "LOADMODEMOPTIONS(6) -> 1" "$(changes type)"
# Line settings that the lists do not have are kept as they are; a port beyond the
# list's four keeps its number.
mkdir -p "$work/keep/home"
printf '[Modem]\nPort=7\nSettings=19200,e,7,2\n' >"$work/keep/home/ORVANEC.INI"
run keep 'until title " Orvane - Com7 - 19200,e,7,2"
menu 40031
list
click 1
until closed "SETTINGS"
answer ok
close' ORVANE_COM7="exec:$standin"
s=$(listing keep SETTINGS)
contains "keep: the speed found" '  1007 combo "19200" items=10 current=5' "$s"
contains "keep: no settings item" '  1006 combo "" items=5 current=-1' "$s"
contains "keep: no port item" '  1005 combo "" items=4 current=-1 focus' "$s"
contains "keep: applied unchanged" 'SETSETTINGS("19200,e,7,2") -> 0' "$(changes keep)"
grep -q '^SETPORT(' <<<"$(changes keep)" && fail "keep: the port was changed"
fi

if section bounds; then
# --- Bounds and fall-backs: each number typed, OK, and what the dialog shows next. ---
drive='until title " Orvane - Com1"'
cases=()
while read -r menu id input want; do
    [ "$input" = '""' ] && input=""
    drive+=$'\n'"menu $menu"$'\n'"text $id \"$input\""$'\n'"click 1"$'\n'"until closed \"Settings\""
    drive+=$'\n'"menu $menu"$'\n'"list"$'\n'"click 2"
    cases+=("$menu $id '$input' -> $want")
done <<'CASES'
40031 1001 5 60
40031 1001 1000 60
40031 1001 999 999
40031 1001 10 10
40031 1001 9 60
40031 1001 abc 60
40031 1001 -20 60
40031 1003 0 10
40031 1003 1 1
40031 1003 999 999
40031 1003 1000 10
40031 1002 "" 10
40031 1002 1 1
40031 1002 1000 10
40037 1001 0 25
40037 1001 50 25
40037 1001 49 49
40037 1001 1 1
40037 1003 133 80
40037 1003 132 132
40037 1003 0 80
40037 1002 999 0
40037 1002 400 400
40037 1002 1 1
40037 1002 "" 0
CASES
run bounds "$drive
answer ok
close"
# The i-th listing of the run belongs to the i-th case.
i=0
for c in "${cases[@]}"; do
    i=$((i + 1))
    read -r _ id _ <<<"$c"
    shown=$(awk -v n="$i" '/^dialog /{seen++} seen == n' "$work/bounds/out" | sed -n "s/^  $id edit \"\(.*\)\"$/\1/p")
    check "bounds: $c" "${c##* }" "$shown"
done
fi

if section start; then
# --- At start: a port that cannot be opened, then a modem that does not answer. ---
run noport 'until dialog "SETTINGS"
list
click 1
list
choose 1005 1
click 1
until title " Orvane - Com2"
answer ok
close' ORVANE_COM1=/dev/orvane-no-such-port ORVANE_COM2="exec:$standin"
s=$(listing noport SETTINGS)
grep -q '^  1099 text "COM1 could not be opened: /dev/orvane-no-such-port' <<<"$s" || fail "no port: the reason not shown: $(grep 1099 <<<"$s")"
contains "no port: the port list says what COM1 is" '    0 "COM1 - /dev/orvane-no-such-port (not present)"' "$s"
grep -q '^  1099 text "COM1 could not be opened' <<<"$(listing noport SETTINGS 2)" || fail "no port: OK on the same port did not keep the dialog open"
contains "no port: the title after the dialog" 'seen " Orvane - Com2"' "$(cat "$work/noport/out")"
grep '^box ' "$work/noport/out" | grep -qv 'Quit Orvane' && fail "no port: a message box instead of the dialog"
# A modem that answers every command with ERROR. OK's INITMODEM waits for that answer
# with the dialog open: the pause lets it come before the dialog is listed again.
mkdir -p "$work/nomodem"
printf '#!/bin/sh\nwhile read -r line; do printf "\\r\\nERROR\\r\\n"; done\n' >"$work/nomodem/modem.sh"
chmod +x "$work/nomodem/modem.sh"
run nomodem 'until dialog "SETTINGS"
list
click 1
wait 2000
list
click 2
until title " Orvane - Com1"
answer ok
close' ORVANE_COM1="exec:$work/nomodem/modem.sh"
contains "no modem: the reason" '  1099 text "The modem on COM1 did not answer its initialisation."' "$(listing nomodem SETTINGS)"
contains "no modem: still open after OK" '  1099 text "The modem on COM1 did not answer its initialisation."' "$(listing nomodem SETTINGS 2)"
check "no modem: INITMODEM at start and after OK" "2" "$(grep -c '^INITMODEM() -> 0' "$work/nomodem/trace")"
fi

if section list; then
# --- The upload list: the Xmodem one-file rule, no duplicates, browsing, Remove, an
# empty OK, Cancel, and B+ without the dialog. ---
u=$work/list/files
mkdir -p "$u/sub" "$work/list/home"
echo a >"$u/a.txt"
echo b >"$u/b.txt"
echo c >"$u/sub/c.txt"
printf '[Protocol]\nType=0\n[Directories]\nUpLoad=%s\n' "$u" >"$work/list/home/ORVANEC.INI"
run list 'until title " Orvane - Com1"
menu 40010
click 1
choose 1044 "a.txt"
click 1059
choose 1044 "b.txt"
click 1059
list
click 2
menu 40036
choose 1044 "Zmodem"
click 1
menu 40010
choose 1044 "a.txt"
click 1059
double 1044 "a.txt"
double 1062 "[sub]"
double 1044 "c.txt"
list
choose 1058 0
click 1060
list
double 1058 0
list
double 1062 "[..]"
list
click 2
menu 40036
choose 1044 "Compuserv B+"
click 1
menu 40010
list
answer ok
close'
s=$(listing list UPFILES 1)
contains "list: an empty OK keeps the dialog; Xmodem takes one file" '  1058 list "" items=1 current=-1' "$s"
contains "list: the full name" "    0 \"$u/a.txt\"" "$s"
contains "list: the path" "  1064 text \"$u\"" "$s"
contains "list: the subdirectory" '    0 "[..]"' "$s"
s=$(listing list UPFILES 2)
contains "list: browsed into sub" "  1064 text \"$u/sub\"" "$s"
contains "list: no duplicate, c added" '  1058 list "" items=2 current=-1' "$s"
contains "list: c's full name" "    1 \"$u/sub/c.txt\"" "$s"
contains "list: Remove" "    0 \"$u/sub/c.txt\"" "$(listing list UPFILES 3)"
contains "list: a double-click removes" '  1058 list "" items=0 current=-1' "$(listing list UPFILES 4)"
contains "list: back to the parent" "  1064 text \"$u\"" "$(listing list UPFILES 5)"
contains "list: B+ opens no dialog" "no dialog" "$(cat "$work/list/out")"
grep -q '^UPLOAD' "$work/list/trace" && fail "list: Cancel or B+ uploaded something"
check "list: every UL waits and reads the status" "3 3" \
    "$(grep -c '^WAITUNTILTRANSFERISFINISHED' "$work/list/trace") $(grep -c '^GETTRANSFERSTATUS' "$work/list/trace")"
fi

if section rz; then
# --- Three files chosen in the dialog reach rz over a program port, byte for byte. ---
r=$work/rz
mkdir -p "$r/src" "$r/dst" "$r/home"
head -c 150000 /dev/urandom >"$r/src/one.bin"
head -c 1 /dev/urandom >"$r/src/two.bin"
printf 'three\r\n\x18\x11\x13 all the bytes ZMODEM escapes\n' >"$r/src/three.txt"
printf '#!/bin/sh\ncd "%s" && LD_PRELOAD="%s" rz -b 2>rz.log\necho RZ-DONE\nsleep 2\n' "$r/dst" "$shim" >"$r/rz.sh"
chmod +x "$r/rz.sh"
printf '[Protocol]\nType=5\nAutoZmodem=0\n[Modem]\nModemInit=ATZ\n[Directories]\nUpLoad=%s\n' "$r/src" >"$r/home/ORVANEC.INI"
run rz 'until title " Orvane - Com1"
menu 40010
double 1044 "one.bin"
double 1044 "two.bin"
double 1044 "three.txt"
click 1
until screen "RZ-DONE" 60000
wait 1000
answer ok
close' ORVANE_COM1="exec:$r/rz.sh"
for f in one.bin two.bin three.txt; do cmp -s "$r/src/$f" "$r/dst/$f" || fail "rz: $f did not arrive whole"; done
check "rz: each file handed over in list order, then the status" "UPLOAD(\"$r/src/one.bin\") -> 1
UPLOAD(\"$r/src/two.bin\") -> 1
UPLOAD(\"$r/src/three.txt\") -> 1
GETTRANSFERSTATUS() -> 0" "$(grep -E '^(UPLOAD|GETTRANSFERSTATUS)' "$r/trace")"
grep -q '^box "Orvane" "Upload Aborted."' "$r/out" && fail "rz: reported aborted"
fi

if section abort; then
# --- A receiver that cancels at once: "Upload Aborted.", after two beeps. ---
mkdir -p "$work/abort/home"
printf '#!/bin/sh\nsleep 1\nprintf "\\030\\030\\030\\030\\030\\030\\030\\030\\030\\030"\nsleep 3\n' >"$work/abort/cancel.sh"
chmod +x "$work/abort/cancel.sh"
printf '[Protocol]\nType=5\nAutoZmodem=0\n[Modem]\nModemInit=ATZ\n[Directories]\nUpLoad=%s\n' "$r/src" >"$work/abort/home/ORVANEC.INI"
run abort 'until title " Orvane - Com1"
answer ok
menu 40010
double 1044 "two.bin"
click 1
wait 4000
answer ok
close' ORVANE_COM1="exec:$work/abort/cancel.sh"
contains "abort: the message" 'box "Orvane" "Upload Aborted." -> 1' "$(cat "$work/abort/out")"
contains "abort: the pause between the beeps" 'COMPAUSE(200)' "$(cat "$work/abort/trace")"
fi

if section board; then
# --- The demo board's upload: its rz opens the dialog by itself (protocol Zmodem);
# (after a failed transfer the board takes no keys until the line has been quiet 2 s);
# Cancel sends the receiver its cancel; then two files go up. ---
b=$work/board
mkdir -p "$b/files" "$b/src" "$b/home" "$b/config/orvane"
head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$b/password"
head -c 70000 /dev/urandom >"$b/src/first.bin"
printf 'second file\r\n' >"$b/src/second.txt"
"$orvbbs" --port 0 --once --user guest --password-file "$b/password" --files "$b/files" >"$b/bbs.out" 2>&1 &
pids+=($!)
wait_until 50 grep -q listening "$b/bbs.out"
port=$(sed -n 's/^orvbbs: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$b/bbs.out")
printf 'COM1=modem\n5552323=127.0.0.1:%s\n' "$port" >"$b/config/orvane/ports"
printf '[Protocol]\nType=6\nAutoZmodem=1\n[Directories]\nUpLoad=%s\n' "$b/src" >"$b/home/ORVANEC.INI"
run board "until title \" Orvane - Com1\"
type \"ATDT 555-2323\"
key enter
until screen \"login:\" 20000
type \"guest\"
key enter
until screen \"password:\" 10000
type \"$(cat "$b/password")\"
key enter
until screen \"More\" 10000
type \"q\"
until screen \"Choice:\" 10000
type \"2\"
until dialog \"UPFILES\" 20000
list
click 2
until screen \"Transfer failed\" 20000
wait 2500
type \"2\"
until dialog \"UPFILES\" 20000
double 1044 \"first.bin\"
double 1044 \"second.txt\"
click 1
until screen \"Received first.bin\" 30000
type \"g\"
wait 500
answer ok
close" XDG_CONFIG_HOME="$b/config"
for f in first.bin second.txt; do cmp -s "$b/src/$f" "$b/files/$f" || fail "board: $f did not arrive whole"; done
contains "board: the dialog lists the upload directory" "  1064 text \"$b/src\"" "$(listing board UPFILES)"
check "board: Zmodem for the upload, the cancel, then the user's protocol back" 'SETPROTOCOL(5) -> 5
OUTPUTMODEM("^X^X^X^X^X^X^X^X^X^X^H^H^H^H^H^H^H^H^H^H")
SETPROTOCOL(6) -> 6
SETPROTOCOL(5) -> 5
UPLOAD("'"$b/src/first.bin"'") -> 1
UPLOAD("'"$b/src/second.txt"'") -> 1
SETPROTOCOL(6) -> 6' "$(sed -n '/^COMPAUSE(10)$/,$p' "$b/trace" | grep -E '^(SETPROTOCOL|UPLOAD|OUTPUTMODEM\("\^X)')"
check "board: the dialog opened once per request" 2 "$(grep -c '^seen "UPFILES"' "$b/out")"
fi

if section pictures; then
# --- One picture of each dialog, on Qt's offscreen platform. ---
if [ -n "$artifacts" ]; then
    mkdir -p "$artifacts" "$work/pictures/home" "$work/pictures/rt" "$work/pictures/config"
    chmod 700 "$work/pictures/rt"
    cp "$r/src/"* "$work/pictures/home/"
    p=$work/pictures
    printf 'until title " Orvane - Com1"\nmenu 40031\nwait 300\ndump window %s/orvanec_comm_settings.png\nclick 2\nmenu 40037\nwait 300\ndump window %s/orvanec_terminal_setup.png\nclick 2\nmenu 40036\nwait 300\ndump window %s/orvanec_protocols.png\nclick 2\nmenu 40010\ndouble 1044 "one.bin"\ndouble 1044 "three.txt"\nwait 300\ndump window %s/orvanec_upload_files.png\nclick 2\nanswer ok\nclose\n' \
        "$artifacts" "$artifacts" "$artifacts" "$artifacts" >"$p/script.drive"
    rm -f "$artifacts"/orvanec_{comm_settings,terminal_setup,protocols,upload_files}.png
    # Qt under the sanitizers: as the other picture tests run it.
    env ORVANE_BACKEND=qt QT_QPA_PLATFORM=offscreen ORVANE_HOME="$p/home" XDG_RUNTIME_DIR="$p/rt" XDG_CONFIG_HOME="$p/config" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0" \
        LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/../data/lsan_qt.supp" \
        ORVANE_DRIVE="$p/script.drive" ORVANE_DRIVE_OUT="$p/out" timeout 60 "$orvanec" 2>"$p/err" || fail "pictures: orvanec failed: $(cat "$p/err")"
    for f in comm_settings terminal_setup protocols upload_files; do
        [ -s "$artifacts/orvanec_$f.png" ] || fail "pictures: no $f picture"
    done
fi
fi

[ "$failures" -eq 0 ] && echo "orvanec setup dialogs: all cases passed"
exit $((failures > 0))
