#!/usr/bin/env bash
# orvhost end to end over a program port: typed text goes out, the program's terminal
# echoes it and ends the line at Enter, the program's answer comes back on the screen
# starting a line of its own, its exit is the carrier event; then the errors a script
# can make, each with its line and status.
set -u
orvhost=$1 header=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/checks.sh"

cat > "$work/line.scr" <<'SCRIPT'
# a program that answers one line and hangs up (CTS, DSR and carrier go with it)
SETPORT 9
SETPORTOPEN 1
GETCARRIER
TYPE "hello^M"
EXPECT "got hello" 5000
PUMP 2000
EVENTS
GETCARRIER
GETSETTINGS 16
SETPORTOPEN 0
SETPORTOPEN 0
SCREEN
SCRIPT
out=$(ORVANE_COM9="exec:sh -c 'read line; echo \"got \$line\"'" "$orvhost" "$work/line.scr" 2>"$work/err")
status=$?
check "session status" 0 "$status"
check "session output" 'SETPORT -> 9
SETPORTOPEN -> 1
GETCARRIER -> 1
TYPE -> 6
EXPECT -> 1
PUMP -> 2000
EVENTS -> 3 4 5
GETCARRIER -> 0
GETSETTINGS -> 6 ",n,8,1"
SETPORTOPEN -> 1
SETPORTOPEN -> 1
SCREEN -> 24
| hello
| got hello' "$(printf '%s\n' "$out" | sed '/^| $/d')"
check "session stderr" "" "$(cat "$work/err")"

# Script errors: the line, the reason, a non-zero status.
run() {  # script text -> "status: stderr"
    printf '%b' "$1" > "$work/bad.scr"
    "$orvhost" --port 9=/dev/orvane-absent "$work/bad.scr" >/dev/null 2>"$work/err"
    echo "$?: $(cat "$work/err")"
}
check "unknown name" "2: $work/bad.scr:2: unknown name SETNOTHING" "$(run 'GETPORT\nSETNOTHING 1\n')"
check "text for a number" "2: $work/bad.scr:1: SETPORT: a number was expected, not a text" "$(run 'SETPORT "1"\n')"
check "too many arguments" "2: $work/bad.scr:1: GETPORT: takes 0 arguments, not 1" "$(run 'GETPORT 3\n')"
check "out of range" "2: $work/bad.scr:1: SETPORT: 70000 is out of range" "$(run 'SETPORT 70000\n')"
check "bad escape" "2: $work/bad.scr:1: unknown escape ^1 in a text" "$(run 'TYPE "^1"\n')"
check "unclosed text" "2: $work/bad.scr:1: a text without its closing quote" "$(run 'TYPE "abc\n')"
check "failed EXPECT" "1: $work/bad.scr:1: EXPECT \"nope\" not on the screen within 50 ms; the screen holds \"\"" \
    "$(run 'EXPECT "nope" 50\nGETPORT\n')"
check "device that does not exist" "0: $work/bad.scr:2: COM9: /dev/orvane-absent: No such file or directory" \
    "$(run 'SETPORT 9\nSETPORTOPEN 1\n')"

