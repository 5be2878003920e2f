# Sourced by the end-to-end scripts: check() compares what came with what should have,
# shows the difference and counts the failure in $failures.
failures=0
check() {  # what, expected, actual
    if [ "$2" != "$3" ]; then
        echo "FAILED: $1"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3")
        failures=$((failures + 1))
    fi
}
