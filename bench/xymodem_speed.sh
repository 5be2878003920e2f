#!/usr/bin/env bash
# XMODEM-1K and YMODEM speed against lrzsz, side by side in one run (bench/xymodem_speed.cpp):
#   bench/xymodem_speed.sh [BUILD_DIR [KIB [PACED_KIB]]]
# The paced line carries 11520 bytes a second, so a 2048 KiB paced run takes about three
# minutes per case; the default paced file is 256 KiB.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ninja -C "$build" orvane_xymodem_speed orv_xymodem_peer >/dev/null
exec "$build/bin/orvane_xymodem_speed" "$build/bin/orv_xymodem_peer" "${2:-2048}" "${3:-256}"
