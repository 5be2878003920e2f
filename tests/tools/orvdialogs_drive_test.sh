#!/usr/bin/env bash
# One driver script works orvdialogs headless and on the Qt backend without a display;
# both record the same (but that only Qt writes pictures), and the record is the
# expected one. The Qt run leaves pictures
# of the main window with its menu bar and of the dialog of every control.
# Usage: orvdialogs_drive_test.sh ORVDIALOGS DATA_DIR ARTIFACT_DIR [QT_MODULE]
set -euo pipefail
program=$1 data=$2 artifacts=$3 qt=${4:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
echo x > "$dir/old.CAP"
echo y > "$dir/in.txt"
sed "s|@DIR@|$dir|g" "$data/orvdialogs.drive" > "$dir/script.drive"
sed "s|@DIR@|$dir|g" "$data/orvdialogs.expected" > "$dir/expected"

ORVANE_BACKEND=headless ORVANE_DRIVE="$dir/script.drive" timeout 20 "$program" > "$dir/headless.out"
diff -u "$dir/expected" "$dir/headless.out" || { echo "headless record differs"; exit 1; }

if [ -n "$qt" ] && [ -f "$qt" ]; then
  # Under the sanitizers: the leak checker's scan of thread storage crashes once Qt's
  # threads exist unless it leaves that hook alone; font caches live until exit.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
  export LSAN_OPTIONS="suppressions=$(dirname "$0")/../data/lsan_qt.supp"
  export XDG_RUNTIME_DIR="$dir/rt"; mkdir -m 700 "$dir/rt"
  ORVANE_BACKEND=qt QT_QPA_PLATFORM=offscreen ORVANE_DRIVE="$dir/script.drive" timeout 20 "$program" > "$dir/qt.out"
  # The same record, but that Qt writes the pictures the headless backend cannot draw.
  sed -E 's/^error: dump: no picture of ("[^"]*") written to .*$/picture \1/' "$dir/headless.out" >"$dir/headless.qt"
  diff -u "$dir/headless.qt" "$dir/qt.out" || { echo "qt record differs from headless"; exit 1; }
  mkdir -p "$artifacts"
  cp "$dir/main.png" "$artifacts/orvdialogs_menu.png"
  cp "$dir/dialog.png" "$artifacts/orvdialogs_dialog.png"
fi
echo "orvdialogs: same record headless${qt:+ and on qt}"
