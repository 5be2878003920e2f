# Sourced by the scripts that work orvanec ($orvanec, set before) through the script
# driver on the headless backend, one run per case:
#   $work                 a fresh directory, removed at exit; kept and named when
#                         ORVANEC_TEST_KEEP is set
#   pids+=(PID)           a helper process that the exit ends
#   run_timeout=SECONDS   how long a run may take before it counts as hung (20)
#   run_strict=1          a run must also end with status 0 and record no driver error
#   run NAME DRIVE-TEXT [VAR=VALUE...]
#                         one run in $work/NAME with its own home, private runtime
#                         directory and configuration directory (with an empty orvane/,
#                         so no ports file of the machine counts); the driver's record
#                         goes to out, standard error to err, the calls to trace, the
#                         exit status to status
#   fail WHAT...          tells of a failure and counts it in $failures
#   check WHAT EXPECTED ACTUAL     the two are the same (checks.sh)
#   contains WHAT LINE TEXT        TEXT has the whole line LINE
#   lacks WHAT LINE TEXT           TEXT has no whole line LINE
#   absent WHAT PART TEXT          TEXT has PART nowhere
#   wait_until TRIES COMMAND...    (waits.sh)
harness_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$harness_dir/checks.sh"
source "$harness_dir/waits.sh"

work=$(mktemp -d)
pids=()
# A case may leave directories without write permission; they go too.
harness_cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    chmod -R u+rwx "$work" 2>/dev/null
    rm -rf "$work"
}
trap harness_cleanup EXIT
[ -n "${ORVANEC_TEST_KEEP:-}" ] && trap - EXIT && echo "kept in $work"

run_timeout=20
run_strict=0

fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
contains() {  # what, line, text
    grep -qxF -- "$2" <<<"$3" || { fail "$1: no line '$2' in"; printf '%s\n' "$3" | sed 's/^/    /'; }
}
lacks() {  # what, line, text
    grep -qxF -- "$2" <<<"$3" && fail "$1: the line '$2' is there"
}
absent() {  # what, part, text
    if grep -qF -- "$2" <<<"$3"; then fail "$1: '$2' found"; fi
}

run() {
    local name=$1 drive=$2
    shift 2
    local d=$work/$name
    mkdir -p "$d/home" "$d/rt" "$d/config/orvane"
    chmod 700 "$d/rt"
    printf '%s\n' "$drive" >"$d/script.drive"
    env ORVANE_BACKEND=headless ORVANE_HOME="$d/home" XDG_RUNTIME_DIR="$d/rt" XDG_CONFIG_HOME="$d/config" \
        ORVANE_DRIVE="$d/script.drive" ORVANEC_TRACE="$d/trace" "$@" timeout "$run_timeout" "$orvanec" >"$d/out" 2>"$d/err"
    echo $? >"$d/status"
    grep -q "Sanitizer\|runtime error" "$d/err" && fail "$name: a sanitizer report" && cat "$d/err"
    [ "$run_strict" = 1 ] || return 0
    check "$name: exit status" 0 "$(cat "$d/status")"
    if grep -q '^error' "$d/out"; then
        grep '^error' "$d/out" | sed "s/^/FAILED: $name: driver /"
        failures=$((failures + 1))
    fi
}
