#!/usr/bin/env bash
# A flood on a real display, the terminal program beside the usual terminals in one
# run: `seq 1 N` (300000 by default) shown under Xvfb by orvanec on an exec: port in
# its default window (680 x 420, what a first start writes), at odd sizes, in a window
# fitted to whole cells and in a maximised one, then by xterm, st, urxvt and alacritty
# at their default size and at the maximised one. orvanec's run ends when its screen
# shows the last number (a driver script, `until screen`); the others end with the
# program. Then resident memory (VmRSS of the terminal's own process), idle and after
# the flood. Every figure is printed with the settings it was taken with; ROUNDS
# rounds (5 by default) go one after another, each terminal once per round.
#   bench/display_flood.sh [LINES]      (BUILD=dir picks the build tree, default build;
#                                        ROUNDS=n; PEERS="xterm st urxvt alacritty")
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-300000}
build=${BUILD:-build}
rounds=${ROUNDS:-5}
peers=${PEERS:-xterm st urxvt alacritty}
orvanec=$(realpath "$build/bin/orvanec" 2> /dev/null || true)
[[ -x $orvanec ]] || { echo "display_flood: build first ($build/bin/orvanec missing)" >&2; exit 1; }

# This benchmark's own set-up: the X server and the terminals it compares with.
declare -A package=([Xvfb]=xvfb [xterm]=xterm [stterm]=stterm [urxvt]=rxvt-unicode [alacritty]=alacritty)
missing=()
for c in Xvfb xterm stterm urxvt alacritty; do command -v "$c" > /dev/null || missing+=("${package[$c]}"); done
if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
fi

work=$(mktemp -d /tmp/orvane-flood-XXXXXX)
# The shared helper starts Xvfb on a display it finds free and exports DISPLAY.
source tests/support/xvfb.sh
start_xvfb "$work" 1280x1024x24
trap 'stop_xvfb; rm -rf "$work"' EXIT
mkdir -p "$work/rt" && chmod 700 "$work/rt"
export XDG_RUNTIME_DIR=$work/rt

now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.3f", a - b }'; }

# orvanec's home for one window size: the settings file holds the geometry and a
# ModemInit of its own, which is sent as it stands (to the program, which ignores it)
# instead of waiting for a modem's answer. Nothing else is set.
orvanec_home() {  # name width height
  local d=$work/home-$1
  mkdir -p "$d"
  printf '[Settings]\nWinhorz=0\nWinvert=0\nWinwidth=%s\nWinheight=%s\n[Modem]\nModemInit=ATZ\n' "$2" "$3" > "$d/ORVANEC.INI"
  echo "$d"
}

# The window sizes orvanec runs at. The default is the first start's; "fitted" is
# 97 x 32 cells of the default font (7 x 13), the client area exactly; "maximised"
# fills the screen as far as the settings file allows (Winwidth at most 1279).
sizes=("default 680 420" "fitted 679 416" "odd 1001 777" "odd 1279 1000" "maximised 1279 1023")
# The peers at their default size and at 160 x 76 cells, about the screen.
peer_command() {  # peer size program...
  local peer=$1 size=$2
  shift 2
  local geometry=()
  case $peer in
    xterm) [[ $size == max ]] && geometry=(-geometry 160x76+0+0); echo xterm "${geometry[@]}" -e "$@" ;;
    st) [[ $size == max ]] && geometry=(-g 160x76+0+0); echo stterm "${geometry[@]}" -e "$@" ;;
    urxvt) [[ $size == max ]] && geometry=(-geometry 160x76+0+0); echo urxvt "${geometry[@]}" -e "$@" ;;
    alacritty)
      [[ $size == max ]] && geometry=(-o window.dimensions.columns=160 -o window.dimensions.lines=76)
      echo alacritty "${geometry[@]}" -e "$@" ;;
  esac
}

printf 'until screen "%s" 600000\nquit\n' "$lines" > "$work/flood.drive"
results=$work/results
: > "$results"

flood_orvanec() {  # label width height
  local home
  home=$(orvanec_home "$1-$2x$3" "$2" "$3")
  local start
  start=$(now)
  ORVANE_HOME=$home ORVANE_COM1="exec:seq 1 $lines" ORVANE_DRIVE=$work/flood.drive ORVANE_DRIVE_OUT=$work/drive.out \
    timeout 600 "$orvanec" > /dev/null 2> "$work/orvanec.err" || true
  local t
  t=$(since "$start")
  grep -q "^seen \"$lines\"" "$work/drive.out" || { echo "display_flood: orvanec ($2 x $3) did not show $lines:" >&2; cat "$work/drive.out" "$work/orvanec.err" >&2; exit 1; }
  echo "orvanec $1 $2x$3 $t" >> "$results"
}

flood_peer() {  # peer size
  local cmd
  cmd=$(peer_command "$1" "$2" seq 1 "$lines")
  local start
  start=$(now)
  # shellcheck disable=SC2086
  timeout 600 $cmd > "$work/peer.log" 2>&1 || { echo "display_flood: $cmd failed:" >&2; cat "$work/peer.log" >&2; exit 1; }
  echo "$1 $2 - $(since "$start")" >> "$results"
}

