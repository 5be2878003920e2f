#!/usr/bin/env bash
# Kermit (ours and C-Kermit's, each to a C-Kermit held to 80-byte packets and window 1)
# and B+ with send-ahead, over the relay paced at 115200 bits/s: 1 MiB each, checked.
# Usage: bench/kermit_bplus_bench.sh [BUILD_DIR] [--size BYTES] [--serial]
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
for tool in kermit socat; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 2; }
done
exec "$build/bin/orv_transfer_bench" "$@"