# A transfer each way: DOWNLOAD from gkermit and UPLOAD to rz start the transfer server,
# which ends with status 0; the files arrive whole.
mkdir -p "$work/from" "$work/to"
head -c 30000 /dev/urandom > "$work/from/data.bin"
cat > "$work/transfer.scr" <<'SCRIPT'
SETPORT 9
SETPORTOPEN 1
SETPROTOCOL 6
DOWNLOAD ""
GETTRANSFERTYPE
WAITUNTILTRANSFERISFINISHED
GETTRANSFERSTATUS
GETTRANSFERTYPE
SETPORTOPEN 0
SCRIPT
out=$(cd "$work/to" && ORVANE_COM9="exec:gkermit -q -s $work/from/data.bin" "$orvhost" "$work/transfer.scr" 2>&1)
check "download" 'SETPORT -> 9
SETPORTOPEN -> 1
SETPROTOCOL -> 6
DOWNLOAD -> 1
GETTRANSFERTYPE -> 2
WAITUNTILTRANSFERISFINISHED -> 0
GETTRANSFERSTATUS -> 0
GETTRANSFERTYPE -> 0
SETPORTOPEN -> 1' "$out"
check "downloaded file" "" "$(cmp "$work/from/data.bin" "$work/to/data.bin" 2>&1)"
rm -f "$work/to/data.bin"
sed -e 's/SETPROTOCOL 6/SETPROTOCOL 5/' -e "s|DOWNLOAD \"\"|UPLOAD \"$work/from/data.bin\"|" "$work/transfer.scr" > "$work/upload.scr"
out=$(cd "$work/to" && ORVANE_COM9="exec:rz -q" "$orvhost" "$work/upload.scr" 2>&1 | sed -n 4,8p)
check "upload" 'UPLOAD -> 1
GETTRANSFERTYPE -> 1
WAITUNTILTRANSFERISFINISHED -> 0
GETTRANSFERSTATUS -> 0
GETTRANSFERTYPE -> 0' "$out"
check "uploaded file" "" "$(cmp "$work/from/data.bin" "$work/to/data.bin" 2>&1)"

# A Kermit upload to C-Kermit, receiving in orvhost's working directory. The upload
# starts once the terminal no longer echoes (else the first packet could come back).
rm -f "$work/to/data.bin"
sed -e "s|DOWNLOAD \"\"|EXPECT \"ready\" 10000\nUPLOAD \"$work/from/data.bin\"|" "$work/transfer.scr" > "$work/kermit-upload.scr"
out=$(cd "$work/to" && ORVANE_COM9="exec:sh -c 'stty raw -echo; echo ready; exec kermit -Y -i -r'" \
    timeout 120 "$orvhost" "$work/kermit-upload.scr" 2>&1 | sed -n 3,9p)
check "Kermit upload" 'SETPROTOCOL -> 6
EXPECT -> 1
UPLOAD -> 1
GETTRANSFERTYPE -> 1
WAITUNTILTRANSFERISFINISHED -> 0
GETTRANSFERSTATUS -> 0
GETTRANSFERTYPE -> 0' "$out"
check "file uploaded to C-Kermit" "" "$(cmp "$work/from/data.bin" "$work/to/data.bin" 2>&1)"

# Texts print in the script's notation.
out=$(printf 'TERMINALPRINTSTRING "a^^b\\"c\\\\"\nSCREEN\n' | "$orvhost" | sed -n 3p)
check "caret, quote and backslash on the screen" '| a^b"c\' "$out"

out=$(printf 'TERMINALPRINTSTRING "\\x41\\x42^I|"\nSCREEN\n' | "$orvhost" | sed -n 3p)
check "bytes by their hex value" '| AB      |' "$out"

# The modem exports against the modem stand-in: the definition read back, a dial, the
# script look-up of the board's prompt, and the hang-up that ends the call (HANGUP
# itself may still see the carrier of the ending program, so its result is left out).
standin=${2:-}
if [ -n "$standin" ]; then
    cat > "$work/modem.scr" <<'SCRIPT'
GETMODEMOPTIONS
FILLLISTWITHMODEMNAMES
SETPORT 9
SETPORTOPEN 1
SETAUTOPROCESS 1
WAITFOROK
DIAL "5551234"
SETSCRIPTLOOKUP "login:"
SETSCRIPTBUSY 1
OUTPUT "^M"
GETSCRIPTFOUND
SETREDIALBUSY 1
SETLOOKUPTIMEOUT 0
DISCARDUNTILLOOKUP "OK\x00ERROR"
SETLOOKUPTIMEOUT 10000
HANGUP
COMPAUSE 3000
GETCARRIER
SCRIPT
    out=$(ORVANE_COM9="exec:$standin '5551234=CONNECT 2400'" "$orvhost" "$work/modem.scr" 2>"$work/err")
    check "modem session status" 0 "$?"
    check "modem session output" 'GETMODEMOPTIONS -> 69 "Hayes Compatible^IATX4E1V1S7=60&C1^^M^IATDT^IATDP^IATS0=2^^M^I~~+++~~ATH0^^M^I"
