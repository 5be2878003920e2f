# Sourced by the tests that run in a real X11 display under Xvfb.
#   need_tools TOOL...       fails the test when one of the tools is missing
#   start_xvfb DIR [SCREEN]  starts Xvfb on a display it picks itself (it tells the
#                            number through a pipe once it accepts clients), exports
#                            DISPLAY, and keeps the server's pid in $xvfb
#   stop_xvfb                ends the server (for the test's EXIT trap)
#   find_window PATTERN [TRIES]
#                            prints the first visible window whose title matches,
#                            looking every tenth of a second, TRIES times (100)
#   focused WINDOW           puts the input focus on the window; true once it has it
#   menu_shown, menu_gone    true while a popup menu is on the screen, or while none is
# and wait_until (waits.sh), to wait on them.
source "$(dirname "${BASH_SOURCE[0]}")/waits.sh"
xvfb=""

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)"; exit 1; }
    done
}

# -noreset: a server that resets when its last client goes refuses the next program
# started just then ("could not connect to display").
start_xvfb() {
    local number
    mkfifo "$1/displayfd"
    Xvfb -displayfd 3 -screen 0 "${2:-1024x768x24}" -nolisten tcp -noreset 3>"$1/displayfd" >"$1/xvfb.log" 2>&1 &
    xvfb=$!
    read -r number <"$1/displayfd" || { echo "Xvfb did not start"; cat "$1/xvfb.log"; exit 1; }
    export DISPLAY=:$number
}

stop_xvfb() {
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
}

find_window() {
    local w="" _
    for _ in $(seq "${2:-100}"); do
        w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        [ -n "$w" ] && break
        sleep 0.1
    done
    echo "$w"
}

focused() {
    xdotool windowfocus "$1" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# A popup menu is a top-level window of its own that is shown and, unlike the
# program's windows, placed by the program itself (override-redirect).
menu_shown() {
    local w info
    for w in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        info=$(xwininfo -id "$w" 2>/dev/null)
        [[ $info == *"Map State: IsViewable"* && $info == *"Override Redirect State: yes"* ]] && return 0
    done
    return 1
}

menu_gone() { ! menu_shown; }
