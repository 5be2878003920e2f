#!/usr/bin/env bash
# orvanec worked through the script driver on the headless backend: the start from a
# fresh and from a filled settings file (every call to the control in its order, read
# from the program's call trace), the title, the menu, each command's calls, the save
# at exit, a second instance and a settings file that cannot be written.
# Usage: orvanec_test.sh ORVANEC MODEM_STANDIN TTY_FLUSH_SHIM
set -u
orvanec=$1 standin=$2 shim=$3
source "$(dirname "$0")/../support/orvanec_harness.sh"

# The calls between two lines of a trace (both included).
between() { sed -n "/^$2/,/^$3/p" "$work/$1/trace"; }

# --- A fresh start: no settings file, COM1 is the virtual modem. ---
run fresh 'until title " Orvane - Com1 - 2400,n,8,1"
menus
menu 40048
list
click 1
answer ok
close'
check "fresh: exit status" 0 "$(cat "$work/fresh/status")"
check "fresh: the configuration, in order" 'SETNOTIFICATION(0) -> 0
SETAUTOPROCESS(3) -> 0
SETAUTOSCROLL(0) -> 0
SETIDLELOOP(0) -> 0
SETTRANSFERDIALOGTYPE(1) -> 1
SETINBUFFERSIZE(4096) -> 4096
SETRTHRESHOLD(1) -> 0
SETSTHRESHOLD(1) -> 0
SETOUTBUFFERSIZE(4096) -> 4096
SETCURRENTDIR("H") -> "H"
SETDOWNLOADDIR("H") -> "H"
SETUPLOADDIR("H") -> "H"
SETSCRIPTDIR("H") -> "H"
SETPORT(1) -> 1
GETPORT() -> 1
SETSETTINGS("2400,n,8,1") -> 0
SETHANDSHAKING(1) -> 0
SETDIALMODE(0) -> 0
LOADMODEMOPTIONS(1) -> 1
SETEMULATION(2) -> 2
SETCOLORFILTER(0)
SETROWS(25) -> 1
SETCOLUMNS(80) -> 1
SETSCROLLROWS(0) -> 0
SETCAPTUREMODE(2) -> 0
SETAUTOSCROLL(0) -> 0
SETBACKSPACE(0) -> 0
SETECHO(0) -> 0
SETPROTOCOL(5) -> 5
SETAUTOZMODEM(1) -> 1
SETBEEPONOFF(1) -> 1
SETPORTOPEN(1) -> 1
GETPORTOPEN() -> 1
COMPAUSE(20)
INITMODEM() -> 1
GETSETTINGS("2400,n,8,1") -> 10
GETPORT() -> 1
COMPAUSE(10)' "$(between fresh SETNOTIFICATION 'COMPAUSE(10)' | sed "s|$work/fresh/home|H|g")"
contains "fresh: the title" 'seen " Orvane - Com1 - 2400,n,8,1"' "$(cat "$work/fresh/out")"
contains "fresh: Save on Exit marked" '    40039 "&Save on Exit" checked' "$(cat "$work/fresh/out")"
contains "fresh: Sounds marked" '    40047 "S&ounds" checked' "$(cat "$work/fresh/out")"
contains "fresh: the question" 'box "Orvane App." "Quit Orvane?" -> 1' "$(cat "$work/fresh/out")"
contains "fresh: DTR dropped at exit" 'SETDTR(0) -> 0' "$(tail -1 "$work/fresh/trace")"
check "fresh: the settings written at exit, in order" "[Settings]
Winhorz=1
Winvert=0
Winwidth=680
Winheight=420
Save=1
Sounds=1

[Directories]
Scripts=H
DownLoad=H
UpLoad=H

[Protocol]
Type=5
AutoZmodem=1

[Terminal]
Type=2
Color=0
Auto Scroll=0
Capture Mode=2
Size Rows=25
Size Columns=80
Scroll Buffer=0
Backspace=0
Local Echo=0

[Modem]
Port=1
Settings=2400,n,8,1
Handshake=1
Dial Mode=0
Connect=60
Pause=30
Retries=10
ModemInit=AT" "$(sed "s|$work/fresh/home|H|g" "$work/fresh/home/ORVANEC.INI")"
[ -e "$work/fresh/home/ORVANEC.INI.new" ] && fail "fresh: the work copy of the settings was left behind"