FILLLISTWITHMODEMNAMES -> 1 ">Hayes Compatible^I'"$(cut -f1 "$(dirname "$orvhost")/MODEM.LST" | paste -sd'\t' | sed 's/\t/^I/g')"'"
SETPORT -> 9
SETPORTOPEN -> 1
SETAUTOPROCESS -> 1
WAITFOROK -> 1
DIAL -> 0
SETSCRIPTLOOKUP -> -
SETSCRIPTBUSY -> 1
OUTPUT -> -
GETSCRIPTFOUND -> 1
SETREDIALBUSY -> 1
SETLOOKUPTIMEOUT -> 0
DISCARDUNTILLOOKUP -> -1
SETLOOKUPTIMEOUT -> 10000
COMPAUSE -> -
GETCARRIER -> 0' "$(printf '%s\n' "$out" | grep -v '^HANGUP')"
    check "modem session stderr" "" "$(cat "$work/err")"
    check "a look-up list needs a text" "2: $work/bad.scr:1: DISCARDUNTILLOOKUP: a quoted text was expected, not a number" \
        "$(run 'DISCARDUNTILLOOKUP 5\n')"
fi

# A program that never stops writing: the pump ends on time and the next line runs,
# in polling and in notification mode.
for mode in 0 1; do
    printf 'SETNOTIFICATION %s\nSETPORTOPEN 1\nPUMP 300\nGETPORTOPEN\nSETPORTOPEN 0\n' "$mode" > "$work/flood.scr"
    out=$(timeout 60 "$orvhost" --port 1=exec:yes "$work/flood.scr" 2>&1 | tail -n 2)
    check "flood, notification $mode" 'GETPORTOPEN -> 1
SETPORTOPEN -> 1' "$out"
done

# Buffers are as large as what the export can return, not as the script says.
long=$(head -c 6000 /dev/zero | tr '\0' d)
out=$(printf 'SETDOWNLOADDIR "%s"\nGETDOWNLOADDIR 1\n' "$long" | "$orvhost" | sed -n 2p)
check "a directory longer than any fixed buffer" "GETDOWNLOADDIR -> 6000 \"$long\"" "$out"
limit=""
ldd "$orvhost" | grep -q libasan || limit="ulimit -v 1000000;"  # the sanitizers need their own address space
out=$(printf 'TERMINALPRINTSTRING "screen"\nGETCONTENTS 2147483647\n' | bash -c "$limit \"\$0\"" "$orvhost" 2>&1 | sed -n 2p)
check "a huge buffer size" 'GETCONTENTS -> 54 "screen^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J^M^J"' "$out"

# A script that cannot be read is an error, not an empty script.
"$orvhost" "$work" >/dev/null 2>"$work/err"
check "unreadable script" "2: $work:0: reading the script: Is a directory" "$?: $(cat "$work/err")"

# The copy and paste keys go through the exports; the control character of C and V is
# not sent (Ctrl-C would end the program).
for keys in 'ctrl+shift+C ctrl+shift+V' 'ctrl+Insert shift+Insert'; do
    set -- $keys
    printf 'SETPORT 9\nSETPORTOPEN 1\nTERMINALPRINTSTRING "hello"\nSETSELECTIONSTART 0\nSETSELECTIONLENGTH 5\nKEY "%s"\nKEY "%s"\nEXPECT "got hello" 5000\nGETCARRIER\n' "$1" "$2" > "$work/keys.scr"
    out=$(ORVANE_COM9="exec:sh -c 'read line; echo \"got \$line\"; read more; read more'" "$orvhost" "$work/keys.scr" 2>&1 | tail -n 4)
    check "copy with $1, paste with $2" "KEY -> \"$1\"
KEY -> \"$2\"
EXPECT -> 1
GETCARRIER -> 1" "$out"
done

