#!/usr/bin/env bash
# A typed key's echo and the start to a mapped window, orvanec beside xterm, st, urxvt
# and alacritty on one Xvfb display in one run.
#   Echo: bench/echo_latency.py presses a key (XTEST) and times the first change of
#   the terminal's window (DAMAGE); KEYS presses (40 by default) at random gaps, every
#   other one Backspace. orvanec runs in the application's default configuration
#   (notification off, the 55 ms poll) on a program port (COM1=exec:cat, the pty
#   echoes the key; its settings file holds only ModemInit=ATZ, sent without waiting
#   for a modem's answer) and on the virtual modem (no settings file; COM1's default:
#   the modem echoes in command state); the others run cat.
#   Start: bench/map_latency.py times the start to the first mapped window, ROUNDS
#   times (5 by default), the median printed: orvanec with the virtual modem (it
#   answers its initialisation) and with exec:cat (it does not: 5 s of waiting).
#   bench/echo_start.sh        (BUILD=dir, KEYS=n, ROUNDS=n, PEERS="xterm st urxvt alacritty")
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
build=${BUILD:-build}
keys=${KEYS:-40}
rounds=${ROUNDS:-5}
peers=${PEERS:-xterm st urxvt alacritty}
orvanec=$(realpath "$build/bin/orvanec" 2> /dev/null || true)
[[ -x $orvanec ]] || { echo "echo_start: build first ($build/bin/orvanec missing)" >&2; exit 1; }

declare -A package=([Xvfb]=xvfb [xterm]=xterm [stterm]=stterm [urxvt]=rxvt-unicode [alacritty]=alacritty [xdotool]=xdotool)
missing=()
for c in Xvfb xterm stterm urxvt alacritty xdotool; do command -v "$c" > /dev/null || missing+=("${package[$c]}"); done
# The key presses and the window's changes go through these (bench/echo_latency.py).
for lib in libXtst.so.6:libxtst6 libXdamage.so.1:libxdamage1; do
  ldconfig -p | grep -q "${lib%%:*}" || missing+=("${lib#*:}")
done
if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
fi

work=$(mktemp -d /tmp/orvane-echo-XXXXXX)
# The shared helper starts Xvfb on a display it finds free and exports DISPLAY.
source tests/support/xvfb.sh
start_xvfb "$work" 1280x1024x24
running=()
cleanup() {
  for p in "${running[@]}"; do kill -- "-$p" 2> /dev/null || true; done
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/rt" && chmod 700 "$work/rt"
export XDG_RUNTIME_DIR=$work/rt

peer_binary() { case $1 in st) echo stterm ;; *) echo "$1" ;; esac; }

# Starts a program in its own session and waits for its first mapped window; prints
# the window's id. The pid goes to `running` for the clean-up.
window_of() {  # program...
  setsid "$@" > "$work/program.log" 2>&1 &
  local pid=$!
  running+=("$pid")
  local id=""
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null | head -1 || true)
    [[ -n $id ]] && break
    sleep 0.05
  done
  [[ -n $id ]] || { echo "echo_start: no window from $*" >&2; cat "$work/program.log" >&2; exit 1; }
  echo "$id $pid"
}

echo_of() {  # label settle-seconds program...
  local label=$1 settle=$2
  shift 2
  local found id pid
  found=$(window_of "$@")
  id=${found% *}
  pid=${found#* }
  sleep "$settle"
  xdotool windowfocus --sync "$id" 2> /dev/null || true
  xdotool mousemove --window "$id" 100 100 2> /dev/null || true
  local r
  r=$(python3 "$here/bench/echo_latency.py" "$id" --keys "$keys" --erase)
  kill -- "-$pid" 2> /dev/null || true
  printf '  %-34s median %6.2f ms   p90 %6.2f   max %6.2f   (%s keys)\n' "$label" $r
  echo "$label ${r%% *}" >> "$work/echo"
}

echo "a typed key's echo: key press (XTEST) to the first change of the window (DAMAGE), Xvfb 1280 x 1024 x 24"
: > "$work/echo"
home=$work/home-echo
mkdir -p "$home"
# cat is no modem: with the default initialisation the start waits for an answer and
# then opens the port settings with the keyboard's focus. A ModemInit of its own is sent
# as it stands (cat echoes it) and nothing else of the defaults changes.
printf '[Modem]\nModemInit=ATZ\n' > "$home/ORVANEC.INI"
ORVANE_HOME=$home ORVANE_COM1="exec:cat" echo_of "orvanec, program port (exec:cat)" 1 "$orvanec"
rm -rf "$home" && mkdir -p "$home"
ORVANE_HOME=$home echo_of "orvanec, virtual modem" 1 "$orvanec"
for p in $peers; do echo_of "$p (cat)" 0.5 "$(peer_binary "$p")" -e cat; done
awk '/^xterm/ { x = $NF } /^orvanec/ { n[++k] = $0; v[k] = $NF }
  END { for (i = 1; i <= k; ++i) { sub(/ [0-9.]+$/, "", n[i]); printf "  %s: %.2fx xterm'"'"'s median (%s)\n", n[i], v[i] / x, v[i] <= 2 * x ? "met" : "not met" } }' "$work/echo"

echo "start to a mapped window (median of $rounds), Xvfb"
start_of() {  # label program...
  local label=$1
  shift
  local times=()
  for _ in $(seq "$rounds"); do times+=("$(python3 "$here/bench/map_latency.py" -- "$@")"); done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  printf '  %-44s %s s   (%s)\n' "$label" "$median" "${times[*]}"
  echo "$label $median" >> "$work/start"
}
: > "$work/start"
rm -rf "$home" && mkdir -p "$home"
ORVANE_HOME=$home start_of "orvanec, virtual modem" "$orvanec"
ORVANE_HOME=$home ORVANE_COM1="exec:cat" start_of "orvanec, exec:cat (the modem does not answer)" "$orvanec"
for p in $peers; do start_of "$p" "$(peer_binary "$p")" -e cat; done
awk '/^xterm/ { x = $NF } /^orvanec/ { n[++k] = $0; v[k] = $NF }
  END { for (i = 1; i <= k; ++i) { sub(/ [0-9.]+$/, "", n[i]); printf "  %s: %.3f s against xterm'"'"'s %.3f s (%s)\n", n[i], v[i], x, v[i] <= x ? "met" : "not met" } }' "$work/start"
