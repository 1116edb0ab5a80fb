# shellcheck shell=bash
# Starts a virtual X server and waits on its windows, for the scripts that drive a window from
# outside with xdotool. Every wait is bounded. Sourced, not run.

# start_x_server FOLDER: starts Xvfb (1024 x 768 at 96 DPI, no TCP) on a display number it picks
# itself, its log in FOLDER/xvfb.log; sets xvfb_pid and exports DISPLAY once the server answers.
# Fails with a line on standard error after 15 s at most.
start_x_server() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$1/display" \
        >"$1/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
    if [ ! -s "$1/display" ]; then
        echo "Xvfb did not start: $(tail -n 3 "$1/xvfb.log")" >&2
        return 1
    fi
    DISPLAY=:$(head -n 1 "$1/display")
    export DISPLAY
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "the X server on $DISPLAY does not answer" >&2
    return 1
}

# find_window REGEX SECONDS: prints the first visible window whose title matches REGEX.
find_window() {
    timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true
}
# other_window REGEX EXCLUDED: prints a visible window matching REGEX that is not EXCLUDED.
other_window() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$2" | head -n 1 || true
}
# wait_gone WINDOW SECONDS: waits until WINDOW is no longer visible.
wait_gone() {
    local tries=$(($2 * 10))
    for _ in $(seq "$tries"); do
        xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
        sleep 0.1
    done
    return 1
}
# wait_active WINDOW: waits until WINDOW has the keyboard focus, asking the window manager once.
wait_active() {
    local i
    for i in $(seq 50); do
        [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ] && return 0
        if [ "$i" -eq 10 ]; then timeout 3 xdotool windowactivate "$1" 2>/dev/null || true; fi
        sleep 0.1
    done
    return 1
}
