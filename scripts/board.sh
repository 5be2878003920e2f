#!/usr/bin/env bash
# Starts the demo board orvbbs on loopback for trying orvanec's log-on scripts, and
# writes the sample scripts DEMOBBS.SCR (log in) and DEMODL.SCR (log in and download
# README.TXT by ZMODEM) with this board's port and password into the program
# directory. The password is made once per user, at random, and kept in a file only
# the user can read; the board runs until Ctrl+C.
# Usage: board.sh [PORT [PROGRAM_DIR]]   (defaults: 2323 and build/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-2323}
programDir=${2:-${ORVANE_HOME:-$PWD/build/bin}}
bin=$PWD/build/bin
config=${XDG_CONFIG_HOME:-$HOME/.config}/orvane
files=${XDG_DATA_HOME:-$HOME/.local/share}/orvane/board-files
[ -x "$bin/orvbbs" ] || { echo "board: build first (bash scripts/build.sh)"; exit 1; }
mkdir -p "$config" "$files" "$programDir"
password=$config/demo-board.password
if [ ! -s "$password" ]; then
    (umask 077 && head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$password" && echo >>"$password")
fi
[ -e "$files/README.TXT" ] || echo "A file on the demo board, fetched by DEMODL.SCR." >"$files/README.TXT"
secret=$(head -n 1 "$password")
for name in DEMOBBS.SCR DEMODL.SCR; do
    (umask 077 && sed -e "s/@PORT@/$port/g" -e "s/@PASSWORD@/$secret/g" "app/scripts/$name" >"$programDir/$name")
done
echo "board: the sample scripts DEMOBBS.SCR and DEMODL.SCR are in $programDir"
echo "board: in orvanec choose Script and pick DEMOBBS.SCR: it dials 127.0.0.1:$port and logs in"
echo "board: the board's files are in $files; Ctrl+C stops the board"
exec "$bin/orvbbs" --port "$port" --user guest --password-file "$password" --files "$files"
