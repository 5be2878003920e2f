#!/usr/bin/env bash
# Installs what is needed, builds, and starts the terminal program orvanec in a window.
# Without a display it says so and runs the demo instead: orvanec on the offscreen
# platform dials the demo board through the virtual modem, logs in, and shows the
# screen and a picture of the window. With arguments it runs orvhost with that script
# against the sample program on COM2, as before.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build >/dev/null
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
