# Sourced by the tests that run headless Ardour sessions. The caller sets `here` (this folder),
# `scratch` (its scratch folder, with the LV2 bundle linked under lv2/) and `home`.
#   run_ardour_session SCRIPT SUMMARY SHOWN FRESH [NAME=VALUE ...]
# runs SCRIPT in ardour7-lua with private folders and the given variables, prints its lines that
# match the pattern SHOWN, and fails unless it ends with "SUMMARY: 0 failed" and left no object
# of the plug-in behind (JUCE's leak detector in a Debug build names what outlived the session).
# FRESH names a folder the script creates (removed before it runs again), or is "-".
#
# Ardour's Dummy backend now and then crashes its own process thread when a script connects or
# disconnects MIDI ports while the engine runs (SIGSEGV in DummyMidiPort::get_buffer, seen in a
# core dump: about 1 run in 20 of a session that connects ports). Such a crash is reported and
# the script runs once more; a second crash, or any other failure, fails the test.
run_ardour_session() {
    local script="$1" summary="$2" shown="$3" fresh="$4"
    shift 4
    local out status attempt
    for attempt in 1 2; do
        out=$("$here/../support/headless" env HOME="$home" XDG_CONFIG_HOME="$home/.config" \
            XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home" \
            LV2_PATH="$scratch/lv2" HELMDECK_ARDOUR_COMMON="$here/ardour-session-common.lua" "$@" \
            timeout 120 ardour7-lua "$script" 2>&1)
        status=$?
        if [ "$status" -eq 139 ] && [ "$attempt" -eq 1 ]; then
            echo "ardour7-lua ($summary) crashed (SIGSEGV); its last lines:"
            echo "$out" | grep -v -E "Leaked objects|JUCE Assertion" | tail -5
            echo "running it once more"
            [ "$fresh" != "-" ] && rm -rf "$fresh"
            continue
        fi
        break
    done
    echo "$out" | grep -E "^(check |$summary: |$shown)"
    if [ "$status" -ne 0 ]; then
        echo "ardour7-lua ($summary) exited with $status; its last lines:"
        echo "$out" | grep -v -E "Leaked objects|JUCE Assertion" | tail -20
        return 1
    fi
    if echo "$out" | grep -q "Leaked objects detected"; then
        echo "objects of the plug-in outlived the session ($summary):"
        echo "$out" | grep "Leaked objects detected" | head -10
        return 1
    fi
    echo "$out" | grep -q "^$summary: 0 failed"
}
