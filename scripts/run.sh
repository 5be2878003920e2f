#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build >/dev/null
exec ./build/bin/orvdemo "$@"
