#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, then runs each for a while (FUZZ_SECONDS,
# default 30) from its seed corpus. New inputs go to a scratch corpus, not the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"
tree=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$tree" -G Ninja -DORV_FUZZ=ON -DORV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# One target a line, so that adding one touches one line.
targets=(
  ansi
  vt52
  vt100
  xterm
  settings
  orvhost_line
  modem_line
  modem_lookup
  kermit_packet
  bplus_packet
  hayes
  telnet
  drive_line
  view
  received_name
  zmodem_header
  zmodem_subpacket
  xymodem_receive
  profile
  script_reader
  phone_directory
  port_spec
)
ninja -C "$tree" "${targets[@]/#/fuzz_}"
status=0
for t in "${targets[@]}"; do
  scratch="$tree/corpus/$t"
  mkdir -p "$scratch"
  echo "== fuzz_$t for ${seconds}s"
  if ! "$tree/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$tree/" \
      "$scratch" "fuzz/corpus/$t" 2>"$tree/fuzz_$t.log"; then
    status=1
    tail -n 40 "$tree/fuzz_$t.log"
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ +DONE)' "$tree/fuzz_$t.log" || true
  fi
done
exit $status
