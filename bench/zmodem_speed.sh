#!/usr/bin/env bash
# ZMODEM speed against lrzsz, side by side in one run (see bench/zmodem_speed.cpp):
#   bench/zmodem_speed.sh [BUILD_DIR [MIB [PACED_KIB]]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ninja -C "$build" orvane_zmodem_speed orv_zmodem_peer >/dev/null
exec "$build/bin/orvane_zmodem_speed" "$build/bin/orv_zmodem_peer" "${2:-20}" "${3:-1024}"
