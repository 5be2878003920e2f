#!/usr/bin/env bash
# Installs what is needed, builds, and starts the terminal program orvanec in a window.
# Without a display it says so and runs the demo instead: orvanec on the offscreen
# platform dials the demo board through the virtual modem, logs in, and shows the
# screen and a picture of the window. With arguments it runs orvhost with that script
# against the sample program on COM2, as before.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "run: checking the packages the build needs (the first time installs them)"
bash scripts/install-deps.sh
# Ninja's own progress, cut down to a line every tenth of the way.
echo "run: building in build/ (the first build takes a minute or two)"
if ! bash scripts/build.sh build | awk '
    match($0, /^\[([0-9]+)\/([0-9]+)\]/) {
        split(substr($0, 2, RLENGTH - 2), n, "/")
        step = int(n[1] * 10 / n[2])
        if (step > shown) { shown = step; printf "run: built %d of %d steps\n", n[1], n[2]; fflush() }
        next
    }
    /FAILED|error/ { print }'; then
  echo "run: the build failed (bash scripts/build.sh shows all of its output)"
  exit 1
fi
if [ $# -gt 0 ]; then
  exec ./build/bin/orvhost --port "2=exec:sh $PWD/tools/orvhost/samples/echo_bbs.sh" "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: starting orvanec (settings in build/bin/ORVANEC.INI; COM1 is the virtual modem: type ATDT host:port)"
  exec ./build/bin/orvanec
fi
echo "run: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so orvanec cannot open a window."
echo "run: running the demo instead, on Qt's offscreen platform."
exec bash scripts/demo.sh "$PWD/build/bin"