# The cursor, paging and editing keys reach the control as a keyboard gives them: in
# the ANSI emulation the arrows and Ctrl-Home send their sequences, Page Up and Down
# only scroll, Delete sends nothing, Tab, Backspace, Esc and Enter their characters.
cat > "$work/cursor.scr" <<'SCRIPT'
SETPORT 9
SETPORTOPEN 1
SETEMULATION 2
EXPECT "ready" 5000
KEY "Up"
KEY "Down"
KEY "Right"
KEY "Left"
KEY "PageUp"
KEY "pagedown"
KEY "ctrl+Home"
KEY "Delete"
KEY "Tab"
KEY "Backspace"
KEY "Esc"
KEY "Enter"
EXPECT "1b 5b 41 1b 5b 42 1b 5b 43 1b 5b 44 1b 5b 32 4a 09 08 1b 0d" 5000
SCRIPT
out=$(ORVANE_COM9="exec:sh -c 'stty raw -echo; echo ready; exec od -An -tx1 -w20 -v'" "$orvhost" "$work/cursor.scr" 2>&1 | tail -n 1)
check "cursor, paging and editing keys" "EXPECT -> 1" "$out"
printf 'KEY "F13"\n' > "$work/badkey.scr"
"$orvhost" "$work/badkey.scr" >/dev/null 2>"$work/err"
check "a key that is none" "2: $work/badkey.scr:1: KEY: \"F13\" is not a key: a letter, F1 to F12, Insert, Delete, Home, End, PageUp, PageDown, Up, Down, Left, Right, Backspace, Tab, Enter, Esc or Space, after ctrl+ or shift+" "$?: $(cat "$work/err")"

# Every export of the library can be called from a script: orvhost's table holds the
# whole list of the interface, and the entries that take no control, a procedure, a
# window or a table work.
check "every export callable" "$(grep -o '^ORVOBJ10_EXPORT([0-9]*, [A-Z_0-9]*' "$header" | sed 's/.*, //' | sort)" \
    "$("$orvhost" --exports | sort)"
cat > "$work/rest.scr" <<'SCRIPT'
GETTRANSFERFILENAME 20
WEP 0
ISCOMMDEBUGVERSION
___EXPORTEDSTUB
SETEVENTHANDLER 1
SETPORT 9
SETPORTOPEN 1
PUMP 1500
EVENTS
SETEVENTHANDLER 0
SETIDLELOOP 1
COMPAUSE 20
SETIDLELOOP 0
SETTRANSLATIONTABLE "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f !\"#$%&'()*+,-./0123456789:;<=>?@abcdefghijklmnopqrstuvwxyz[\\]^^_`abcdefghijklmnopqrstuvwxyz{|}~\x7f\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xab\xac\xad\xae\xaf\xb0\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xbb\xbc\xbd\xbe\xbf\xc0\xc1\xc2\xc3\xc4\xc5\xc6\xc7\xc8\xc9\xca\xcb\xcc\xcd\xce\xcf\xd0\xd1\xd2\xd3\xd4\xd5\xd6\xd7\xd8\xd9\xda\xdb\xdc\xdd\xde\xdf\xe0\xe1\xe2\xe3\xe4\xe5\xe6\xe7\xe8\xe9\xea\xeb\xec\xed\xee\xef\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xfb\xfc\xfd\xfe\xff"
TERMINALPRINTSTRING "SHOUT"
SCREEN
SETVSCROLLBAR 1 0
SETVSCROLLBAR 0 0
SETHSCROLLBAR 1 0
COMMCONTROLWNDPROC 135 0 0
SCRIPT
out=$(ORVANE_COM9="exec:sh -c 'sleep 1'" "$orvhost" "$work/rest.scr" 2>&1 | grep -v '^| $')
check "the exports beyond the usual ones" 'GETTRANSFERFILENAME -> 0 ""
WEP -> 1
ISCOMMDEBUGVERSION -> 0
___EXPORTEDSTUB -> -
SETEVENTHANDLER -> 1
SETPORT -> 9
SETPORTOPEN -> 1
PUMP -> 1500
EVENTS -> 3 4 5
SETEVENTHANDLER -> 0
SETIDLELOOP -> 1
COMPAUSE -> -
SETIDLELOOP -> 0
SETTRANSLATIONTABLE -> -
TERMINALPRINTSTRING -> -
SCREEN -> 24
| shout
SETVSCROLLBAR -> -
SETVSCROLLBAR -> -
SETHSCROLLBAR -> -
COMMCONTROLWNDPROC -> 4' "$out"

exit $((failures > 0))
