# Sourced by scripts/run, scripts/test and scripts/package: each step prints one line of our
# own; its full output goes to a log file. A failing step prints the end of its log, so that CI
# output still shows the error.

# step <log file> <what> <command...>
step() {
    local log="$1" what="$2"
    shift 2
    mkdir -p "$(dirname "$log")"
    local start=$SECONDS
    printf '%s ... ' "$what"
    local status=0
    "$@" >"$log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        printf 'done (%d s)\n' "$((SECONDS - start))"
        return 0
    fi
    printf 'FAILED (exit %d after %d s)\n' "$status" "$((SECONDS - start))"
    echo "---- the last 60 lines of $log ----"
    tail -n 60 "$log"
    echo "---- full log: $log ----"
    exit "$status"
}
