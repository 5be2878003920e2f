#!/usr/bin/env bash
# Builds the Debian package: scripts/package.sh [BUILD_DIR]. The package lands in
# BUILD_DIR (default build-package) as orvane_VERSION_ARCH.deb; its path is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
bash scripts/install-deps.sh
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DORV_TESTS=OFF -DORV_BENCH=OFF
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$PWD/$dir"/orvane_*.deb
