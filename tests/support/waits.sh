# Sourced by the end-to-end scripts: wait_until TRIES COMMAND... runs COMMAND every
# tenth of a second until it succeeds, TRIES times at most; its status is COMMAND's
# last. A test waits so on what it needs rather than for a fixed time.
wait_until() {
    local tries=$1
    shift
    while ! "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}