for round in $(seq "$rounds"); do
  for s in "${sizes[@]}"; do
    # shellcheck disable=SC2086
    flood_orvanec $s
  done
  for p in $peers; do
    flood_peer "$p" default
    flood_peer "$p" max
  done
done

echo "seq 1 $lines under Xvfb (1280 x 1024 x 24), $rounds rounds; seconds from start to the last number shown"
echo "  orvanec: COM1=exec:seq 1 $lines, the application's defaults (notification off, 55 ms poll brought"
echo "  forward by input, 25 x 80 ANSI, 7 x 13 font) with ModemInit=ATZ; peers: their own defaults"
awk '
  { key = $1 " " $2 " " $3; if (!(key in seen)) { order[++n] = key; seen[key] = 1 } times[key] = times[key] " " $4 }
  END {
    for (i = 1; i <= n; ++i) {
      split(order[i], k, " ")
      what = k[1] " " k[2] (k[3] == "-" ? (k[2] == "max" ? " (160 x 76 cells)" : " (its default)") : " " k[3])
      printf "  %-34s %s\n", what, times[order[i]]
    }
  }' "$results"

# The verdicts, on the medians of the rounds (a pty flood on this machine is bimodal:
# a run takes either about 0.2 s or about 0.4 s, whatever the terminal): orvanec at
# every size against the fastest of st, urxvt and alacritty at the matching size, and
# every size against the fitted window.
awk '
  function median(list,    v, n, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { r[$1 " " $2 " " $3] = r[$1 " " $2 " " $3] " " $4 }
  END {
    for (k in r) m[k] = median(r[k])
    bestd = bestm = 1e9
    for (k in m) {
      split(k, f, " ")
      if (f[1] == "orvanec" || f[1] == "xterm") continue
      if (f[2] == "default" && m[k] < bestd) { bestd = m[k]; whod = f[1] }
      if (f[2] == "max" && m[k] < bestm) { bestm = m[k]; whom = f[1] }
    }
    fitted = m["orvanec fitted 679x416"]
    worst = 0
    for (k in m) {
      split(k, f, " ")
      if (f[1] == "orvanec" && m[k] / fitted > worst) { worst = m[k] / fitted; slowest = f[3] }
    }
    d = m["orvanec default 680x420"]; x = m["orvanec maximised 1279x1023"]
    printf "medians: orvanec default %.3f s, fastest peer %s %.3f s (%s); maximised %.3f s, fastest peer %s %.3f s (%s)\n",
      d, whod, bestd, d <= bestd ? "met" : "not met", x, whom, bestm, x <= bestm ? "met" : "not met"
    for (k in m) { split(k, f, " "); if (f[1] == "orvanec") printf "  orvanec %-10s %-10s median %.3f s, %.2fx the fitted window\n", f[2], f[3], m[k], m[k] / fitted }
    printf "  slowest size %s at %.2fx the fitted window (%s)\n", slowest, worst, worst <= 1.3 ? "met" : "not met"
  }' "$results"

# Resident memory: each terminal idle (running sleep) and after the flood (the program
# writes the numbers, then sleeps), VmRSS of the terminal's own process.
rss_of() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2> /dev/null || echo 0; }
printf '#!/bin/sh\nseq 1 %s\ntouch %s/flooded\nexec sleep 60\n' "$lines" "$work" > "$work/flood_then_sleep"
chmod +x "$work/flood_then_sleep"
memory() {  # name command...
  local name=$1
  shift
  rm -f "$work/flooded"
  "$@" > /dev/null 2>&1 &
  local pid=$!
  sleep 1.5
  local idle
  idle=$(rss_of "$pid")
  kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  echo "$name $idle"
}
memory_after() {  # name command...
  local name=$1
  shift
  rm -f "$work/flooded"
  "$@" > /dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 600); do [[ -e $work/flooded ]] && break; sleep 0.1; done
  sleep 1
  local after
  after=$(rss_of "$pid")
  kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  echo "$after"
}
echo "resident memory (VmRSS of the terminal's process, MiB), idle and after seq 1 $lines; default window sizes"
home=$(orvanec_home memory 680 420)
for t in orvanec $peers; do
  if [[ $t == orvanec ]]; then
    idle=$(ORVANE_HOME=$home ORVANE_COM1="exec:sleep 60" memory orvanec "$orvanec" | awk '{ print $2 }')
    after=$(ORVANE_HOME=$home ORVANE_COM1="exec:$work/flood_then_sleep" memory_after orvanec "$orvanec")
  else
    # shellcheck disable=SC2046
    idle=$(memory "$t" $(peer_command "$t" default sleep 60) | awk '{ print $2 }')
    # shellcheck disable=SC2046
    after=$(memory_after "$t" $(peer_command "$t" default "$work/flood_then_sleep"))
  fi
  awk -v t="$t" -v i="$idle" -v a="$after" 'BEGIN { printf "  %-10s idle %6.1f   after the flood %6.1f\n", t, i / 1024, a / 1024 }'
done