# The filled file from [Modem] on, as read and as written back.
filled_rest() {
    cat <<'INI'
[Modem]
Port=2
Settings=9600,e,7,2
Handshake=3
Connect=45
Pause=12
Retries=3
Dial Mode=1
Type=0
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

[F Keys]
F1=hello
INI
}

# --- A filled settings file: every key read, bounded, and written back. ---
mkdir -p "$work/filled/home"
cat >"$work/filled/home/ORVANEC.INI" <<'INI'
; kept as it is
[Settings]
Winhorz=1280
Winvert=1024
Winwidth=2000
Winheight=300
Save=1
Sounds=0

[Directories]
DownLoad=C:
UpLoad=/tmp
Scripts=

INI
filled_rest >>"$work/filled/home/ORVANEC.INI"
run filled 'until title " Orvane - Com2 - 9600,e,7,2"
menus
answer ok
close' ORVANE_COM2="exec:$standin"
check "filled: exit status" 0 "$(cat "$work/filled/status")"
h=$work/filled/home
check "filled: the configuration from the file" "SETCURRENTDIR(\"$h\") -> \"$h\"
SETDOWNLOADDIR(\"$h\") -> \"$h\"
SETUPLOADDIR(\"/tmp\") -> \"/tmp\"
SETSCRIPTDIR(\"$h\") -> \"$h\"
SETPORT(2) -> 2
GETPORT() -> 2
SETSETTINGS(\"9600,e,7,2\") -> 0
SETHANDSHAKING(3) -> 0
SETDIALMODE(1) -> 1
LOADMODEMOPTIONS(0) -> 1
SETEMULATION(4) -> 4
SETCOLORFILTER(2)
SETROWS(24) -> 1
SETCOLUMNS(132) -> 1
SETSCROLLROWS(200) -> 0
SETCAPTUREMODE(1) -> 0
SETAUTOSCROLL(1) -> 1
SETBACKSPACE(1) -> 1
SETECHO(1) -> 1
SETPROTOCOL(6) -> 6
SETAUTOZMODEM(0) -> 0
SETBEEPONOFF(0) -> 0
SETPORTOPEN(2) -> 1
GETPORTOPEN() -> 1
COMPAUSE(20)
COMPAUSE(50)
OUTPUTMODEM(\"ATZ\")
OUTPUTMODEM(\"^M\")
GETSETTINGS(\"9600,e,7,2\") -> 10
GETPORT() -> 2
COMPAUSE(10)" "$(between filled SETCURRENTDIR 'COMPAUSE(10)')"
contains "filled: Sounds unmarked" '    40047 "S&ounds"' "$(cat "$work/filled/out")"
check "filled: written back" "; kept as it is
[Settings]
Winhorz=1
Winvert=0
Winwidth=680
Winheight=300
Save=1
Sounds=0

[Directories]
DownLoad=$h
UpLoad=/tmp
Scripts=$h

$(filled_rest)" "$(cat "$work/filled/home/ORVANEC.INI")"

# --- Geometry bounds on reading and writing, case by case. ---
while read -r name horz width height want; do
    mkdir -p "$work/geo_$name/home"
    printf '[Settings]\nWinhorz=%s\nWinwidth=%s\nWinheight=%s\n' "$horz" "$width" "$height" >"$work/geo_$name/home/ORVANEC.INI"
    run "geo_$name" 'until title "Orvane - Com"
answer ok
close'
    check "geometry $name" "$want" "$(grep -E '^Win' "$work/geo_$name/home/ORVANEC.INI" | tr '\n' ' ' | sed 's/ $//')"
done <<'CASES'
narrow 5 200 100 Winhorz=5 Winwidth=250 Winheight=150 Winvert=0 
edge 5 249 149 Winhorz=5 Winwidth=249 Winheight=149 Winvert=0 
wide -3 1279 1023 Winhorz=1 Winwidth=1279 Winheight=1023 Winvert=0 
CASES
# No [Settings] at all and no first-start write: the defaults 1,1 680 x 355.
mkdir -p "$work/nosettings/home"
printf '[Modem]\nPort=1\n' >"$work/nosettings/home/ORVANEC.INI"
run nosettings 'until title "Orvane - Com"
answer ok
close'
check "no [Settings]: defaults" "Winhorz=1 Winvert=0 Winwidth=680 Winheight=355" \
    "$(grep -E '^Win' "$work/nosettings/home/ORVANEC.INI" | tr '\n' ' ' | sed 's/ $//')"

# --- Save on Exit unmarked: only Save is written; a cancelled close writes nothing. ---
mkdir -p "$work/nosave/home"
printf '[Settings]\nSounds=1\n[Terminal]\nType=3\n' >"$work/nosave/home/ORVANEC.INI"
run nosave 'until title "Orvane - Com"
menu 40047
menu 40039
answer cancel
close
menus
answer ok
close'
check "save off: only Save" "[Settings]
Sounds=1
Save=0
[Terminal]
Type=3" "$(cat "$work/nosave/home/ORVANEC.INI")"
contains "save off: cancel keeps running" 'box "Orvane App." "Quit Orvane?" -> 2' "$(cat "$work/nosave/out")"
contains "save off: unmarked" '    40039 "&Save on Exit"' "$(cat "$work/nosave/out")"
contains "sounds: the control is told" 'SETBEEPONOFF(0) -> 0' "$(cat "$work/nosave/trace")"

# --- The commands and their calls. ---
mkdir -p "$work/cmd/home" "$work/cmd/bin" "$work/cmd/dl"
printf '[F Keys]\nF5=ATDT555^M\n[Protocol]\nType=0\n' >"$work/cmd/home/ORVANEC.INI"
# The desktop's opener, as the help command starts it.
printf '#!/bin/sh\necho "$PWD $*" >%s/opened\n' "$work/cmd" >"$work/cmd/bin/xdg-open"
chmod +x "$work/cmd/bin/xdg-open"
run cmd "until title \"Orvane - Com1\"
key f5
key f6
menu 40046
list
text 1002 \"F3 text\"
text 1006 \"\"
click 1
key f6
key f3
file cancel
menu 40009
file \"$work/cmd/dl/session.CAP\"
menu 40042
menu 2
file \"$work/cmd/dl/screen.DMP\"
menu 40053
wait 200
menu 40019
menu 40032
menu 40033
font \"DejaVu Sans Mono\" 20
menu 40020
menu 40041
menu 40030
answer ok
close" ORVANE_COM2="exec:$standin" PATH="$work/cmd/bin:$PATH"
t=$(sed -n '/^COMPAUSE(10)$/,$p' "$work/cmd/trace")
c=$work/cmd
# The library's waits run later lines of the script inside them, and a call is traced
# when it returns: each command's calls are checked as present, in their own order.
in_order() {  # what, lines...
    local what=$1 at=0 line n
    shift
    for line in "$@"; do
        n=$(grep -nxF -- "$line" <<<"$t" | cut -d: -f1 | awk -v a="$at" '$1 > a {print; exit}')
        [ -n "$n" ] || { fail "$what: no '$line' after line $at of the trace"; return; }
        at=$n
    done
}
in_order "F5 from the file" 'OUTPUTMODEM("ATDT555^M")'
in_order "F6 without an entry sends a blank, then nothing once saved empty" 'OUTPUTMODEM(" ")' 'OUTPUTMODEM("")'
in_order "F3 after the dialog" 'OUTPUTMODEM("F3 text")'
check "F keys written by the dialog" "F5=ATDT555^M
F1=
F2=
F3=F3 text
F4=
F6=
F7=
F8=
F9=" "$(sed -n '/^\[F Keys\]/,/^\[/p' "$c/home/ORVANEC.INI" | grep '^F')"
contains "F keys dialog shows the file" '  1005 edit "ATDT555^M"' "$(cat "$c/out")"
contains "Xmodem download cancelled: the dialog" "save \"Save As\" in \"$c/home\" -> cancel" "$(cat "$c/out")"
grep -q '^DOWNLOAD' <<<"$t" && fail "a cancelled download started a transfer"
in_order "capture on" "SETCAPTUREFILENAME(\"$c/dl/session.CAP\") -> 1" 'SETCAPTUREFILENAME("") -> 1'
in_order "screen dump" 'GETCAPTUREMODE() -> 2' 'SETCAPTUREMODE(2) -> 0' "SETCAPTUREFILENAME(\"$c/dl/screen.DMP\") -> 1"
in_order "clear screen" 'SETCOLOR(7) -> 7' 'TERMINALPRINTSTRING("^L")'

in_order "copy" 'COPYSELECTIONTOCLIPBOARD() -> 1' 'COMPAUSE(5)'
in_order "paste" 'PASTECLIPBOARD() -> 1'
in_order "hang up" 'HANGUP() -> 0' 'SETCOLOR(7) -> 7' 'TERMINALPRINTSTRING("^L")'
check "hang up: a line that dropped is not hung up again" 1 "$(grep -c '^HANGUP' <<<"$t")"
in_order "screen dump ends" 'COMPAUSE(50)' 'SETCAPTUREFILENAME("") -> 1' 'SETCAPTUREMODE(2) -> 0'
[ -f "$c/dl/session.CAP" ] || fail "capture on: no capture file"
grep -q "OK" "$c/dl/screen.DMP" 2>/dev/null || fail "screen dump: the modem's OK is not in the dump"
contains "font chosen" 'font -> "DejaVu Sans Mono" 20' "$(cat "$c/out")"
check "font kept in the settings" "Font Face=DejaVu Sans Mono
Font Height=20" "$(grep '^Font ' "$c/home/ORVANEC.INI")"
[ "$(sed -n 's/^Winwidth=//p' "$c/home/ORVANEC.INI")" -gt 680 ] || fail "font: the window did not grow to the larger cells"
check "help opened from the program directory" "$c/home orvane.html" "$(cat "$c/opened" 2>/dev/null)"


# --- A second instance ends at once and brings the first to the front. ---
d=$work/second
mkdir -p "$d/home" "$d/rt" "$d/config"
printf 'until title "Orvane - Com"\nuntil title "never shown" 15000\n' >"$d/first.drive"
env ORVANE_BACKEND=headless ORVANE_HOME="$d/home" XDG_RUNTIME_DIR="$d/rt" XDG_CONFIG_HOME="$d/config" \
    ORVANE_DRIVE="$d/first.drive" timeout 20 "$orvanec" >"$d/first.out" 2>"$d/first.err" &
first=$!
pids+=("$first")
wait_until 100 grep -qs seen "$d/first.out"
ORVANE_BACKEND=headless ORVANE_HOME="$d/home" XDG_RUNTIME_DIR="$d/rt" XDG_CONFIG_HOME="$d/config" ORVANEC_TRACE="$d/second.trace" \
    timeout 10 "$orvanec" >"$d/second.out" 2>&1
check "second instance: exit status" 0 "$?"
[ -s "$d/second.trace" ] && fail "second instance: it configured a control"
wait_until 50 grep -qs "front" "$d/first.err"
grep -q "brought this window to the front" "$d/first.err" || fail "second instance: the first was not asked to the front"
kill "$first" 2>/dev/null
wait "$first" 2>/dev/null

# --- A settings file that cannot be written is reported, and the old one is kept. ---
mkdir -p "$work/ro"
echo "not a directory" >"$work/ro/file"
run ro 'until title "Orvane - Com"
answer ok
answer ok
close' ORVANE_HOME="$work/ro/file/home"
check "unwritable: exit status" 0 "$(cat "$work/ro/status")"
check "unwritable: reported at the first start and at exit" \
"box \"Orvane App.\" \"The settings file $work/ro/file/home/ORVANEC.INI could not be written: Not a directory.\" -> 1
box \"Orvane App.\" \"The settings file $work/ro/file/home/ORVANEC.INI could not be written: Not a directory.\" -> 1" \
    "$(grep 'could not be written' "$work/ro/out")"
if [ "$(id -u)" != 0 ]; then
    mkdir -p "$work/ro2/home"
    printf '[Settings]\nSave=1\n' >"$work/ro2/home/ORVANEC.INI"
    chmod 555 "$work/ro2/home"
    run ro2 'until title "Orvane - Com"
answer ok
close'
    chmod 755 "$work/ro2/home"
    check "read-only directory: the old file kept" "[Settings]
Save=1" "$(cat "$work/ro2/home/ORVANEC.INI")"
    grep -q "Permission denied" "$work/ro2/out" || fail "read-only directory: not reported"
fi

# --- Download with Zmodem: no file dialog, the sender names the file; with Sounds on
# the command waits for the end of the transfer, and the close waits for the command
# (sz runs with the shim that gives its last answer the time a serial line would). ---
mkdir -p "$work/zmodem/home/dl" "$work/zmodem/src"
echo "hello" >"$work/zmodem/src/hello.txt"
printf '[Protocol]\nType=5\nAutoZmodem=0\n[Modem]\nModemInit=ATZ\n[Directories]\nDownLoad=%s\n' "$work/zmodem/home/dl" \
    >"$work/zmodem/home/ORVANEC.INI"
run zmodem 'until title "Orvane - Com1"
menu 40009
answer ok
close' ORVANE_COM1="exec:LD_PRELOAD=$shim sz -q $work/zmodem/src/hello.txt"
grep -q '^save' "$work/zmodem/out" && fail "zmodem download: a file dialog was shown"
t=$(cat "$work/zmodem/trace")
in_order "zmodem download" 'GETPROTOCOL() -> 5' "GETDOWNLOADDIR(\"$work/zmodem/home/dl\") -> $(printf %s "$work/zmodem/home/dl" | wc -c)" 'DOWNLOAD("") -> 1' \
    'WAITUNTILTRANSFERISFINISHED() -> 0'

# --- About: this system's facts in the dialog's formats. ---
about=$(sed -n '/^dialog ABOUT/,/default-button/p' "$work/fresh/out")
release=$(uname -r)
contains "about: the product" '  1051 text "Orvane v 1.2 c"' "$about"
contains "about: the system" "  1050 text \"$(uname -s) v.${release%%.*}.$(echo "$release" | cut -d. -f2 | tr -cd 0-9)\"" "$about"
contains "about: the machine" "  1052 text \"$(uname -m) Mode\"" "$about"
grep -qE '^  1053 text "[1-9][0-9]* KB Free"$' <<<"$about" || fail "about: no free memory in $about"
grep -qE '^  1054 text "[0-9]+%"$' <<<"$about" || fail "about: no free resources in $about"
contains "about: the program directory" "  1055 text \"$work/fresh/home\"" "$about"
contains "about: the settings file" "  1056 text \"$work/fresh/home/ORVANEC.INI\"" "$about"

# --- The chosen font is the one of the next start, and the one the dialog offers. ---
mkdir -p "$work/font/home" && printf '[Settings]\nFont Face=DejaVu Sans Mono\nFont Height=22\n' >"$work/font/home/ORVANEC.INI"
run font 'until title "Orvane - Com1"
font cancel
menu 40020
answer ok
close'
contains "font: offered as saved" 'font offered "DejaVu Sans Mono" 22' "$(cat "$work/font/out")"

# --- A port that cannot be opened opens Communications Settings, which says why; the
# program runs on after Cancel. (The dialogs themselves: orvanec_setup_test.sh.) ---
run noport 'until dialog "SETTINGS"
click 2
until title "Orvane - Com1"
answer ok
close' ORVANE_COM1=/dev/orvane-no-such-port
check "no port: exit status" 0 "$(cat "$work/noport/status")"
contains "no port: the dialog opened" 'seen "SETTINGS"' "$(cat "$work/noport/out")"
grep -q '^orvanec: COM1 could not be opened: .*orvane-no-such-port' "$work/noport/err" || fail "no port: not reported: $(cat "$work/noport/err")"

# --- A serial line with a rate of its own, reached through a link (as by-id names are):
# the modem stand-in behind a pty pair. ---
socat PTY,link="$work/line",raw,echo=0 EXEC:"$standin" >/dev/null 2>&1 &
line_peer=$!
wait_until 50 test -e "$work/line"
mkdir -p "$work/linespeed/home" && printf '[Modem]\nPort=2\n' >"$work/linespeed/home/ORVANEC.INI"
run linespeed 'until title " Orvane - Com2 - 2400,n,8,1 (line 115200)"
answer ok
close' ORVANE_COM2="$work/line speed=115200"
kill "$line_peer" 2>/dev/null
check "line speed: exit status" 0 "$(cat "$work/linespeed/status")"
contains "line speed: the title" 'seen " Orvane - Com2 - 2400,n,8,1 (line 115200)"' "$(cat "$work/linespeed/out")"

[ "$failures" -eq 0 ] && echo "orvanec: all cases passed"
exit $((failures > 0))
